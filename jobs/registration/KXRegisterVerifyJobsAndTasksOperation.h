#pragma once

#include "jobs/registration/KXRegisterJobsAndTasksOperation.h"
#include "jobs/registration/KXRegistrationProviders.h"

#include <mutex>
#include <optional>

// Registers the verification of resources against their hashes: a verify job, scheduled, named
// after its source folder (the given one, or the folder of the provider's media bin, which then
// becomes the job's source folder), with one verify task per resource. Without a project info ID
// the job is registered without a project (the error entry stays). Providers are held weakly;
// own values win over them.
class KXRegisterVerifyJobsAndTasksOperation : public KXRegisterJobsAndTasksOperation
{
    KP_OBJECT(KXRegisterVerifyJobsAndTasksOperation)
public:
    KXRegisterVerifyJobsAndTasksOperation(const std::optional<KXObjectIDList>& verifyingResourceIDs,
                                          const KPManagedObjectID& projectInfoID, const KPManagedObjectID& sourceFolderID);
    KXRegisterVerifyJobsAndTasksOperation(const KPOperationRef& videoResourceProvider, const KPManagedObjectID& projectInfoID,
                                          const KPOperationRef& sourceFolderProvider);

    std::optional<KXObjectIDList> verifyingResourceIDs() const;
    KPManagedObjectID sourceFolderID() const;

    // Before the operation is queued; asked only for what the own values leave missing.
    void setVideoResourceProvider(const KPOperationRef& provider) { mVideoResourceProvider = KXProviderLink<KXVideoResourceProvider>(provider); }
    void setSourceFolderProvider(const KPOperationRef& provider) { mSourceFolderProvider = KXProviderLink<KXMediaBinProvider>(provider); }

    // Fails (after its error entry) when it registers no job.
    void main() override;

private:
    mutable std::mutex mMutex;
    std::optional<KXObjectIDList> mVerifyingResourceIDs; // guarded by mMutex
    KPManagedObjectID mSourceFolderID;                   // guarded by mMutex
    KXProviderLink<KXVideoResourceProvider> mVideoResourceProvider;
    KXProviderLink<KXMediaBinProvider> mSourceFolderProvider;
};
