#pragma once

#include "app/browser/KXFolderCreationNotification.h"
#include "app/browser/KXFolderOutlineView.h"
#include "jobs/engine/dispatch/KXWorkStateController.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/ui/KPViewController.h"

#include <QPointer>
#include <functional>
#include <memory>

class KPTimer;
class KXFolderTreeController;
class KXFolderViewControllerDataSource;
class KXLibraryMenuProvider;
class KXSelectionController;
struct KPNotification;

// The folder outline of the library sidebar: an outline over the selection controller's folder
// tree controller (made and handed to the selection controller when it has none), which follows
// the current project, with the folder names in column 0 and their clip counts
// ("dynamicNumberOfResourceOwners") in column 1. Its rows, drags and drops come from the data
// source, its context menus from the library menu provider; the outline's selection and the
// tree's are kept equal. It refreshes the counts at most once per 0.1 s of library changes that
// touch versions, keeps the folders' "isExpanded" equal to the outline, puts a new folder's name
// into editing, selects a bin once an import into it finished, validates the library menu items
// and keeps the launcher badge at the number of unread failed jobs.
//
// The controller stands in the action chain in its outline's place. While the outline holds the
// focus it answers the library actions it validates (validatedActions()) that a responder behind
// it carries out: menus ask it first, and what it allows is then up to that responder; a sent
// action goes on to that responder.
class KXFolderViewController : public KPViewController, public KXWorkStateDidUpdateDelegate
{
    KP_OBJECT(KXFolderViewController)

public:
    // The column of the clip counts (the names are column 0).
    static constexpr int ClipCountColumn = 1;
    // The pause that gathers library changes into one count refresh.
    static constexpr double ClipCountInterval = 0.1;

    // The application's selection controller and work-state controller unless given.
    explicit KXFolderViewController(std::shared_ptr<KXSelectionController> selection = nullptr,
                                    KXWorkStateController* workState = nullptr);
    ~KXFolderViewController() override;

    KXFolderOutlineView* outlineView() const { return mOutline; }
    KXFolderViewControllerDataSource* dataSource() const { return mDataSource; }
    KXFolderTreeController& folderTreeController() const { return *mTree; }
    KXLibraryMenuProvider& menuProvider() const { return *mMenuProvider; }
    KXSelectionController* selectionController() const { return mSelection.get(); }

    std::optional<bool> validateMenuItem(const KPValidatedItem& item) override;
    bool respondsToAction(const QString& action) const override;
    // The library actions whose menu items this controller enables or disables.
    static const QStringList& validatedActions();

    // The notification handlers.
    void finishedImportingBin(const KPNotification& notification);
    void didCreateNewFolder(const KPNotification& notification);
    void applicationDidFinishLaunching();
    void contextDidChange(const KPNotification& notification);
    void didUpdateWorkStateOfController(KXWorkStateController* controller) override;

    void updateApplicationBadge();
    // Announces "dynamicNumberOfResourceOwners" of the top-level folders and redraws the counts.
    void reloadClipsCountColumn();
    // The pending refresh, or null.
    KPTimer* updateClipsCountTimer() const { return mClipsCountTimer.get(); }
    // How many refreshes ran (benchmarks print it).
    int clipsCountReloads() const { return mClipsCountReloads; }

    // An undoable and redoable step named "Click on round button" that changes nothing.
    void doWithUndo();
    void performUndo();

    // Replaces the launcher badge (tests); empty restores it.
    static void setBadgeHandler(std::function<void(const QString& label)> handler);

private:
    // Whether the selected folder allows the item, by the enabling rules of the library menus.
    bool folderAllows(const KPValidatedItem& item) const;
    // The responder behind this controller in the action chain that answers the action.
    KPResponder* responderBehind(const QString& action) const;
    void outlineSelectionChanged();
    void treeSelectionChanged();
    void itemExpansionChanged(const QModelIndex& index, bool expanded);

    std::shared_ptr<KXSelectionController> mSelection;
    KXWorkStateController* mWorkState;
    std::shared_ptr<KXFolderTreeController> mTree;
    std::unique_ptr<KXLibraryMenuProvider> mMenuProvider;
    QPointer<KXFolderOutlineView> mOutline;
    KXFolderViewControllerDataSource* mDataSource = nullptr;
    KPKeyValueObservation mProjectObservation;
    KPKeyValueObservation mTreeSelectionObservation;
    KPKeyValueObservation mResidualsObservation;
    KPNotificationObservation mImportObservation, mCreationObservation, mLaunchObservation, mContextObservation;
    KPNotificationObservation mFollowObservation;
    std::shared_ptr<KPTimer> mClipsCountTimer;
    int mClipsCountReloads = 0;
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
    bool mSyncing = false;
    bool mRestoringExpansion = false;
};
