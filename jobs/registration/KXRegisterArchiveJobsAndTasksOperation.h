#pragma once

#include "jobs/registration/KXRegisterJobsAndTasksOperation.h"
#include "jobs/registration/KXRegistrationProviders.h"
#include "jobs/registration/KXTapeSetProvider.h"

#include <mutex>
#include <optional>

// Registers the archiving of resources to LTO tape sets: an "ArchiveJob" named "archive" (the
// job engine runs archive jobs of that very class) with a changer reset, one archive task per
// resource and tape set, and a closing changer reset. The job keeps the state a new job has.
// Providers are held weakly (the chain keeps them alive); own lists win over them.
class KXRegisterArchiveJobsAndTasksOperation : public KXRegisterJobsAndTasksOperation
{
    KP_OBJECT(KXRegisterArchiveJobsAndTasksOperation)
public:
    KXRegisterArchiveJobsAndTasksOperation(const KXObjectIDList& videoResourceIDs, const KXObjectIDList& tapeSetIDs,
                                           const KPManagedObjectID& projectID);
    KXRegisterArchiveJobsAndTasksOperation(const KPOperationRef& videoResourceProvider, const KPOperationRef& tapeSetProvider,
                                           const KPManagedObjectID& projectID);

    std::optional<KXObjectIDList> videoResourceIDs() const;
    std::optional<KXObjectIDList> tapeSetIDs() const;

    // Before the operation is queued; asked only for what the own lists leave missing.
    void setVideoResourceProvider(const KPOperationRef& provider) { mVideoResourceProvider = KXProviderLink<KXVideoResourceProvider>(provider); }
    void setTapeSetProvider(const KPOperationRef& provider) { mTapeSetProvider = KXProviderLink<KXTapeSetProvider>(provider); }

    // Fails (after its error entry) when it registers no job.
    void main() override;

private:
    mutable std::mutex mMutex;
    std::optional<KXObjectIDList> mVideoResourceIDs; // guarded by mMutex
    std::optional<KXObjectIDList> mTapeSetIDs;       // guarded by mMutex
    KXProviderLink<KXVideoResourceProvider> mVideoResourceProvider;
    KXProviderLink<KXTapeSetProvider> mTapeSetProvider;
};
