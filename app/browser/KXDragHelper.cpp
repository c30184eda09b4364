/*
 * Chooses between copying and moving dropped versions from the drag's operation mask and from
 * where the versions come, then queues the matching operation.
 */
#include "app/browser/KXDragHelper.h"

#include "jobs/engine/dispatch/KXOperationManager.h"
#include "model/KXFolder.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/ui/KPDragOperation.h"
#include "shared/media/KXMediaBinOperations.h"

bool KXDragHelper::versionsComeFromCameraRoll(const QList<KXVersionRef>& versions)
{
    // One match decides for the whole list; a version without a bin, or a bin without a folder,
    // counts as no match.
    for (const KXVersionRef& version : versions) {
        const KXMediaBinInfoRef bin = version ? version->mediaBin() : nullptr;
        const KXFolderRef folder = bin ? bin->folder() : nullptr;
        if (folder && (folder->isCameraRollFolder() || folder->isCameraRollRootFolder()))
            return true;
    }
    return false;
}

bool KXDragHelper::dragVideoVersions(const QList<KXVideoVersionRef>& versions, unsigned dragOperation,
                                     const KXMediaBinInfoRef& mediaBin)
{
    if (versions.isEmpty() || !mediaBin)
        return false;
    KXObjectIDList versionIDs;
    QList<KXVersionRef> plain;
    // Entries must not be null here, as each is dereferenced.
    for (const KXVideoVersionRef& version : versions) {
        versionIDs.append(version->objectID());
        plain.append(version);
    }
    const KPManagedObjectID binID = mediaBin->objectID();
    const bool fromCameraRoll = versionsComeFromCameraRoll(plain);
    KPOperationRef operation;
    // Copy alone copies from any source, while the full mask copies only when a camera roll is
    // involved. For other versions the full mask falls through to the move below. Camera roll
    // versions offered copy plus some, but not all, other operations queue nothing.
    if (dragOperation == KPDragOperationCopy || (dragOperation == KPDragOperationEvery && fromCameraRoll))
        operation = std::make_shared<KXCopyVersionsToMediaBinOperation>(versionIDs, binID);
    else if ((dragOperation & KPDragOperationCopy) && !fromCameraRoll)
        operation = std::make_shared<KXMoveVideoVersionsToMediaBinOperation>(versionIDs, binID);
    if (!operation)
        return false;
    // The result true means queued, not finished.
    KXOperationManager::sharedManager().mainOperationQueue().addOperation(operation);
    return true;
}
