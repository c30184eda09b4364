/*
 * Keeps the project and job identifiers shared by the job registrations, both behind one mutex, so
 * that other threads may read them during a run. A derived main() publishes its finished job with
 * setJobID().
 */
#include "jobs/registration/KXRegisterJobsAndTasksOperation.h"

#include "datastore/KDManagedObjectContext.h"
#include "model/KXActivityJob.h"
#include "model/KXProjectInfo.h"

KXRegisterJobsAndTasksOperation::KXRegisterJobsAndTasksOperation(const KPManagedObjectID& projectInfoID)
    : mProjectInfoID(projectInfoID)
{
}

KPManagedObjectID KXRegisterJobsAndTasksOperation::projectInfoID() const
{
    std::lock_guard lock(mJobMutex);
    return mProjectInfoID;
}

void KXRegisterJobsAndTasksOperation::setProjectInfoID(const KPManagedObjectID& id)
{
    std::lock_guard lock(mJobMutex);
    mProjectInfoID = id;
}

KPManagedObjectID KXRegisterJobsAndTasksOperation::jobID() const
{
    std::lock_guard lock(mJobMutex);
    return mJobID;
}

void KXRegisterJobsAndTasksOperation::setJobID(const KPManagedObjectID& id)
{
    std::lock_guard lock(mJobMutex);
    mJobID = id;
}

void KXRegisterJobsAndTasksOperation::assignProject(const KXActivityJobRef& job, KDManagedObjectContext* context)
{
    // Read through the locking getter: mJobMutex is not recursive, so a caller must not hold it
    // here.
    const KPManagedObjectID id = projectInfoID();
    if (id.isNull()) {
        logError(QStringLiteral("Got empty projectInfoID."));
        return;
    }
    // An object that is no KXProjectInfo casts to null, so the job gets no project rather than a
    // wrong one.
    job->setProject(std::dynamic_pointer_cast<KXProjectInfo>(context->existingObjectWithPermanentID(id)));
}
