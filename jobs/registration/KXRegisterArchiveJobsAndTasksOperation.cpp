/*
 * Registers an archive job for a set of video resources and tape sets. Each of the two ID lists
 * comes either from the constructor or, at run time, from a weakly held provider. main resolves
 * both lists before it touches the library, then inserts the job and its tasks inside one item
 * scope, so that a refusal while the tasks are made takes the job out again. The job's identifier
 * is handed on only after the inserts are kept.
 */
#include "jobs/registration/KXRegisterArchiveJobsAndTasksOperation.h"

#include "jobs/registration/KXTaskFactory.h"
#include "jobs/registration/internal/KXJobRegistrationSupport.h"
#include "model/KXArchiveJob.h"

KXRegisterArchiveJobsAndTasksOperation::KXRegisterArchiveJobsAndTasksOperation(const KXObjectIDList& videoResourceIDs,
                                                                               const KXObjectIDList& tapeSetIDs,
                                                                               const KPManagedObjectID& projectID)
    : KXRegisterJobsAndTasksOperation(projectID), mVideoResourceIDs(videoResourceIDs), mTapeSetIDs(tapeSetIDs)
{
}

// Leaves both list members without a value, which is what makes main turn to the providers.
KXRegisterArchiveJobsAndTasksOperation::KXRegisterArchiveJobsAndTasksOperation(const KPOperationRef& videoResourceProvider,
                                                                               const KPOperationRef& tapeSetProvider,
                                                                               const KPManagedObjectID& projectID)
    : KXRegisterJobsAndTasksOperation(projectID), mVideoResourceProvider(videoResourceProvider), mTapeSetProvider(tapeSetProvider)
{
}

// Has no value while the list was neither given nor taken from a provider yet; an empty list is a
// value.
std::optional<KXObjectIDList> KXRegisterArchiveJobsAndTasksOperation::videoResourceIDs() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mVideoResourceIDs;
}

std::optional<KXObjectIDList> KXRegisterArchiveJobsAndTasksOperation::tapeSetIDs() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mTapeSetIDs;
}

void KXRegisterArchiveJobsAndTasksOperation::main()
{
    using KXJobRegistrationSupport::ownOrProvided;
    // The getters lock mMutex themselves and std::mutex is not recursive, so the lists are
    // resolved before main takes the lock.
    const auto resources =
        ownOrProvided(videoResourceIDs(), mVideoResourceProvider.get(), &KXVideoResourceProvider::videoResourceIDs);
    if (!resources)
        return failWithLoggedError(
            QStringLiteral("KXRegisterArchiveJobsAndTasksOperation needs dependency to fill nil-valued videoResourceIDs"));
    const auto tapeSets = ownOrProvided(tapeSetIDs(), mTapeSetProvider.get(), &KXTapeSetProvider::tapeSetIDs);
    if (!tapeSets)
        return failWithLoggedError(
            QStringLiteral("KXRegisterArchiveJobsAndTasksOperation needs dependency to fill nil-valued tapeSetIDs"));
    {
        // Stored together once both are known, so a missing tape set list leaves the resource list
        // as it was.
        std::lock_guard<std::mutex> lock(mMutex);
        mVideoResourceIDs = resources;
        mTapeSetIDs = tapeSets;
    }

    ContextScope scope(*this);
    KDManagedObjectContext* context = scope.context();
    if (!context)
        return failWithLoggedError(QStringLiteral("KXRegisterArchiveJobsAndTasksOperation has no library context"));
    ItemScope inserts(context);
    const auto job = std::dynamic_pointer_cast<KXArchiveJob>(context->insertNewObjectForEntityForName(QStringLiteral("ArchiveJob")));
    if (!job)
        return failWithLoggedError(QStringLiteral("KXRegisterArchiveJobsAndTasksOperation could not create the archive job"));
    job->setName(QStringLiteral("archive"));
    const auto tasks = KXTaskFactory::archiveTaskIDsForVideoResourceIDs(*resources, *tapeSets, context);
    // With false the job is not scheduled here and keeps its initial state.
    const KPManagedObjectID id =
        tasks ? KXJobRegistrationSupport::completeJob(job, *tasks, projectInfoID(), false, context) : KPManagedObjectID();
    // A null ID stands for both refusals, no tasks and a job that could not be completed.
    if (id.isNull()) {
        inserts.discard();
        return failWithLoggedError(QStringLiteral("KXRegisterArchiveJobsAndTasksOperation could not create the archive tasks"));
    }
    // The inserts are kept before the context scope ends, so that they are part of what it
    // finishes.
    inserts.keep();
    setJobID(id);
    scope.end();
}
