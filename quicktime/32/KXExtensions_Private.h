#pragma once

#include <QString>
#include <memory>
#include <optional>

class KPTrack;
class KQTimecodeRecord;

// QTTrack(KXExtensions_Private)
namespace KXExtensions_Private {
// Frame numbers of the timecode at media time 0 and at the current time; -1 on failure.
qint32 startTimecodeFrameNumber(const std::shared_ptr<KPTrack>& track);
qint32 currentTimecodeFrameNumber(const std::shared_ptr<KPTrack>& track);
// "HH:MM:SS:FF" (";" with drop frame); none on failure.
std::optional<QString> startQtTimecodeString(const std::shared_ptr<KPTrack>& track);
std::optional<QString> currentQtTimecodeString(const std::shared_ptr<KPTrack>& track);
// The timecode at media time 0 as a record; none when unreadable, and (logged) when the file
// holds a negative value its flags forbid.
std::shared_ptr<KQTimecodeRecord> timecodeRecord(const std::shared_ptr<KPTrack>& track);
std::optional<QString> timecodeStartString(const std::shared_ptr<KPTrack>& track);
// The 'name' text of the current source reference; none without one.
std::optional<QString> reelName(const std::shared_ptr<KPTrack>& track);
} // namespace KXExtensions_Private
