#pragma once

#include "platform/core/KPError.h"

#include <QString>
#include <memory>

class KRTimeline;
class KXVideoVersion;

// A DPX sequence handed to Compressor as a self-contained movie: the sequence rendered with the
// clip's sound file (cut at the picture's end) as ProRes 4444 into the destination's
// "transcode" folder, where it stays for Compressor to read. The timeline is made from the
// library on the main thread; the render runs wherever the caller waits for it.
namespace KXCompressorReferenceMovie {

// "<destination>/transcode/<clip>_<UUID>.mov", the clip's name made safe for a file name.
QString moviePathForClip(const QString& destination, const QString& clipName);
// The render timeline of the version into the movie, with the sound file when one is given;
// null when the version gives none.
std::shared_ptr<KRTimeline> timelineForVersion(const std::shared_ptr<KXVideoVersion>& version, const QString& moviePath,
                                               const QString& soundFilePath);
// Renders the timeline and waits for the end; the error of a render that failed.
KPError render(const std::shared_ptr<KRTimeline>& timeline);

} // namespace KXCompressorReferenceMovie
