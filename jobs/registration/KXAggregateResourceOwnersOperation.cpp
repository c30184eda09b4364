/*
 * Gathers what the provider operations have found and offers it through the same provider
 * interfaces. The constructor stores weak references, so the list keeps no operation alive. main()
 * asks the operations that still exist, collects their answers in local lists and then appends
 * them to the members under the mutex, which the getters also take. Until main() has run, the
 * getters answer empty lists.
 */
#include "jobs/registration/KXAggregateResourceOwnersOperation.h"

KXAggregateResourceOwnersOperation::KXAggregateResourceOwnersOperation(const QList<KPOperationRef>& providerOperations)
{
    for (const KPOperationRef& operation : providerOperations)
        mProviderOperations.append(operation);
}

void KXAggregateResourceOwnersOperation::main()
{
    KXObjectIDList versions, resources, owners, sidecars, residuals;
    for (const std::weak_ptr<KPOperation>& weak : mProviderOperations) {
        const KPOperationRef operation = weak.lock();
        if (!operation)
            continue;
        // The interfaces are tested one after another, not as alternatives: an operation that
        // implements two of them feeds two lists.
        if (const auto* provider = dynamic_cast<const KXVersionProvider*>(operation.get()))
            versions += provider->versionIDs();
        if (const auto* provider = dynamic_cast<const KXVideoResourceProvider*>(operation.get()))
            resources += provider->videoResourceIDs();
        if (const auto* provider = dynamic_cast<const KXResourceOwnerProvider*>(operation.get()))
            owners += provider->resourceOwnerIDs();
        if (const auto* provider = dynamic_cast<const KXSidecarVersionProvider*>(operation.get()))
            sidecars += provider->sidecarVersionIDs();
        if (const auto* provider = dynamic_cast<const KXResidualVersionProvider*>(operation.get()))
            residuals += provider->residualVersionIDs();
    }
    // The lock is taken after the last provider has answered, so no provider's code runs while it
    // is held.
    std::lock_guard lock(mIDsMutex);
    mVersionIDs += versions;
    mVideoResourceIDs += resources;
    mResourceOwnerIDs += owners;
    mSidecarVersionIDs += sidecars;
    mResidualVersionIDs += residuals;
}

KXObjectIDList KXAggregateResourceOwnersOperation::versionIDs() const
{
    std::lock_guard lock(mIDsMutex);
    return mVersionIDs;
}

KXObjectIDList KXAggregateResourceOwnersOperation::videoResourceIDs() const
{
    std::lock_guard lock(mIDsMutex);
    return mVideoResourceIDs;
}

KXObjectIDList KXAggregateResourceOwnersOperation::resourceOwnerIDs() const
{
    std::lock_guard lock(mIDsMutex);
    return mResourceOwnerIDs;
}

KXObjectIDList KXAggregateResourceOwnersOperation::sidecarVersionIDs() const
{
    std::lock_guard lock(mIDsMutex);
    return mSidecarVersionIDs;
}

KXObjectIDList KXAggregateResourceOwnersOperation::residualVersionIDs() const
{
    std::lock_guard lock(mIDsMutex);
    return mResidualVersionIDs;
}
