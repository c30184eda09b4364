/*
 * Turns scanned media into model objects of the given context. A movie and a sequence are first
 * flattened into the same plain source record, and one shared routine then inserts the clip with
 * its info records, file resources, metadata and timecode range, so both kinds of clip come out
 * alike. A sidecar file takes a shorter path of its own. The objects are linked through their
 * owners and returned to the caller; no save is requested here.
 */
#include "jobs/registration/KXManagedObjectContextClips.h"

#include "datastore/KDManagedObjectContext.h"
#include "inputdevice/KIDMovieClip.h"
#include "mediafiles/XBFile.h"
#include "mediafiles/XBMovieClip.h"
#include "mediafiles/XBSequenceClip.h"
#include "mediafiles/XBSidecarHeaderInfo.h"
#include "model/KXCameraInfo.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMetadata.h"
#include "model/KXProcessingInfo.h"
#include "model/KXProductionInfo.h"
#include "model/KXSidecar.h"
#include "model/KXTimecodeRange.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXWorkflowInfo.h"
#include "platform/core/KPPathString.h"

namespace {
// The entity name must belong to T: for another class the cast answers null, and the code below
// uses the results without testing them. The context must not be null either.
template <typename T> std::shared_ptr<T> kxClipsInsert(KDManagedObjectContext* context, const QString& entity)
{
    return std::dynamic_pointer_cast<T>(context->insertNewObjectForEntityForName(entity));
}

// What the two kinds of clip have in common. The defaults describe a single file without spans,
// header or known length.
struct KXClipSource
{
    QString identifier;
    QString resourcePath;
    // The further files of a recording spanned over several (C300 stream files, R3D spans).
    QStringList spanPaths;
    bool isSequence = false;
    // Counted in frames, as the fallback timecode range below relies on.
    qint64 duration = 0;
    QString name;
    QString importPluginIdentifier;
    std::shared_ptr<XBHeaderInfo> headerInfo;
};

// The records and the file of a new clip, as both clip inserts make them.
KXVideoClipRef kxClipsInsertClip(KDManagedObjectContext* context, const KXClipSource& source)
{
    auto clip = kxClipsInsert<KXVideoClip>(context, QStringLiteral("VideoClip"));
    clip->setIdentifier(source.identifier);
    clip->setDuration(source.duration);
    clip->setName(source.name);
    if (!source.importPluginIdentifier.isEmpty())
        clip->setImportPluginIdentifier(source.importPluginIdentifier);
    clip->setUserInfo(kxClipsInsert<KXUserInfo>(context, QStringLiteral("UserInfo")));
    clip->setWorkflowInfo(kxClipsInsert<KXWorkflowInfo>(context, QStringLiteral("WorkflowInfo")));
    // Header information is optional: without it the clip gets no metadata record, but still all
    // the other info records.
    if (source.headerInfo)
        XMManagedObjectContext::insertNewMetadataWithHeaderInfo(context, *source.headerInfo)->setOwner(clip);
    clip->setCameraInfo(kxClipsInsert<KXCameraInfo>(context, QStringLiteral("CameraInfo")));
    clip->setProductionInfo(kxClipsInsert<KXProductionInfo>(context, QStringLiteral("ProductionInfo")));
    clip->setProcessingInfo(kxClipsInsert<KXProcessingInfo>(context, QStringLiteral("ProcessingInfo")));
    const KXVideoResourceRef resource =
        XMManagedObjectContext::insertNewResourceWithPath(context, source.resourcePath, source.isSequence);
    // The file's creation date is only a starting value. The header transfer comes after it, so
    // whatever that sets on the clip replaces what was set here.
    if (resource && resource->fileCreationDate().isValid())
        clip->setShootingDate(resource->fileCreationDate());
    if (source.headerInfo)
        clip->transferInformationFromHeaderInfo(*source.headerInfo);
    auto range = kxClipsInsert<KXTimecodeRange>(context, QStringLiteral("TimecodeRange"));
    if (source.headerInfo)
        range->transferTimecodeFromHeaderInfo(*source.headerInfo);
    // A file without a timecode of its own counts from 00:00:00:00 over its frames: the range's
    // length is the clip's (a range of -1 to -1 would read as one frame before the start).
    if (range->startFrame().value_or(-1) < 0 && source.duration > 0) {
        // The end frame is inclusive, hence the minus one: a duration of 250 gives frames 0 to
        // 249. A duration of zero never gets here, as its range would end at -1, before its start.
        range->setStartFrame(0);
        range->setEndFrameInclusive(qint64(source.duration) - 1);
    }
    clip->setTimecodeRange(range);
    // If no resource could be made, the clip is still returned, without a main file and without a
    // shooting date taken from one.
    if (resource)
        resource->setOwner(clip);
    // Every span is a file of the clip: it is copied, verified and counted with it.
    for (const QString& span : source.spanPaths)
        if (const KXVideoResourceRef spanResource = XMManagedObjectContext::insertNewResourceWithPath(context, span, false))
            spanResource->setOwner(clip);
    return clip;
}
} // namespace

