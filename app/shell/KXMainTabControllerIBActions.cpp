/*
 * Answers the named actions that switch the main view, pick a side tab, open an information or
 * summary pane, or change the current folder. One table pairs each action name with a member
 * function: actionNames() lists the names, and actionResponder() turns each row into a handler
 * that calls the member. chainResponder() offers these names to the key window's chain, less those
 * a command target forwards itself, and passes each call on to actionResponder(). showCentrePane()
 * and showPlaybackView() read mainTabViewIndex() first, because the current main view decides
 * where a pane is shown.
 */
#include "app/shell/KXMainTabController.h"

#include "app/browser/KXCenterTab.h"
#include "app/browser/KXGradeTabController.h"
#include "app/browser/KXLibraryTabController.h"
#include "app/browser/KXMainActionServices.h"
#include "app/browser/KXVolumesMasterDetailViewController.h"
#include "app/info/KXClipInformationViewController.h"
#include "app/info/KXInformationTabController.h"
#include "app/info/KXSummaryViewController.h"
#include "app/info/KXSummaryViewTab.h"
#include "app/shell/KXActionTargetViews.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextLookups.h"
#include "platform/ui/KPResponder.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/KXMainBrowserViewProtocol.h"

namespace {
// The values are the indices given to setMainTabViewIndex(), so their order must match that of the
// main tabs: kxColor is 2 and kxVolumes is 6. The gallery passes 0 and 2 as plain numbers, so an
// entry added before kxColor would shift its pages as well.
enum KXMainView { kxBrowse = 0, kxPrepare, kxColor, kxExport, kxArchive, kxActivity, kxVolumes };

// Does nothing when the centre browser is absent or does not implement the protocol, since
// dynamic_cast then gives null.
void kxSetCentrePane(int pane)
{
    if (auto* browser = dynamic_cast<KXMainBrowserViewProtocol*>(KXXandorackActionTarget::centreBrowser()))
        browser->setTabViewIndex(pane);
}

// The caller must keep the index inside the element list; showCentrePane() passes 1 or 2.
KUEnumElementRef kxCenterTabElement(int index)
{
    return KXCenterTab::centerTabElements()[index];
}

// The lookup is a plain function pointer, so showWorkView() and showGlobalVolumes() differ only in
// the function they pass. Without a managed object context the lookup is not called and the
// current folder becomes null; without a selection controller the method returns and changes
// nothing.
void kxSetCurrentFolder(KXFolderRef (*lookup)(KPManagedObjectContext*))
{
    const std::shared_ptr<KXSelectionController> selection = KXMainActionServices::selectionController();
    if (!selection)
        return;
    // A library without the folder gives none, and none becomes the current folder.
    selection->setCurrentFolder(selection->mainContext() ? lookup(selection->mainContext()) : nullptr);
}

using KXMainTabAction = void (KXMainTabController::*)(QObject*);
// A new row makes an action callable by name and adds it to actionNames(). The trailing colon is
// part of the name and must match what the sender uses, as in the toolbar's buttonActions().
const std::vector<std::pair<const char*, KXMainTabAction>>& kxMainTabActions()
{
    // Built once on first use and kept for the life of the process, so the returned reference
    // stays valid.
    static const std::vector<std::pair<const char*, KXMainTabAction>> actions = {
        {"gotoMainBrowserView:", &KXMainTabController::gotoMainBrowserView},
        {"gotoMainPrepareView:", &KXMainTabController::gotoMainPrepareView},
        {"gotoMainColorView:", &KXMainTabController::gotoMainColorView},
        {"gotoMainExportView:", &KXMainTabController::gotoMainExportView},
        {"gotoMainArchiveView:", &KXMainTabController::gotoMainArchiveView},
        {"gotoMainActivityView:", &KXMainTabController::gotoMainActivityView},
        {"gotoMainVolumesView:", &KXMainTabController::gotoMainVolumesView},
        {"gotoMainStatisticsView:", &KXMainTabController::gotoMainStatisticsView},
        {"switchToLeftLibraryView:", &KXMainTabController::switchToLeftLibraryView},
        {"switchToLeftInformationView:", &KXMainTabController::switchToLeftInformationView},
        {"switchToLeftColorBinView:", &KXMainTabController::switchToLeftColorBinView},
        {"switchToLeftOtherView:", &KXMainTabController::switchToLeftOtherView},
        {"showLibrary:", &KXMainTabController::showLibrary},
        {"showClipInfo:", &KXMainTabController::showClipInfo},
        {"showHeaderInfo:", &KXMainTabController::showHeaderInfo},
        {"showUserInfo:", &KXMainTabController::showUserInfo},
        {"showFileInfo:", &KXMainTabController::showFileInfo},
        {"showEditorialInfo:", &KXMainTabController::showEditorialInfo},
        {"showGrades:", &KXMainTabController::showGrades},
        {"showDataWranglerSummary:", &KXMainTabController::showDataWranglerSummary},
        {"showImageTechnicianSummary:", &KXMainTabController::showImageTechnicianSummary},
        {"showSummaryView:", &KXMainTabController::showSummaryView},
        {"showTableView:", &KXMainTabController::showTableView},
        {"showCollectionView:", &KXMainTabController::showCollectionView},
        {"showPlaybackView:", &KXMainTabController::showPlaybackView},
        {"showWorkView:", &KXMainTabController::showWorkView},
        {"showGlobalVolumes:", &KXMainTabController::showGlobalVolumes},
    };
    return actions;
}
} // namespace

