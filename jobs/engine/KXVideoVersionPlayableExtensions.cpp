/*
 * Reads from one clip version its header code, the playback kind that follows from the code and
 * the snapshot for the rendering layer; playingCateogory rests on headerType, so a version without
 * a header code counts as code 0.
 */
#include "jobs/engine/KXVideoVersionPlayableExtensions.h"

#include "jobs/common/internal/KXJobsLog.h"
#include "logging/KULogger.h"
#include "model/KXMetadata.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPFormat.h"

namespace KXVideoVersionPlayableExtensions {

qint64 headerType(const KXVideoVersion& version)
{
    const KXVideoClipRef clip = version.videoClip();
    const KXMetadataRef metadata = clip ? clip->headerMetadata() : nullptr;
    return metadata ? metadata->headerType().value_or(0) : 0;
}

qint64 playingCateogory(const KXVideoVersion& version)
{
    const qint64 type = headerType(version);
    switch (type) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 7:
        return 0;
    case 4:
    case 5:
    case 6:
    case 8:
        return 1;
    default:
        break;
    }
    // Header codes also come from the camera-import plug-ins: a new one must not stop playback,
    // thumbnails or renders.
    const qint64 category = version.isSequence() ? 0 : 1;
    // Logged on each call, not once per version. A version with code 9 that is no sequence ends up
    // here and returns 1.
    KU_LOG_FUNCTION(0, "error", KXJobsModuleName,
                    kpFormat(QStringLiteral("Unknown header type %qi of version %@, played as category %qi"), type,
                             version.uid(), category));
    return category;
}

KXVideoVersionFlattenedPlayableRef flattenedPlayable(const KXVideoVersionRef& version)
{
    // No version gives no playable, so the constructor that copies the values is not reached with
    // null.
    if (!version)
        return nullptr;
    return std::make_shared<KXVideoVersionFlattenedPlayable>(version);
}

} // namespace KXVideoVersionPlayableExtensions
