#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/ui/KPViewController.h"

#include <QPointer>
#include <memory>

class KPUserDefaults;
class KXCurrentProjectTableViewController;
class KXFolderViewController;
class KXJobsAndVolumesTableViewController;
class KXLibraryActionsController;
class KXSelectionController;

// Remembered across launches: the current project's uid and that of the folder last chosen in
// the sidebar.
inline const QString KXSelectedProjectUIDKey = QStringLiteral("selectedProjectUID");
inline const QString KXSelectedFolderUIDKey = QStringLiteral("selectedFolderUID");

// The library sidebar: the current project's row, the project's folder outline and the list of
// the jobs folder and the volumes root, stacked. Exactly one of the three shows a selection, the
// selection controller's current folder; choosing a folder switches the main view to the one
// that suits it, and the chosen project and folder are remembered in the user defaults.
class KXLibraryViewController : public KPViewController
{
    KP_OBJECT(KXLibraryViewController)

public:
    // The application's selection controller and user defaults unless given.
    explicit KXLibraryViewController(std::shared_ptr<KXSelectionController> selection = nullptr,
                                     KPUserDefaults* defaults = nullptr);
    ~KXLibraryViewController() override;

    KXJobsAndVolumesTableViewController* jobsAndVolumesTableViewController() const { return mJobsAndVolumes.get(); }
    KXFolderViewController* folderViewController() const { return mFolderView.get(); }
    KXCurrentProjectTableViewController* currentProjectTableViewController() const { return mCurrentProject.get(); }
    KXLibraryActionsController* libraryActionsController() const { return mActions.get(); }
    QWidget* jobsAndVolumesTableView() const { return mJobsAndVolumesPlaceholder; }
    QWidget* folderView() const { return mFolderPlaceholder; }
    QWidget* gradientView() const { return mGradientPlaceholder; }

    void setupTableViews();
    void setupSelections();
    // The handlers of the two lists' selection-is-changing notifications.
    void jobsAndVolumesTableViewSelectionIsChanging();
    void currentProjectTableViewSelectionIsChanging();
    void saveSelectedFolderToUserDefs(const KXFolderRef& folder);

private:
    void updateSelectionInViews();
    void projectListProjectChanged();
    void folderTreeSelectionChanged();
    void currentFolderChanged();
    void clearOutlineSelection();

    std::shared_ptr<KXSelectionController> mSelection;
    KPUserDefaults* mDefaults;
    std::unique_ptr<KXLibraryActionsController> mActions;
    std::unique_ptr<KXJobsAndVolumesTableViewController> mJobsAndVolumes;
    std::unique_ptr<KXCurrentProjectTableViewController> mCurrentProject;
    std::unique_ptr<KXFolderViewController> mFolderView;
    QPointer<QWidget> mJobsAndVolumesPlaceholder, mFolderPlaceholder, mGradientPlaceholder;
    KPNotificationObservation mJobsIsChanging, mProjectIsChanging;
    KPKeyValueObservation mProjectObservation, mTreeObservation, mFolderObservation;
};
