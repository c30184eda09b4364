/*
 * Cancels a job's operation by searching the queue that the job's queue name selects for
 * operations with the job's identifier.
 */
#include "jobs/engine/KXJobExtensions.h"

#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/KXJobOperation.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "model/KXActivityJob.h"
#include "platform/core/KPOperationQueue.h"

KPOperationQueue& KXJobExtensions::jobQueueForJob(const KXActivityJob& job)
{
    KXOperationManager& operations = KXOperationManager::sharedManager();
    // Any other name, an empty one included, means the generic queue. abort() searches only the
    // queue chosen here, so a job's operation must be added to this same queue to be found.
    return job.operationQueueName() == QLatin1String("rendering") ? operations.renderingJobOperationQueue()
                                                                              : operations.genericJobOperationQueue();
}

void KXJobExtensions::abort(const KXActivityJob& job)
{
    if (job.isFinished())
        return;
    const KPManagedObjectID id = job.objectID();
    for (const KPOperationRef& operation : jobQueueForJob(job).operations())
        if (auto jobOperation = std::dynamic_pointer_cast<KXJobOperation>(operation); jobOperation && jobOperation->jobID() == id)
            jobOperation->cancel();
}