void KXMainTabController::gotoMainBrowserView(QObject*)
{
    setMainTabViewIndex(kxBrowse);
}

void KXMainTabController::gotoMainPrepareView(QObject*)
{
    setMainTabViewIndex(kxPrepare);
}

void KXMainTabController::gotoMainColorView(QObject*)
{
    setMainTabViewIndex(kxColor);
}

void KXMainTabController::gotoMainExportView(QObject*)
{
    setMainTabViewIndex(kxExport);
}

void KXMainTabController::gotoMainArchiveView(QObject*)
{
    setMainTabViewIndex(kxArchive);
}

void KXMainTabController::gotoMainActivityView(QObject*)
{
    setMainTabViewIndex(kxActivity);
}

void KXMainTabController::gotoMainVolumesView(QObject*)
{
    setMainTabViewIndex(kxVolumes);
}

// Selects the same index as gotoMainVolumesView(), so mainTabViewIndex() cannot tell the two apart
// afterwards.
void KXMainTabController::gotoMainStatisticsView(QObject*)
{
    setMainTabViewIndex(kxVolumes);
}

void KXMainTabController::switchToLeftLibraryView(QObject*)
{
    selectSideTabWithIdentifier(KXLibraryTabController::classIdentifier());
}

void KXMainTabController::switchToLeftInformationView(QObject*)
{
    selectSideTabWithIdentifier(KXInformationTabController::classIdentifier());
}

// Unlike the library and information actions, this one opens the right sidebar itself before it
// selects the grade tab there.
void KXMainTabController::switchToLeftColorBinView(QObject*)
{
    showRightSidebar();
    selectSideTabWithIdentifier(KXGradeTabController::classIdentifier());
}

// Acts in the Color view alone; in another main view the side tab stays as it is. It does not open
// a sidebar.
void KXMainTabController::switchToLeftOtherView(QObject*)
{
    if (mainTabViewIndex() == kxColor)
        selectSideTabWithIdentifier(KXGradeTabController::classIdentifier());
}

void KXMainTabController::showLibrary(QObject*)
{
    selectSideTabWithIdentifier(KXLibraryTabController::classIdentifier());
}

// The five clip information actions share this path and differ only in the inner tab they pass. It
// works from the outside in: side tab, then the Clip pane, then the tab within that pane.
void KXMainTabController::showClipInformationTab(const KUEnumElementRef& clipTab)
{
    switchToLeftInformationView(nullptr);
    KXInformationTabController* information = informationTabController();
    if (!information)
        return;
    // Selecting Clip makes the clip pane when it is first shown.
    information->tab().setSelectedElement(KXInformationViewTab::clip());
    // The clip controller is fetched only after Clip has been selected; asked for earlier, it
    // could still be null and the inner tab would not be set.
    if (KXClipInformationViewController* clip = information->clipInformationViewController())
        clip->tab().setSelectedElement(clipTab);
}

void KXMainTabController::showClipInfo(QObject*)
{
    showClipInformationTab(KXClipInformationViewTab::general());
}

void KXMainTabController::showHeaderInfo(QObject*)
{
    showClipInformationTab(KXClipInformationViewTab::header());
}

void KXMainTabController::showUserInfo(QObject*)
{
    showClipInformationTab(KXClipInformationViewTab::user());
}

void KXMainTabController::showFileInfo(QObject*)
{
    showClipInformationTab(KXClipInformationViewTab::file());
}

void KXMainTabController::showEditorialInfo(QObject*)
{
    showClipInformationTab(KXClipInformationViewTab::editorial());
}

