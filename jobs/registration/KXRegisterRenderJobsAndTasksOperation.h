#pragma once

#include "jobs/registration/KXRegisterJobsAndTasksOperation.h"
#include "jobs/registration/KXRegistrationProviders.h"
#include "jobs/registration/KXRenderConfigurationProvider.h"

#include <mutex>
#include <optional>

// Registers a render job: named after its source folder, holding copies of the render
// configurations, with one render task per resource and version (each with copies of its own),
// scheduled. It keeps its providers alive itself. Own values win over the providers: resources
// and versions from theirs, the configurations from the configuration provider and the source
// folder from the media bin's folder.
class KXRegisterRenderJobsAndTasksOperation : public KXRegisterJobsAndTasksOperation
{
    KP_OBJECT(KXRegisterRenderJobsAndTasksOperation)
public:
    KXRegisterRenderJobsAndTasksOperation(const std::optional<KXObjectIDList>& videoResourceIDs,
                                          const std::optional<KXObjectIDList>& renderConfigurationIDs,
                                          const KPManagedObjectID& projectInfoID, const KPManagedObjectID& sourceFolderID,
                                          const std::optional<KXObjectIDList>& videoVersionIDs);
    KXRegisterRenderJobsAndTasksOperation(const KPOperationRef& videoResourceProvider, const KPOperationRef& renderConfigurationProvider,
                                          const KPManagedObjectID& projectInfoID, const KPOperationRef& sourceFolderProvider,
                                          const KPOperationRef& videoVersionProvider);

    std::optional<KXObjectIDList> videoResourceIDs() const;
    std::optional<KXObjectIDList> renderConfigurationIDs() const;
    KPManagedObjectID sourceFolderID() const;
    std::optional<KXObjectIDList> videoVersionIDs() const;

    // Before the operation is queued; asked only for what the own values leave missing.
    void setVideoResourceProvider(const KPOperationRef& provider) { mVideoResourceProvider = provider; }
    void setVideoVersionProvider(const KPOperationRef& provider) { mVideoVersionProvider = provider; }
    void setSourceFolderProvider(const KPOperationRef& provider) { mSourceFolderProvider = provider; }
    void setRenderConfigurationProvider(const KPOperationRef& provider) { mRenderConfigurationProvider = provider; }

    // Fails (after its error entry) when it registers no job; a job whose tasks cannot be made
    // is deleted again with its configuration copies.
    void main() override;

private:
    template <typename Provider> std::shared_ptr<Provider> provider(const KPOperationRef& operation) const
    {
        auto* provided = dynamic_cast<Provider*>(operation.get());
        return provided ? std::shared_ptr<Provider>(operation, provided) : nullptr;
    }

    mutable std::mutex mMutex;
    std::optional<KXObjectIDList> mVideoResourceIDs;       // guarded by mMutex
    std::optional<KXObjectIDList> mRenderConfigurationIDs; // guarded by mMutex
    KPManagedObjectID mSourceFolderID;                     // guarded by mMutex
    std::optional<KXObjectIDList> mVideoVersionIDs;        // guarded by mMutex
    KPOperationRef mVideoVersionProvider;
    KPOperationRef mVideoResourceProvider;
    KPOperationRef mSourceFolderProvider;
    KPOperationRef mRenderConfigurationProvider;
};
