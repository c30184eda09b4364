#pragma once

#include "platform/store/KPManagedObjectID.h"
#include "utilities/operations/KUOperation.h"

#include <mutex>

// The operation that registered a job and knows its permanent identifier.
class KXJobProvider
{
public:
    virtual ~KXJobProvider() = default;
    virtual KPManagedObjectID jobID() const = 0;
};

// The last operation of a registration chain: makes the job's operation with the factory and
// puts it on the rendering job queue (queue name "rendering") or the generic one. A job operation
// that disallows parallel copy waits for every such operation already in its queue.
class KXSubmitJobOperation : public KUOperation
{
    KP_OBJECT(KXSubmitJobOperation)

public:
    // Depends on the provider, which must be a KXJobProvider.
    static std::shared_ptr<KXSubmitJobOperation> operationWithJobProviderOperation(const KPOperationRef& provider);
    explicit KXSubmitJobOperation(KXJobProvider* provider);
    explicit KXSubmitJobOperation(const KPManagedObjectID& jobID);

    void main() override;

    KPManagedObjectID jobID() const;
    void setJobID(const KPManagedObjectID& jobID);
    // Not retained: the dependency on the provider keeps it.
    KXJobProvider* jobProvider() const { return mJobProvider; }
    void setJobProvider(KXJobProvider* provider) { mJobProvider = provider; }

private:
    mutable std::mutex mMutex;
    KPManagedObjectID mJobID; // guarded by mMutex
    KXJobProvider* mJobProvider = nullptr;
};
