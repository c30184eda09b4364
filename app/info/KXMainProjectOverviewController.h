#pragma once

#include "app/info/KXStatisticsViewController.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPNotificationCenter.h"

#include <QList>
#include <memory>
#include <optional>
#include <vector>

class KPObject;
class KXBackupStatisticsViewController;
class KXGeneralStatisticsViewController;
class KXLabelStatisticsViewController;
class KXMainBrowserViewProtocol;
class KXProjectSettingsViewController;
class KXRatingStatisticsViewController;
class KXSelectionController;

// The project overview of the statistics tab: for the selection's current folder, the project
// settings (projects only, 317 high) and the four figure panes, recomputed on a folder change,
// on showing or hiding residual files and on bringing the tab to the front, but only while the
// statistics tab is shown. Folders of more than 20,000 versions get no figures.
class KXMainProjectOverviewController : public KXStatisticsViewController
{
    KP_OBJECT(KXMainProjectOverviewController)
public:
    static constexpr int kProjectSettingsHeight = 317;
    static constexpr qsizetype kMaximumVersionsForStatistics = 20000;

    // Over the shared selection controller, or a test's.
    explicit KXMainProjectOverviewController(std::shared_ptr<KXSelectionController> selection = {});
    ~KXMainProjectOverviewController() override;

    struct Panes
    {
        KXProjectSettingsViewController* projectSettings = nullptr;
        KXLabelStatisticsViewController* label = nullptr;
        KXRatingStatisticsViewController* rating = nullptr;
        KXBackupStatisticsViewController* backup = nullptr;
        KXGeneralStatisticsViewController* general = nullptr;
    };
    // The outlets: the two containers and the five panes.
    void setProjectSettingsContainerView(QWidget* view) { mSettingsContainer = view; }
    QWidget* projectSettingsContainerView() const { return mSettingsContainer; }
    void setFolderStatisticsContainerView(QWidget* view) { mStatisticsContainer = view; }
    QWidget* folderStatisticsContainerView() const { return mStatisticsContainer; }
    void setPanes(const Panes& panes) { mPaneOutlets = panes; }
    // The five panes in refresh order (settings, labels, ratings, backups, general), once woken.
    const QList<KXStatisticsViewController*>& statisticsControllers() const { return mPanes; }
    int projectSettingsContainerHeight() const { return mSettingsHeight; }

    // Observes the selection and the browser's "tabViewIndex" (the observable object and its
    // tab index); only with the panes connected.
    void awakeFromNib(KPObject* browserObject, KXMainBrowserViewProtocol* browser);

    void updateView() override;
    void updateProjectSettingsContainerView();
    // Whether the last refresh showed the folder statistics.
    bool showsFolderStatistics() const { return mShowsStatistics; }

private:
    void refreshIfStatisticsShown();
    void selectionDidChange();

    std::shared_ptr<KXSelectionController> mSelection;
    Panes mPaneOutlets;
    QList<KXStatisticsViewController*> mPanes;
    QPointer<QWidget> mSettingsContainer;
    QPointer<QWidget> mStatisticsContainer;
    KXMainBrowserViewProtocol* mBrowser = nullptr;
    std::vector<KPKeyValueObservation> mObservations;
    KPNotificationObservation mFollowObservation;
    int mLastTabIndex = -1;
    bool mRefreshAfterFirstPaint = false;
    // The folder and residual choice of the last refresh: a folder change that brought the
    // statistics to the front has been computed by that tab change already.
    std::optional<std::pair<KXFolderRef, bool>> mComputed;
    int mSettingsHeight = 0;
    bool mShowsStatistics = false;
};
