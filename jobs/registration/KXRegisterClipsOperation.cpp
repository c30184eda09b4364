/*
 * Turns scanned clip items into clips, versions and sidecars in the target bin, then publishes
 * their identifiers in four lists. main handles each item in its own item scope, so one clip that
 * cannot be registered is taken out without touching the others. Sidecars are shared across items
 * through a map keyed by path. The lists are filled only when the context scope ends, because the
 * objects need permanent identifiers first; until then the getters return empty lists.
 */
#include "jobs/registration/KXRegisterClipsOperation.h"

#include "datastore/KDManagedObjectContext.h"
#include "inputdevice/KIDImportItems.h"
#include "jobs/registration/KXManagedObjectContextClips.h"
#include "mediafiles/XBFile.h"
#include "mediafiles/XBMovieClip.h"
#include "mediafiles/XBSequenceClip.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXSidecar.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPFormat.h"

#include <QHash>

KXRegisterClipsOperation::KXRegisterClipsOperation(const QList<KIDClipImportItemRef>& importItems, const KPManagedObjectID& mediaBinID,
                                                   const QString& relativeScanPath)
    : KXRegisterResourceOwnerOperation(itemObjects(importItems), mediaBinID, relativeScanPath)
{
}

KXRegisterClipsOperation::KXRegisterClipsOperation(const QList<KIDClipImportItemRef>& importItems, const KPOperationRef& folderProvider,
                                                   const QString& relativeScanPath)
    : KXRegisterResourceOwnerOperation(itemObjects(importItems), folderProvider, relativeScanPath)
{
}

KXObjectIDList KXRegisterClipsOperation::videoVersionIDs() const
{
    std::lock_guard lock(mIDsMutex);
    return mVideoVersionIDs;
}

KXObjectIDList KXRegisterClipsOperation::sidecarVersionIDs() const
{
    std::lock_guard lock(mIDsMutex);
    return mSidecarVersionIDs;
}

// Both lists are read under one lock, so they come from the same registration; calling the two
// getters in turn would not ensure that.
KXObjectIDList KXRegisterClipsOperation::versionIDs() const
{
    std::lock_guard lock(mIDsMutex);
    return mVideoVersionIDs + mSidecarVersionIDs;
}

KXObjectIDList KXRegisterClipsOperation::resourceOwnerIDs() const
{
    std::lock_guard lock(mIDsMutex);
    return mResourceOwnerIDs;
}

KXObjectIDList KXRegisterClipsOperation::videoResourceIDs() const
{
    std::lock_guard lock(mIDsMutex);
    return mVideoResourceIDs;
}

