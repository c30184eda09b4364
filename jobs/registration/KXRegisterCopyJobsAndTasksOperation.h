#pragma once

#include "jobs/registration/KXRegisterJobsAndTasksOperation.h"

#include <QVariant>
#include <optional>

// Registers the job that copies media to the destination paths: an offload job when the
// absolute path of a scanned folder is set (the scan path wins), else a copy job from a library
// folder; its copy tasks come from the copy task factory, and the job ends scheduled. Missing
// inputs (resources, versions, copy options from their providers), no source, or a job the
// factories refuse fail the registration with the logged text, and leave nothing of the job in
// the context.
class KXRegisterCopyJobsAndTasksOperation : public KXRegisterJobsAndTasksOperation
{
    KP_OBJECT(KXRegisterCopyJobsAndTasksOperation)
public:
    KXRegisterCopyJobsAndTasksOperation(const KXObjectIDList& destinationPathIDs, const KPManagedObjectID& projectInfoID);
    KXRegisterCopyJobsAndTasksOperation(const KXObjectIDList& destinationPathIDs, const KXObjectIDList& videoResourceIDs,
                                        const KXObjectIDList& versionIDs, const KPManagedObjectID& generalCopyOptionBlobID,
                                        const KPManagedObjectID& projectInfoID);
    KXRegisterCopyJobsAndTasksOperation(const KXObjectIDList& destinationPathIDs, const KXObjectIDList& videoResourceIDs,
                                        const KXObjectIDList& versionIDs, const KPOperationRef& copyOptionBlobProvider,
                                        const KPManagedObjectID& projectInfoID);
    // Providers are held weakly: the chain keeps them as dependencies.
    KXRegisterCopyJobsAndTasksOperation(const KXObjectIDList& destinationPathIDs, const KPOperationRef& versionProvider,
                                        const KPOperationRef& videoResourceProvider, const KPOperationRef& copyOptionBlobProvider,
                                        const KPManagedObjectID& projectInfoID);

    void main() override;

    KXObjectIDList destinationPathObjectIDs() const;
    std::optional<KXObjectIDList> videoResourceIDs() const;
    std::optional<KXObjectIDList> versionIDs() const;
    KPManagedObjectID generalCopyOptionBlobID() const;
    QString absoluteScanPath() const;
    void setAbsoluteScanPath(const QString& path);
    // Reaches offload jobs only.
    QVariant fileIgnorePredicate() const;
    void setFileIgnorePredicate(const QVariant& predicate);
    KPManagedObjectID sourceFolderID() const;
    void setSourceFolderID(const KPManagedObjectID& id);
    // The folder whose name becomes the copy tasks' destination folder name.
    KPManagedObjectID destinationFolderID() const;
    void setDestinationFolderID(const KPManagedObjectID& id);

    void setCopyOptionsBlobProvider(const KPOperationRef& provider) { mCopyOptionsBlobProvider = provider; }
    void setVideoVersionProvider(const KPOperationRef& provider) { mVideoVersionProvider = provider; }
    void setVideoResourceProvider(const KPOperationRef& provider) { mVideoResourceProvider = provider; }

private:
    // The inputs after the provider rule; false after failing for the first one missing.
    bool fillInputsFromProviders();
    QString missingJobText() const;

    mutable std::mutex mInputsMutex;
    KXObjectIDList mDestinationPathIDs;              // guarded by mInputsMutex
    std::optional<KXObjectIDList> mVideoResourceIDs; // guarded by mInputsMutex
    std::optional<KXObjectIDList> mVersionIDs;       // guarded by mInputsMutex
    QString mAbsoluteScanPath;                       // guarded by mInputsMutex
    QVariant mFileIgnorePredicate;                   // guarded by mInputsMutex
    KPManagedObjectID mGeneralCopyOptionBlobID;      // guarded by mInputsMutex
    KPManagedObjectID mSourceFolderID;               // guarded by mInputsMutex
    KPManagedObjectID mDestinationFolderID;          // guarded by mInputsMutex
    KXProviderLink<KXCopyOptionBlobProvider> mCopyOptionsBlobProvider;
    KXProviderLink<KXVersionProvider> mVideoVersionProvider;
    KXProviderLink<KXVideoResourceProvider> mVideoResourceProvider;
    // The provider the resources came from, when it also names their owners (the aggregation).
    KXProviderLink<KXResourceOwnerProvider> mResourceOwnerProvider; // guarded by mInputsMutex
};
