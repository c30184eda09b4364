#pragma once

#include <QString>
#include <QVariantMap>

class KXResourceOwner;
class KXVersion;
class KXVideoClip;

// KXVideoClip(KXAttributesExtension): the per-clip values of the reports; also keys of the clip
// ("durationInSeconds" and "durationHumanReadable" changing with "duration" and "fps",
// "cuePointsReportSummary" with "cuePoints").
namespace KXVideoClipAttributes {
// Frames divided by the frame rate (24 when it is 0), in single precision.
double durationInSeconds(const KXVideoClip& clip);
QString durationHumanReadable(const KXVideoClip& clip);
// One line per cue point (creation date, then uid): "position | type | duration" and " | name"
// when it has one.
QString cuePointsReportSummary(const KXVideoClip& clip);
} // namespace KXVideoClipAttributes

// KXResourceOwner(KXAttributesExtension): the file lists and sizes of an owner; also keys.
namespace KXResourceOwnerAttributes {
// The absolute paths of the video resources (all, playable, missing; creation date, then uid),
// one a line, no break after the last.
QString resourcesReportSummary(const KXResourceOwner& owner);
QString playableResourcesReportSummary(const KXResourceOwner& owner);
QString missingResourcesReportSummary(const KXResourceOwner& owner);
QString fileSizeHumanReadable(const KXResourceOwner& owner);
double fileSizeInMB(const KXResourceOwner& owner);
// {"fileResource": one entry per video resource (exactly that class): "absolutePath",
// "volumeLabel", "diskUUID" in this order, a missing value ending its entry}.
QVariantMap fileResourceInfos(const KXResourceOwner& owner);
// The play-status image (named by "playStatusIconName", which the application answers; an image
// resource of the program) tinted dark grey and written within 16 × 16 under its name; null
// without a name, empty without an image.
QString playStatusIconPath(const KXResourceOwner& owner);
} // namespace KXResourceOwnerAttributes

// KXVersion(KXAttributesExtension).
namespace KXVersionAttributes {
// The name of the version's bin folder; null without one.
QString mediaBinName(const KXVersion& version);
// Outside a run null; else the poster ("posterWithoutCachingResult", read by key) written as
// "clip_thumb_<uid>" within 128 × 128, empty without poster.
QString thumbURL(const KXVersion& version);
} // namespace KXVersionAttributes