namespace KorvaneJobs {

KXVideoClipRef insertNewVideoClipWithMovie(KDManagedObjectContext* context, const XBMovieClip& movie)
{
    KXClipSource source;
    source.identifier = movie.shortMovieIdentifier();
    source.resourcePath = movie.identifier();
    // Only this class of movie reports spans; for others the list stays empty. The main file is
    // filtered out under both its identifier and its path, because it already gets a resource of
    // its own and would otherwise be attached to the clip twice.
    if (const auto* spanned = dynamic_cast<const KIDMovieClip*>(&movie))
        for (const QString& span : spanned->spanPaths())
            if (span != source.resourcePath && span != movie.path())
                source.spanPaths.append(span);
    source.duration = movie.duration();
    source.name = movie.clipNameFromFilename();
    source.importPluginIdentifier = movie.importPluginIdentifier();
    source.headerInfo = movie.headerInfo();
    return kxClipsInsertClip(context, source);
}

KXVideoClipRef insertNewVideoClipWithSequence(KDManagedObjectContext* context, const XBSequenceClip& sequence)
{
    KXClipSource source;
    source.identifier = sequence.shortIdentifier();
    source.resourcePath = sequence.identifier();
    // Passed on to the insert of the main resource; the span files of a movie are always inserted
    // as single files.
    source.isSequence = true;
    source.duration = sequence.duration();
    source.name = sequence.clipNameFromFilename();
    source.importPluginIdentifier = sequence.importPluginIdentifier();
    source.headerInfo = sequence.headerInfo();
    return kxClipsInsertClip(context, source);
}

KXSidecarRef insertNewSidecarWithSidecarFile(KDManagedObjectContext* context, const XBSidecarFile& file)
{
    auto sidecar = kxClipsInsert<KXSidecar>(context, QStringLiteral("Sidecar"));
    sidecar->setName(kpLastPathComponent(file.path()));
    const std::shared_ptr<XBHeaderInfo> header = file.headerInfo();
    // The raw pointer is valid only while the shared header above is held. It is null for a
    // missing header or one of another class, and both flags below then become false.
    const auto* sidecarHeader = dynamic_cast<const XBSidecarHeaderInfo*>(header.get());
    sidecar->setCompanionSidecar(sidecarHeader && sidecarHeader->isClipCompanionSidecar());
    sidecar->setReferenceMultipleClips(sidecarHeader && sidecarHeader->canReferenceMultipleClips());
    if (const KXVideoResourceRef resource = XMManagedObjectContext::insertNewResourceWithPath(context, file.path(), false))
        resource->setOwner(sidecar);
    // Any header yields metadata, not just the sidecar class tested above.
    if (header)
        XMManagedObjectContext::insertNewMetadataWithHeaderInfo(context, *header)->setOwner(sidecar);
    sidecar->setUserInfo(kxClipsInsert<KXUserInfo>(context, QStringLiteral("UserInfo")));
    // A sidecar starts with one version, whereas the clip inserts above add none to their clip.
    sidecar->addVersionsObject(kxClipsInsert<KXVersion>(context, QStringLiteral("Version")));
    return sidecar;
}

} // namespace KorvaneJobs
