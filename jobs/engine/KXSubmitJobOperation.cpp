/*
 * Turns a registered job into a queued job operation. The job's identifier is given at
 * construction or read from the provider when main() runs, so the provider must have finished by
 * then; operationWithJobProviderOperation() ensures this with a dependency. The mutex guards the
 * identifier but not the provider pointer.
 */
#include "jobs/engine/KXSubmitJobOperation.h"

#include "datastore/KDManagedObjectContext.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/common/internal/KXJobsLog.h"
#include "jobs/engine/KXJobOperationFactory.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "logging/KULogger.h"
#include "model/KXActivityJob.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPOperationQueue.h"

KP_REGISTER_ABSTRACT_CLASS(KXSubmitJobOperation, KUOperation);

std::shared_ptr<KXSubmitJobOperation> KXSubmitJobOperation::operationWithJobProviderOperation(const KPOperationRef& provider)
{
    // An operation that is no KXJobProvider gives a null pointer here; main() then finds no
    // identifier, logs that and queues nothing.
    auto submit = std::make_shared<KXSubmitJobOperation>(dynamic_cast<KXJobProvider*>(provider.get()));
    if (provider)
        submit->addDependency(provider);
    return submit;
}

KXSubmitJobOperation::KXSubmitJobOperation(KXJobProvider* provider) : mJobProvider(provider) {}

KXSubmitJobOperation::KXSubmitJobOperation(const KPManagedObjectID& jobID) : mJobID(jobID) {}

KPManagedObjectID KXSubmitJobOperation::jobID() const
{
    std::lock_guard lock(mMutex);
    return mJobID;
}

void KXSubmitJobOperation::setJobID(const KPManagedObjectID& jobID)
{
    std::lock_guard lock(mMutex);
    mJobID = jobID;
}

void KXSubmitJobOperation::main()
{
    // An identifier that is already set wins; the provider is asked only when it is null.
    KPManagedObjectID id = jobID();
    if (id.isNull() && mJobProvider)
        id = mJobProvider->jobID();
    if (id.isNull()) {
        KU_LOG_ERROR(KXJobsModuleName, QStringLiteral("KXSubmitCopyJobOperation needs dependency to fill nil-valued jobID"));
        return;
    }
    setJobID(id);
    // Declared outside the block because the job operation is queued after the background context
    // has gone.
    KXJobOperationRef jobOperation;
    QString queueName;
    {
        KXJobsModelAccess::BackgroundContext background(className());
        if (!background.context())
            return;
        if (auto job = std::dynamic_pointer_cast<KXActivityJob>(background.context()->existingObjectWithPermanentID(id))) {
            jobOperation = KXJobOperationFactory::jobOperationForJob(*job);
            queueName = job->operationQueueName();
        }
    }
    if (!jobOperation)
        return;
    KXOperationManager& operations = KXOperationManager::sharedManager();
    KPOperationQueue& queue = queueName == QLatin1String("rendering") ? operations.renderingJobOperationQueue()
                                                                       : operations.genericJobOperationQueue();
    // With exclusive operations A and B in the queue, a new C depends on both, while operations
    // that allow parallel copy are not waited for. Only the chosen queue is searched. The
    // dependencies must be added before addOperation(), after which the operation may start.
    if (!jobOperation->allowParallelCopy())
        for (const KPOperationRef& queued : queue.operations())
            if (auto other = std::dynamic_pointer_cast<KXJobOperation>(queued); other && !other->allowParallelCopy())
                jobOperation->addDependency(other);
    queue.addOperation(jobOperation);
}
