#pragma once

#include "jobs/registration/KXRegisterJobsAndTasksOperation.h"
#include "jobs/registration/KXRegistrationProviders.h"

#include <mutex>

// Registers a checksum job for an ingest without copying: a checksum job for the scanned folder
// (named after its last component, or the volume's label for a volume root), scheduled, with
// one verify task per resource of the provider, which generates the resource's checksum. The
// provider is held weakly; without a project info ID the job is registered without a project
// (the error entry stays).
class KXRegisterChecksumJobsAndTasksOperation : public KXRegisterJobsAndTasksOperation
{
    KP_OBJECT(KXRegisterChecksumJobsAndTasksOperation)
public:
    KXRegisterChecksumJobsAndTasksOperation(const KPOperationRef& videoResourceProvider, const QString& absoluteScanPath,
                                            const KPManagedObjectID& projectInfoID);

    QString absoluteScanPath() const;

    // Fails (after its error entry) when it registers no job.
    void main() override;

private:
    mutable std::mutex mMutex;
    QString mAbsoluteScanPath; // guarded by mMutex
    KXProviderLink<KXVideoResourceProvider> mVideoResourceProvider;
};
