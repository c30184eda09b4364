/*
 * Creates and deletes projects in the selection controller's main context and keeps the selection
 * on a live project afterwards. Each insertion or deletion runs between a begin and an end of a
 * context transaction. Deleting the current project goes through a path that also picks its
 * replacement, while deleting another project leaves the selection alone. The controller has no
 * data of its own, so context and selection are fetched anew on each call.
 */
#include "app/browser/KXProjectManagementController.h"

#include "app/browser/KXMainActionServices.h"
#include "app/shell/KXAppLog.h"
#include "datastore/KDManagedObjectContext.h"
#include "logging/KULogger.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "shared/library/KXDeletion.h"
#include "shared/library/KXSelectionController.h"

namespace {
KDManagedObjectContext* kxMainContext()
{
    return KXMainActionServices::selectionController()->mainContext();
}
} // namespace

KXProjectManagementController& KXProjectManagementController::sharedController()
{
    // Built on the first call and never destroyed, so it stays usable while other static objects
    // are torn down at exit.
    static KXProjectManagementController* shared = new KXProjectManagementController;
    return *shared;
}

KXFolderRef KXProjectManagementController::insertNewProject() const
{
    KDManagedObjectContext* context = kxMainContext();
    const KDManagedObjectTransactionRef transaction = context->beginTransactionWithName(QStringLiteral("insertNewProject"));
    const KXFolderRef project =
        XMManagedObjectContext::insertNewProjectWithName(context, QStringLiteral("Untitled Project"));
    context->endTransaction(transaction);
    return project;
}

KXFolderRef KXProjectManagementController::insertAndSelectNewProject() const
{
    // The insertion's own transaction has ended by the time the selection moves. Without a project
    // the selected folder is cleared too.
    const KXFolderRef project = insertNewProject();
    const std::shared_ptr<KXSelectionController> selection = KXMainActionServices::selectionController();
    selection->setCurrentProject(project);
    selection->selectFolder(project ? project->cameraRollFolder() : nullptr);
    return project;
}

void KXProjectManagementController::deleteCurrentProject() const
{
    const std::shared_ptr<KXSelectionController> selection = KXMainActionServices::selectionController();
    KDManagedObjectContext* context = kxMainContext();
    const KXFolderRef project = selection->currentProject();
    // The sibling is found while the project still has its parent.
    const KXFolderRef sibling = project ? project->nearestSibling() : nullptr;
    // Deletion and replacement share this outer transaction; insertNewProject() opens its own
    // inside it. It is ended after a declined deletion as well.
    const KDManagedObjectTransactionRef transaction = context->beginTransactionWithName(QString());
    if (KXDeletion::confirmedDeleteProjectFolder(context, project)) {
        // Checked after the deletion, since the neighbour may be a plain folder or deleted by now.
        // With projects A and B, deleting A makes B current; deleting B next creates an "Untitled
        // Project".
        KXFolderRef next = sibling && sibling->isProjectFolder() && !sibling->isDeleted() ? sibling : nullptr;
        if (!next)
            next = insertNewProject();
        selection->setCurrentProject(next);
        selection->setCurrentFolder(next);
    }
    context->endTransaction(transaction);
}

void KXProjectManagementController::deleteSpecificProject(const KXFolderRef& project) const
{
    const std::shared_ptr<KXSelectionController> selection = KXMainActionServices::selectionController();
    // Only this path moves the selection on. A null project never counts as the current one.
    if (project && project == selection->currentProject()) {
        KU_LOG(3, "debug", KXAppLogModule, QStringLiteral("Deleting the current project"));
        deleteCurrentProject();
        return;
    }
    KU_LOG(3, "debug", KXAppLogModule, QStringLiteral("Deleting a project that is not the current one"));
    KDManagedObjectContext* context = kxMainContext();
    const KDManagedObjectTransactionRef transaction = context->beginTransactionWithName(QString());
    KXDeletion::confirmedDeleteProjectFolder(context, project);
    context->endTransaction(transaction);
}
