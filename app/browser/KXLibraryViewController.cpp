/*
 * Builds the three stacked parts of the library sidebar and keeps their selections in step with
 * one shared selection controller. A press in the project row or in the jobs and volumes list sets
 * the current folder there; the observer of that folder then switches the main view and clears the
 * parts that no longer match. A choice in the outline arrives through the tree observer, which
 * switches, clears and saves by itself. The views must exist before the stored selection is
 * restored, and that happens before the observers are attached.
 */
#include "app/browser/KXLibraryViewController.h"

#include "app/browser/KXCurrentProjectTableViewController.h"
#include "app/browser/KXFolderViewController.h"
#include "app/browser/KXJobsAndVolumesTableViewController.h"
#include "app/browser/KXLibraryActionsController.h"
#include "app/browser/KXLibraryMenuProvider.h"
#include "app/browser/KXMainActionServices.h"
#include "app/browser/KXTableView.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXProjectInfo.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPTableColumn.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/ui/KXFolderTreeController.h"

#include <QVBoxLayout>

namespace {
// A lookup by uid can give null or a folder already marked as deleted; neither can be restored, so
// both count as not live.
bool kxLive(const KXFolderRef& folder)
{
    return folder && !folder->isDeleted();
}

QWidget* kxPlaceholder(QWidget* content)
{
    auto* placeholder = new QWidget;
    auto* layout = new QVBoxLayout(placeholder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return placeholder;
}
} // namespace

// The tables are built first because setupSelections observes the project table controller and the
// folder tree. mActions is given mSelection, not the parameter, which may have been moved from by
// then.
KXLibraryViewController::KXLibraryViewController(std::shared_ptr<KXSelectionController> selection, KPUserDefaults* defaults)
    : mSelection(selection ? std::move(selection) : KXMainActionServices::selectionController()),
      mDefaults(defaults ? defaults : &KPUserDefaults::standardUserDefaults()),
      mActions(std::make_unique<KXLibraryActionsController>(mSelection))
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXLibraryView"));
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.25, 0.25, 0.25, 1.0));
    view->setPalette(palette);
    setView(view);
    setupTableViews();
    setupSelections();
}

KXLibraryViewController::~KXLibraryViewController()
{
    // The provider comes from mFolderView, which is declared after mCurrentProject and so
    // destroyed before it; without this the project table would be left holding a pointer into a
    // destroyed controller.
    if (KXTableView* table = mCurrentProject ? mCurrentProject->tableView() : nullptr)
        table->setMenuProvider(nullptr);
    mJobsIsChanging = KPNotificationObservation();
    mProjectIsChanging = KPNotificationObservation();
    mProjectObservation.reset();
    mTreeObservation.reset();
    mFolderObservation.reset();
}

void KXLibraryViewController::setupTableViews()
{
    KDManagedObjectContext* context = mSelection->mainContext();
    mJobsAndVolumes = std::make_unique<KXJobsAndVolumesTableViewController>(mSelection);
    // Either folder may be missing, and without a context the list stays empty; the table gets
    // just the folders that were found.
    QList<KXFolderRef> fixed;
    if (context)
        for (const KXFolderRef& folder :
             {XMSpecialObjects::globalJobsFolder(context), XMSpecialObjects::volumesRootFolder(context)})
            if (folder)
                fixed.append(folder);
    mJobsAndVolumes->setFolders(fixed);
    mCurrentProject = std::make_unique<KXCurrentProjectTableViewController>(mSelection);
    mFolderView = std::make_unique<KXFolderViewController>(mSelection);
    // The outline's menu provider serves the project row too, with the current project's menu;
    // the jobs and volumes rows have none.
    mCurrentProject->tableView()->setMenuProvider(&mFolderView->menuProvider());

    mGradientPlaceholder = kxPlaceholder(mCurrentProject->view());
    mFolderPlaceholder = kxPlaceholder(mFolderView->view());
    mJobsAndVolumesPlaceholder = kxPlaceholder(mJobsAndVolumes->view());
    // Only the outline's wrapper stretches: in a sidebar 600 high it gets 600 - 34 - 64 - 2 = 500,
    // the 2 being the gaps between the three wrappers.
    mGradientPlaceholder->setFixedHeight(34);
    mJobsAndVolumesPlaceholder->setFixedHeight(64);
    auto* layout = new QVBoxLayout(view());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(mGradientPlaceholder);
    layout->addWidget(mFolderPlaceholder, 1);
    layout->addWidget(mJobsAndVolumesPlaceholder);

    // The sidebar follows a press while the mouse is still down, not only the settled selection.
    mJobsIsChanging =
        KPNotificationObservation(KPTableViewSelectionIsChangingNotification, mJobsAndVolumes->tableView(),
                                  [this](const KPNotification&) { jobsAndVolumesTableViewSelectionIsChanging(); });
    mProjectIsChanging =
        KPNotificationObservation(KPTableViewSelectionIsChangingNotification, mCurrentProject->tableView(),
                                  [this](const KPNotification&) { currentProjectTableViewSelectionIsChanging(); });
}

