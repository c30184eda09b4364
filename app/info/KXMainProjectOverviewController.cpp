/*
 * Keeps the statistics tab's panes in step with the selected folder. Changes of folder, residual
 * choice or browser tab, and followed background saves, lead to refreshIfStatisticsShown, which
 * drops them while another tab is in front and puts them off until the first paint at start.
 * updateView then passes the folder to the panes in a fixed order, or to the settings pane alone
 * when the folder is too large. The panes must be set before awakeFromNib, which connects the
 * observations.
 */
#include "app/info/KXMainProjectOverviewController.h"

#include "shared/shell/KXMainBrowserViewProtocol.h"
#include "app/info/KXBackupStatisticsViewController.h"
#include "app/info/KXGeneralStatisticsViewController.h"
#include "app/info/KXLabelStatisticsViewController.h"
#include "app/info/KXProjectSettingsViewController.h"
#include "app/info/KXRatingStatisticsViewController.h"
#include "app/shell/KXApplicationShell.h"
#include "model/KXFolder.h"
#include "reports/session/KXReportSession.h"
#include "shared/library/KXSelectionController.h"

#include <QWidget>

namespace {
constexpr int kOverviewStatisticsTab = 0;
}

// Without a selection controller of its own the overview shares the program-wide one, so
// mSelection can be dereferenced without a check elsewhere.
KXMainProjectOverviewController::KXMainProjectOverviewController(std::shared_ptr<KXSelectionController> selection)
    : KXStatisticsViewController(QStringLiteral("Overview")),
      mSelection(selection ? std::move(selection) : KXSelectionController::sharedController())
{
}

KXMainProjectOverviewController::~KXMainProjectOverviewController()
{
    // The handlers capture this, so these observations end before the members they use are
    // destroyed.
    mObservations.clear();
}

void KXMainProjectOverviewController::awakeFromNib(KPObject* browserObject, KXMainBrowserViewProtocol* browser)
{
    // A filled mObservations marks a controller already woken; a second call would otherwise make
    // each change refresh twice.
    if (!mPaneOutlets.projectSettings || !mObservations.empty())
        return;
    // All five outlets must be connected, although the check above looks at the settings pane
    // alone: updateView dereferences every entry.
    mPanes = {mPaneOutlets.projectSettings, mPaneOutlets.label, mPaneOutlets.rating, mPaneOutlets.backup,
              mPaneOutlets.general};
    // Set before observing, because the initial option asks for a first call during registration,
    // and that call already reads mBrowser and mPanes. The browser is not owned and must outlive
    // the observations.
    mBrowser = browser;
    mObservations.push_back(kpObserve(mSelection.get(), KXSelectionControllerCurrentFolder, KPKeyValueObservingOptionInitial,
                                      [this](auto&&...) { selectionDidChange(); }));
    mObservations.push_back(
        kpObserve(mSelection.get(), KXSelectionControllerIsHidingResiduals, 0, [this](auto&&...) { selectionDidChange(); }));
    // A change of tab, not a repeated announcement of the same one, refreshes.
    mLastTabIndex = browser ? browser->tabViewIndex() : -1;
    if (browserObject)
        mObservations.push_back(kpObserve(browserObject, QStringLiteral("tabViewIndex"), 0, [this](auto&&...) {
            // From tab 0, a repeated 0 stops here. A move to 1 is stored but refreshes nothing,
            // and the return to 0 then differs from 1 and refreshes.
            const int index = mBrowser ? mBrowser->tabViewIndex() : -1;
            if (index == mLastTabIndex)
                return;
            mLastTabIndex = index;
            refreshIfStatisticsShown();
        }));
    // Another context's saves (an offload's registration) counted at once while shown.
    mFollowObservation = KPNotificationObservation(KXSelectionControllerDidFollowBackgroundSavesNotification, mSelection.get(),
                                                   [this](const KPNotification&) { refreshIfStatisticsShown(); });
    KXStatisticsViewController::awakeFromNib();
}

void KXMainProjectOverviewController::refreshIfStatisticsShown()
{
    // Without a browser no observed change refreshes the figures; a direct call of updateView
    // still does.
    if (!mBrowser || mBrowser->tabViewIndex() != kOverviewStatisticsTab)
        return;
    // The figures of a large project take longer than the window itself: at the program's start
    // they are counted once the window has painted.
    if (KXApplicationShell::isAwaitingFirstPaint()) {
        // The exchange returns the old flag, so several changes before the first paint queue one
        // callback. It clears the flag first and then checks the tab again, which may have changed
        // while it waited.
        if (!std::exchange(mRefreshAfterFirstPaint, true))
            KXApplicationShell::afterFirstPaint([this] {
                mRefreshAfterFirstPaint = false;
                refreshIfStatisticsShown();
            });
        return;
    }
    updateView();
}

// The residual choice is part of the comparison, so switching it for the same folder still
// recomputes. Before the first refresh mComputed is empty and nothing is skipped.
void KXMainProjectOverviewController::selectionDidChange()
{
    // The browser observes the folder too and may bring the statistics to the front from inside
    // the same change, which refreshed them already for this folder.
    if (mComputed && mComputed->first == mSelection->currentFolder() && mComputed->second == mSelection->isHidingResiduals() &&
        mBrowser && mBrowser->tabViewIndex() == kOverviewStatisticsTab)
        return;
    refreshIfStatisticsShown();
}

void KXMainProjectOverviewController::updateProjectSettingsContainerView()
{
    const KXFolderRef folder = currentFolder();
    const bool project = folder && folder->isOfType(KXFolderTypeProject);
    // The height is kept even without a container, so projectSettingsContainerHeight answers
    // either way; a null folder counts as no project and gives 0.
    mSettingsHeight = project ? kProjectSettingsHeight : 0;
    if (mSettingsContainer) {
        mSettingsContainer->setFixedHeight(mSettingsHeight);
        mSettingsContainer->setVisible(project);
    }
}

void KXMainProjectOverviewController::updateView()
{
    KXStatisticsViewController::updateView();
    setCurrentFolder(mSelection->currentFolder());
    // Recorded ahead of both exits, so a folder too large for figures also counts as computed and
    // is not refreshed again by the same change.
    mComputed = std::pair{currentFolder(), mSelection->isHidingResiduals()};
    updateProjectSettingsContainerView();
    const KXFolderRef folder = currentFolder();
    // The limit itself is still counted: 20,000 versions get figures, 20,001 do not. The settings
    // pane is refreshed here because the loop over the panes is not reached.
    if (folder && folder->versions().size() > kMaximumVersionsForStatistics) {
        mShowsStatistics = false;
        if (mStatisticsContainer)
            mStatisticsContainer->setVisible(false);
        if (mPaneOutlets.projectSettings) {
            mPaneOutlets.projectSettings->setCurrentFolder(folder);
            mPaneOutlets.projectSettings->updateView();
        }
        return;
    }
    mShowsStatistics = true;
    if (mStatisticsContainer)
        mStatisticsContainer->setVisible(true);
    KXReportSession& session = KXReportSession::sharedSession();
    // The two flags have opposite senses: hiding residuals means not showing them. The session is
    // shared, so it gets the choice and its reset once, ahead of the first pane.
    session.setShowResiduals(!mSelection->isHidingResiduals());
    session.reset();
    for (KXStatisticsViewController* pane : mPanes) {
        pane->setCurrentFolder(folder);
        pane->updateView();
    }
}
