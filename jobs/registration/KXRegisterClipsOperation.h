#pragma once

#include "jobs/registration/KXRegisterResourceOwnerOperation.h"

class KIDClipImportItem;

// Turns clip import items into library clips: per item a clip with its file resource (movie or
// image sequence), its version in the target folder and the item's sidecars (one per sidecar
// path, shared between clips), the scan path on every new resource, the import options stamped
// on the version and a step notification. A clip whose file vanished since the scan is left
// out with an error entry; the others register. Cancelling ends after the current item and
// hands on what was registered.
class KXRegisterClipsOperation : public KXRegisterResourceOwnerOperation,
                                 public KXVideoVersionProvider,
                                 public KXSidecarVersionProvider,
                                 public KXResourceOwnerProvider,
                                 public KXVideoResourceProvider
{
    KP_OBJECT(KXRegisterClipsOperation)
public:
    KXRegisterClipsOperation(const QList<std::shared_ptr<KIDClipImportItem>>& importItems, const KPManagedObjectID& mediaBinID,
                             const QString& relativeScanPath);
    KXRegisterClipsOperation(const QList<std::shared_ptr<KIDClipImportItem>>& importItems, const KPOperationRef& folderProvider,
                             const QString& relativeScanPath);

    void main() override;

    KXObjectIDList videoVersionIDs() const override;
    KXObjectIDList sidecarVersionIDs() const override;
    // The clip versions, then the sidecar versions.
    KXObjectIDList versionIDs() const override;
    // Each clip followed by its sidecars not listed yet.
    KXObjectIDList resourceOwnerIDs() const override;
    // Each clip's resource followed by its sidecars' resources not listed yet.
    KXObjectIDList videoResourceIDs() const override;

private:
    mutable std::mutex mIDsMutex;
    KXObjectIDList mVideoVersionIDs;   // guarded by mIDsMutex
    KXObjectIDList mSidecarVersionIDs; // guarded by mIDsMutex
    KXObjectIDList mResourceOwnerIDs;  // guarded by mIDsMutex
    KXObjectIDList mVideoResourceIDs;  // guarded by mIDsMutex
};
