#pragma once

#include <QString>
#include <optional>

class KXTimecodeRange;
class KXVideoClip;
class KXVideoResource;

// The texts an ALE file shows of clips and media files, also reachable as keys of the model
// ("aleExportRatingString", "aleExportSceneShotString", "aleExportShotTakeString",
// "aleExportSceneShotTakeString", "aleExportShootingDateString" of clips, "aleExportFilename"
// of media files). A part counts as missing ("?") only when the attribute is absent.
namespace KXALEExport {

// "circled" for a flagged clip, else "-".
QString aleExportRatingString(const KXVideoClip& clip);
QString aleExportSceneShotString(const KXVideoClip& clip);
QString aleExportShotTakeString(const KXVideoClip& clip);
QString aleExportSceneShotTakeString(const KXVideoClip& clip);
// The shooting date as "yyyyMMdd" in the local time zone; nothing without one.
std::optional<QString> aleExportShootingDateString(const KXVideoClip& clip);
// The range's length as a timecode with colons: the timecode of its frame count (48 frames at
// 24 fps: "00:00:02:00"), where the model's durationTC counts one frame less. Key
// "aleExportDurationTCColons" of timecode ranges.
QString aleExportDurationTCColons(const KXTimecodeRange& range);
// The last path component of the relative path.
QString aleExportFilename(const KXVideoResource& resource);

// Registers the keys; repeated calls do nothing more.
void install();

} // namespace KXALEExport