// Goes through switchToLeftColorBinView() so that the right sidebar opens too.
void KXMainTabController::showGrades(QObject*)
{
    switchToLeftColorBinView(nullptr);
}

// Without a summary controller the action has no effect; it does not switch the main view to bring
// one up.
void KXMainTabController::showDataWranglerSummary(QObject*)
{
    if (KXSummaryViewController* summary = summaryViewController())
        summary->tab().setSelectedElement(KXSummaryViewTab::dataTab());
}

void KXMainTabController::showImageTechnicianSummary(QObject*)
{
    if (KXSummaryViewController* summary = summaryViewController())
        summary->tab().setSelectedElement(KXSummaryViewTab::clipTab());
}

// In the Volumes view the pane applies to the volumes list and the main view stays put: 0 and 1
// both become element 1, and 2 stays 2. In another main view the pane belongs to the centre
// browser, so Browse is made current first.
void KXMainTabController::showCentrePane(int pane, QObject* sender)
{
    if (mainTabViewIndex() == kxVolumes) {
        // The volumes list has a table and a collection; statistics show as its table.
        const int volumesPane = pane == 2 ? 2 : 1;
        volumesMasterDetailViewController()->masterTab().setSelectedElement(kxCenterTabElement(volumesPane));
        return;
    }
    // From Color, for example, showTableView() switches to Browse and then sets pane 1; when
    // Browse is already current, only the pane changes.
    if (mainTabViewIndex() != kxBrowse)
        gotoMainBrowserView(sender);
    kxSetCentrePane(pane);
}

void KXMainTabController::showSummaryView(QObject* sender)
{
    showCentrePane(0, sender);
}

void KXMainTabController::showTableView(QObject* sender)
{
    showCentrePane(1, sender);
}

void KXMainTabController::showCollectionView(QObject* sender)
{
    showCentrePane(2, sender);
}

// Leaves the Volumes view as well, where showCentrePane() would stay, because the player pane
// exists only in the centre browser's set of panes.
void KXMainTabController::showPlaybackView(QObject*)
{
    if (mainTabViewIndex() != kxBrowse)
        setMainTabViewIndex(kxBrowse);
    kxSetCentrePane(KXMainBrowserViewProtocol::kPlayerTabIndex);
}

void KXMainTabController::showWorkView(QObject*)
{
    kxSetCurrentFolder(&XMSpecialObjects::globalJobsFolder);
}

void KXMainTabController::showGlobalVolumes(QObject*)
{
    kxSetCurrentFolder(&XMSpecialObjects::volumesRootFolder);
}

// The names come in table order, and include those the chain responder leaves out.
QStringList KXMainTabController::actionNames()
{
    QStringList names;
    for (const auto& [name, action] : kxMainTabActions())
        names.append(QString::fromLatin1(name));
    return names;
}

namespace {
// The tab controller's actions in the key window's chain, less those a command target carries
// with its own validation (KXActionTargetViews hands them on to the tab controller).
class KXMainTabChainResponder : public KPResponder
{
public:
    // Each handler keeps its own copy of the name and looks it up again in the action responder
    // when it runs, so the member functions are bound in one place only.
    explicit KXMainTabChainResponder(KPResponder& actions) : mActions(actions)
    {
        for (const QString& name : KXMainTabController::actionNames())
            if (!KXActionTargetViews::forwardedTabActions().contains(name))
                setActionHandler(name, [this, name](QObject* sender) { mActions.tryToPerform(name, sender); });
    }

private:
    // Borrowed from the tab controller, which owns both responders; it must stay alive as long as
    // a handler here can run.
    KPResponder& mActions;
};
} // namespace

// Made on first request. The call to actionResponder() creates that responder first if needed, so
// the two may be asked for in either order.
KPResponder& KXMainTabController::chainResponder()
{
    if (!mChainResponder)
        mChainResponder = std::make_unique<KXMainTabChainResponder>(actionResponder());
    return *mChainResponder;
}

// Made once and then reused. The handlers hold a raw pointer to this controller, so they must not
// be called after it is gone.
KPResponder& KXMainTabController::actionResponder()
{
    if (!mActionResponder) {
        mActionResponder = std::make_unique<KPResponder>();
        for (const auto& [name, action] : kxMainTabActions())
            mActionResponder->setActionHandler(QString::fromLatin1(name),
                                               [this, action](QObject* sender) { (this->*action)(sender); });
    }
    return *mActionResponder;
}
