#pragma once

#include "jobs/registration/KXRegisterResourceOwnerOperation.h"

class KIDFileImportItem;

// Registers the files of a scan that belong to no clip: per item a residual named after the
// file with its resource, its version in the target folder, the scan path on the resource and
// a step notification (the clip registration's name and text). A file that vanished since the
// scan is left out with an error entry.
class KXRegisterResidualsOperation : public KXRegisterResourceOwnerOperation,
                                     public KXVideoResourceProvider,
                                     public KXResourceOwnerProvider,
                                     public KXResidualVersionProvider
{
    KP_OBJECT(KXRegisterResidualsOperation)
public:
    KXRegisterResidualsOperation(const QList<std::shared_ptr<KIDFileImportItem>>& importItems, const KPManagedObjectID& mediaBinID,
                                 const QString& relativeScanPath);
    KXRegisterResidualsOperation(const QList<std::shared_ptr<KIDFileImportItem>>& importItems, const KPOperationRef& folderProvider,
                                 const QString& relativeScanPath);

    void main() override;

    KXObjectIDList resourceOwnerIDs() const override;
    KXObjectIDList versionIDs() const override;
    // The same identifiers as versionIDs.
    KXObjectIDList residualVersionIDs() const override;
    // One per residual, in the order of resourceOwnerIDs.
    KXObjectIDList videoResourceIDs() const override;

private:
    mutable std::mutex mIDsMutex;
    KXObjectIDList mResourceOwnerIDs; // guarded by mIDsMutex
    KXObjectIDList mVersionIDs;       // guarded by mIDsMutex
    KXObjectIDList mFileResourceIDs;  // guarded by mIDsMutex
};
