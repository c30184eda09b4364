/*
 * Registers a restore job and its tasks as one unit: either the job is complete and its identifier
 * is set, or the inserted objects are deleted again and the operation fails. The run opens a
 * context, inserts the job, has the task factory make the tasks from the archive and destination
 * lists, and then joins both through completeJob. The lists are set at construction and read as
 * copies under the mutex.
 */
#include "jobs/registration/KXRegisterRestoreJobsAndTasksOperation.h"

#include "jobs/registration/KXTaskFactory.h"
#include "jobs/registration/internal/KXJobRegistrationSupport.h"
#include "model/KXRestoreJob.h"

KXRegisterRestoreJobsAndTasksOperation::KXRegisterRestoreJobsAndTasksOperation(const KXObjectIDList& archiveIDs,
                                                                               const KXObjectIDList& destinationPathIDs,
                                                                               const KPManagedObjectID& projectID)
    : KXRegisterJobsAndTasksOperation(projectID), mArchiveIDs(archiveIDs), mDestinationPathIDs(destinationPathIDs)
{
}

KXObjectIDList KXRegisterRestoreJobsAndTasksOperation::archiveIDs() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mArchiveIDs;
}

KXObjectIDList KXRegisterRestoreJobsAndTasksOperation::destinationPathIDs() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mDestinationPathIDs;
}

// The order of the two scopes matters: inserts is declared after scope and so destroyed first,
// which lets it delete its objects while the context is still open.
void KXRegisterRestoreJobsAndTasksOperation::main()
{
    ContextScope scope(*this);
    KDManagedObjectContext* context = scope.context();
    if (!context)
        return failWithLoggedError(QStringLiteral("KXRegisterRestoreJobsAndTasksOperation has no library context"));
    // Covers the job as well as whatever the task factory inserts into this context on this
    // thread.
    ItemScope inserts(context);
    const auto job = std::dynamic_pointer_cast<KXRestoreJob>(context->insertNewObjectForEntityForName(QStringLiteral("RestoreJob")));
    // No explicit discard is needed on this return, because the item scope's destructor does it.
    if (!job)
        return failWithLoggedError(QStringLiteral("KXRegisterRestoreJobsAndTasksOperation could not create the restore job"));
    job->setName(QStringLiteral("restore"));
    const auto tasks = KXTaskFactory::restoreTaskIDsForArchiveIDs(archiveIDs(), destinationPathIDs(), context);
    // Missing tasks give a null identifier, so both a failed factory and a failed completeJob end
    // in the one check below.
    const KPManagedObjectID id =
        tasks ? KXJobRegistrationSupport::completeJob(job, *tasks, projectInfoID(), false, context) : KPManagedObjectID();
    if (id.isNull()) {
        inserts.discard();
        return failWithLoggedError(QStringLiteral("KXRegisterRestoreJobsAndTasksOperation could not create the restore tasks"));
    }
    // Must come before the scope ends; otherwise the destructor would delete the job that was just
    // completed.
    inserts.keep();
    setJobID(id);
    scope.end();
}
