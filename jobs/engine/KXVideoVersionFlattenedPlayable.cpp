/*
 * Copies the values of a video version, its clip and the clip's primary online resource into plain
 * fields. The constructor does all of it in one pass and keeps the version's object ID but not the
 * version, so later changes to the model do not show in the copied values. Each of the three
 * sources is tested for null before its fields are read.
 */
#include "jobs/engine/KXVideoVersionFlattenedPlayable.h"

#include "jobs/engine/KXVideoVersionPlayableExtensions.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"

KXVideoVersionFlattenedPlayable::KXVideoVersionFlattenedPlayable(const KXVideoVersionRef& version)
{
    if (!version)
        return;
    // Copying first obtains the permanent identifier (URIIdentifier), so the playable never
    // keeps a temporary one that no other context could look up.
    copyValuesFromVideoVersion(version);
    mObjectID = version->objectID();
}

void KXVideoVersionFlattenedPlayable::copyValuesFromVideoVersion(const KXVideoVersionRef& version)
{
    const KXVideoClipRef clip = version->videoClip();
    // The resource is reached through the clip, so without a clip the clip and resource blocks
    // below are skipped, while the version's own values are still copied.
    const KXVideoResourceRef resource = clip ? clip->primaryOnlineResource() : nullptr;
    if (clip) {
        info.scene = clip->scene();
        info.take = clip->take();
        info.camera = clip->camera();
        info.reelName = clip->reelName();
        // A version's rating, comment, label and flag are its clip's.
        info.rating = clip->rating();
    }
    info.caption = version->caption();
    if (clip) {
        info.comment = clip->comment();
        info.label = clip->label();
        info.flag = clip->flag();
        name = clip->name();
    }
    URIIdentifier = version->URIIdentifier();
    playingCateogory = KXVideoVersionPlayableExtensions::playingCateogory(*version);
    headerType = KXVideoVersionPlayableExtensions::headerType(*version);
    if (clip) {
        rawPixelWidth = clip->rawPixelWidth();
        rawPixelHeight = clip->rawPixelHeight();
        rawCropOriginX = clip->rawCropOriginX();
        rawCropOriginY = clip->rawCropOriginY();
        keyFrameInterval = clip->keyFrameInterval();
        fileFormat = clip->fileType();
        codec = clip->codec();
        importPluginIdentifier = clip->importPluginIdentifier();
        fps = clip->fps();
        pixelWidth = clip->pixelWidth();
        pixelHeight = clip->pixelHeight();
        // The clip's duration is taken as a number of frames for the whole clip, not for the span
        // from in point to out point.
        frameCount = clip->duration();
        clipStartFrame = clip->clipStartFrame();
    }
    // The out point belongs to the span: in 10 and out 19 cover 19 - 10 + 1 = 10 frames.
    inPoint = version->inPoint();
    outPointInclusive = version->outPointInclusive();
    movieFilePath = version->filePathForMovie();
    if (resource) {
        numberOfDigits = resource->numberOfDigits();
        startFrame = resource->startFrame();
        endFrameInclusive = resource->endFrameInclusive();
        prefix = resource->absolutePrefix();
        postfix = resource->postfix();
    }
}
