#pragma once

#include "jobs/registration/KXRegistrationProviders.h"
#include "utilities/operations/KUOperation.h"

#include <mutex>

// Joins the identifiers of several provider operations, in their order, into one list per kind
// (no duplicates removed), so that one consumer takes all clips, sidecars and residual files of
// an ingest from one provider. Touches no library object; never fails. The caller makes each
// provider a dependency as well.
class KXAggregateResourceOwnersOperation : public KUOperation,
                                           public KXSidecarVersionProvider,
                                           public KXResidualVersionProvider,
                                           public KXResourceOwnerProvider,
                                           public KXVideoResourceProvider
{
    KP_OBJECT(KXAggregateResourceOwnersOperation)
public:
    explicit KXAggregateResourceOwnersOperation(const QList<KPOperationRef>& providerOperations);

    void main() override;

    // Each answer is a copy taken at the time of the call.
    KXObjectIDList versionIDs() const override;
    KXObjectIDList videoResourceIDs() const override;
    KXObjectIDList resourceOwnerIDs() const override;
    KXObjectIDList sidecarVersionIDs() const override;
    KXObjectIDList residualVersionIDs() const override;

private:
    QList<std::weak_ptr<KPOperation>> mProviderOperations;
    mutable std::mutex mIDsMutex;
    KXObjectIDList mVersionIDs;         // guarded by mIDsMutex
    KXObjectIDList mVideoResourceIDs;   // guarded by mIDsMutex
    KXObjectIDList mResourceOwnerIDs;   // guarded by mIDsMutex
    KXObjectIDList mSidecarVersionIDs;  // guarded by mIDsMutex
    KXObjectIDList mResidualVersionIDs; // guarded by mIDsMutex
};
