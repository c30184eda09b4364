#pragma once

#include <QString>
#include <memory>
#include <optional>

class KPTrack;
class KQFrameRate;
class KUTimecode;

// QTTrack(KUExtensions_32bit): readers of a timecode track. Failures are logged at the error
// level and give the failure value.
namespace KUExtensions_32bit {
// The 'name' text of the current source reference; "No Source Name" without one.
std::optional<QString> timecodeSourceString(const std::shared_ptr<KPTrack>& track);
// Time scale ÷ frame duration of the definition at media time 0; -1 on failure.
double timecodeFps(const std::shared_ptr<KPTrack>& track);
bool timecodeDrop(const std::shared_ptr<KPTrack>& track);
std::shared_ptr<KUTimecode> currentTimecode(const std::shared_ptr<KPTrack>& track);
std::shared_ptr<KUTimecode> startTimecode(const std::shared_ptr<KPTrack>& track);
// The track's (media's) time scale.
qint32 timeScale(const std::shared_ptr<KPTrack>& track);
std::shared_ptr<KQFrameRate> frameRate(const std::shared_ptr<KPTrack>& track);
// The text of the first 'kgtt' user-data item of a timecode track; none when absent or empty.
std::optional<QString> timecodeType(const std::shared_ptr<KPTrack>& track);
} // namespace KUExtensions_32bit