void KXRegisterClipsOperation::main()
{
    // startRegistration yields the bin that receives the versions; without one nothing is
    // inserted.
    ContextScope scope(*this);
    const KXMediaBinInfoRef bin = startRegistration(scope);
    if (!bin)
        return;
    KDManagedObjectContext* context = scope.context();
    const QString scanPath = relativeScanPath();
    const QList<KPObjectRef> items = importItems();
    const qsizetype count = items.size();
    // Lives across the whole loop, so a sidecar file named by several clips is inserted once.
    QHash<QString, KXSidecarRef> sidecarsByPath;
    QList<KXVideoClipRef> clips;
    clips.reserve(count);

    for (qsizetype i = 0; i < count; ++i) {
        const auto item = std::dynamic_pointer_cast<KIDClipImportItem>(items.at(i));
        const std::shared_ptr<XBClip> file = item ? item->clip() : nullptr;
        const auto* sequence = dynamic_cast<const XBSequenceClip*>(file.get());
        // An item that is neither a sequence nor a movie, or that has no clip, is passed over
        // without a step or an error entry.
        const auto* movie = sequence ? nullptr : dynamic_cast<const XBMovieClip*>(file.get());
        if (!sequence && !movie)
            continue;
        ItemScope scopeOfItem(context);
        const KXVideoClipRef clip = sequence ? KorvaneJobs::insertNewVideoClipWithSequence(context, *sequence)
                                             : KorvaneJobs::insertNewVideoClipWithMovie(context, *movie);
        // A clip without a resource has no file, so it gets no version and is treated as failed
        // below.
        const KXVersionRef version = clip && !clip->videoResources().isEmpty()
                                         ? XMManagedObjectContext::insertNewVersionWithResourceOwner(context, clip, bin)
                                         : nullptr;
        if (!version) {
            // Its file vanished between the scan and now (or the store refused the clip).
            scopeOfItem.discard();
            logError(kpFormat("Could not register clip %@: its file is missing", file->identifier()));
            // The continue below bypasses the check at the end of the loop, so cancelling is
            // tested here too.
            if (isCancelled())
                break;
            continue;
        }
        for (const std::shared_ptr<XBSidecarFile>& sidecarFile : item->sidecarFiles()) {
            if (!sidecarFile)
                continue;
            // Sidecars are handled only after the clip has its version. A discarded clip therefore
            // never takes along a sidecar that the map would still hand to later clips.
            KXSidecarRef sidecar = sidecarsByPath.value(sidecarFile->path());
            if (!sidecar) {
                sidecar = KorvaneJobs::insertNewSidecarWithSidecarFile(context, *sidecarFile);
                if (!sidecar)
                    continue;
                sidecarsByPath.insert(sidecarFile->path(), sidecar);
                // A new sidecar's version is in no bin yet. This is done once, when the sidecar is
                // inserted, not for each clip that shares it.
                for (const KXVersionRef& sidecarVersion : sidecar->versions())
                    sidecarVersion->setMediaBin(bin);
            }
            sidecar->addVideoClipsObject(clip);
            for (const KXVideoResourceRef& resource : sidecar->videoResources())
                resource->setRelativeScanPath(scanPath);
        }
        for (const KXVideoResourceRef& resource : clip->videoResources())
            resource->setRelativeScanPath(scanPath);
        clips.append(clip);
        if (const KIDImportOptionsCommandRef command = item->importOptionsCommand())
            command->stampVideoVersion(std::dynamic_pointer_cast<KXVideoVersion>(version));
        scopeOfItem.keep();
        // Steps carry the position in the item list, so skipped items leave gaps: with five items
        // and the third one left out, the steps are 0, 1, 3 and 4 of 5.
        postStep(i, count);
        // Tested after the item is kept, so cancelling does not lose the clip just registered.
        if (isCancelled())
            break;
    }

    // A created context's save gives the registered objects their identifiers; a handed-in one
    // is saved by its owner, so they are obtained here.
    if (!isCreatedContext()) {
        QList<KPManagedObjectRef> registered;
        for (const KXVideoClipRef& clip : clips)
            appendOwnedObjects(registered, clip);
        for (auto it = sidecarsByPath.cbegin(); it != sidecarsByPath.cend(); ++it)
            appendOwnedObjects(registered, it.value());
        obtainPermanentIDs(context, registered);
    }
    postFinishedIfCreatedContext();
    scope.end([&] {
        KXObjectIDList videoVersions;
        // A sidecar shared by clips is reached once per clip, so these lists drop repeats. Clips A
        // and B that share sidecar S give the owners A, S, B. Each clip occurs once in the loop,
        // so the video versions need no such list.
        KXUniqueObjectIDList owners, resources, sidecarVersions;
        for (const KXVideoClipRef& clip : clips) {
            owners.append(requiredPermanentObjectID(clip));
            videoVersions.append(requiredPermanentObjectIDOfAny(managedObjects(clip->videoVersions())));
            resources.append(requiredPermanentObjectIDOfAny(managedObjects(clip->resources())));
            for (const KXSidecarRef& sidecar : clip->sidecars()) {
                resources.append(requiredPermanentObjectIDOfAny(managedObjects(sidecar->resources())));
                owners.append(requiredPermanentObjectID(sidecar));
                sidecarVersions.append(requiredPermanentObjectIDOfAny(managedObjects(sidecar->versions())));
            }
        }
        // The lock is taken once the lists are complete, and all four change under it together.
        std::lock_guard lock(mIDsMutex);
        mVideoVersionIDs = videoVersions;
        mResourceOwnerIDs = owners.list();
        mVideoResourceIDs = resources.list();
        mSidecarVersionIDs = sidecarVersions.list();
    });
}