void KXLibraryViewController::setupSelections()
{
    KDManagedObjectContext* context = mSelection->mainContext();
    // Without a library there is nothing to restore or follow.
    if (!context)
        return;
    KXFolderRef project =
        XMManagedObjectContext::projectFolderWithUID(context, mDefaults->stringForKey(KXSelectedProjectUIDKey));
    KXFolderRef folder = XMManagedObjectContext::folderWithUID(context, mDefaults->stringForKey(KXSelectedFolderUIDKey));
    // A stored project that is gone is replaced by the first one listed, with a failed fetch
    // counting as an empty list; when there are no projects it becomes null.
    if (!kxLive(project)) {
        const QList<KXProjectInfoRef> infos =
            XMManagedObjectContext::projectInfos(context).value_or(QList<KXProjectInfoRef>());
        project = infos.isEmpty() ? nullptr : infos.first()->folder();
    }
    if (!kxLive(folder))
        folder = project;
    mSelection->setCurrentProject(project);
    mSelection->selectFolder(folder);

    // The project observer has no initial call, so restoring does not overwrite the remembered
    // folder with the project. The other two run once immediately, which brings the views and the
    // main tab in line with the restored folder.
    mProjectObservation =
        kpObserve(mCurrentProject.get(), QStringLiteral("project"), 0,
                  [this](const QString&, KPObject*, const KPKeyValueChange&) { projectListProjectChanged(); });
    mTreeObservation =
        kpObserve(&mFolderView->folderTreeController(), KXSelectionControllerSelectedObjects, KPKeyValueObservingOptionInitial,
                  [this](const QString&, KPObject*, const KPKeyValueChange&) { folderTreeSelectionChanged(); });
    mFolderObservation = kpObserve(mSelection.get(), KXSelectionControllerCurrentFolder, KPKeyValueObservingOptionInitial,
                                   [this](const QString&, KPObject*, const KPKeyValueChange&) { currentFolderChanged(); });
}

void KXLibraryViewController::jobsAndVolumesTableViewSelectionIsChanging()
{
    const int row = mJobsAndVolumes->selectedRow();
    if (row >= 0)
        mSelection->setCurrentFolder(mJobsAndVolumes->objectValueForRow(row));
}

void KXLibraryViewController::currentProjectTableViewSelectionIsChanging()
{
    if (mCurrentProject->isRowSelected())
        mSelection->setCurrentFolder(mCurrentProject->project());
}

void KXLibraryViewController::projectListProjectChanged()
{
    // Deselecting first makes selectRow start from an unselected row even when the previous
    // project's row was selected. The new project then also becomes the remembered folder.
    mCurrentProject->deselectRow();
    mCurrentProject->selectRow();
    saveSelectedFolderToUserDefs(mCurrentProject->project());
}

void KXLibraryViewController::folderTreeSelectionChanged()
{
    const QList<KXFolderRef> folders = mFolderView->folderTreeController().selectedFolders();
    // clearOutlineSelection empties the tree too; stopping here keeps that from clearing the row
    // just chosen in another part, and first() needs a non-empty list.
    if (folders.isEmpty())
        return;
    mJobsAndVolumes->deselectAll();
    mCurrentProject->deselectRow();
    KXLibraryActionsController::updateMainTabControllerToFolder(folders.first());
    saveSelectedFolderToUserDefs(folders.first());
}

void KXLibraryViewController::currentFolderChanged()
{
    KXLibraryActionsController::updateMainTabControllerToFolder(mSelection->currentFolder());
    updateSelectionInViews();
}

void KXLibraryViewController::clearOutlineSelection()
{
    mFolderView->folderTreeController().clearFolderSelection();
}

void KXLibraryViewController::updateSelectionInViews()
{
    const KXFolderRef folder = mSelection->currentFolder();
    if (folder && folder->isProjectFolder()) {
        clearOutlineSelection();
        mJobsAndVolumes->deselectAll();
        saveSelectedFolderToUserDefs(folder);
    } else if (folder && (folder->isVolumesRootFolder() || folder->isJobsFolder())) {
        clearOutlineSelection();
        mCurrentProject->deselectRow();
        saveSelectedFolderToUserDefs(folder);
    } else {
        // An ordinary folder, or none, leaves the outline as it is. Nothing is saved here, since
        // folderTreeSelectionChanged saves the outline's choices.
        mJobsAndVolumes->deselectAll();
        mCurrentProject->deselectRow();
    }
}

void KXLibraryViewController::saveSelectedFolderToUserDefs(const KXFolderRef& folder)
{
    // A null folder leaves the stored folder uid in place. The project is taken from the selection
    // controller, not worked out from the folder passed in.
    if (folder)
        mDefaults->setString(folder->uid(), KXSelectedFolderUIDKey);
    if (const KXFolderRef project = mSelection->currentProject())
        mDefaults->setString(project->uid(), KXSelectedProjectUIDKey);
}
