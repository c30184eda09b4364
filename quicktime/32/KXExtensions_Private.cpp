/*
 * Reads the timecode of a track at its start or at the current time and returns it as a frame
 * number, a text or a record object. The frame and text readers share one pattern: check the track
 * type, fetch definition and record together with kqTimeCodeOfTrack, then let
 * KPTimeCodeMediaHandler convert the pair. The record reader instead translates the raw flags and
 * fields into a KQTimecodeDefinition and KQTimecodeRecord, on which the start string is built.
 */
#include "quicktime/32/KXExtensions_Private.h"

#include "platform/media/KPMediaTypes.h"
#include "platform/media/KPTrack.h"
#include "quicktime/64/KQLog.h"
#include "quicktime/32/KQTimecodeReading.h"
#include "quicktime/64/KQTimecodeRecord.h"
#include "quicktime/32/KUQuicktime.h"
#include "quicktime/64/KUTrackExtensions_64bit.h"

qint32 KXExtensions_Private::startTimecodeFrameNumber(const std::shared_ptr<KPTrack>& track)
{
    if (!KUExtensions_64bit::isTimecodeTrack(track)) {
        KQ_LOG_ERROR_FOR(track.get(), QStringLiteral(" startTimecodeFrameNumber only available for timecode track"));
        return -1;
    }
    KPTimeCodeDef definition;
    KPTimeCodeRecord record;
    qint32 frame = -1;
    // The conversion runs only when the read succeeded, so it doesn't see an unfilled definition
    // or record; either failure leads to the same log entry and -1.
    if (kqTimeCodeOfTrack(track, false, &definition, &record, nullptr, nullptr) != KPTimeCodeNoErr ||
        KPTimeCodeMediaHandler::timeCodeToFrameNumber(definition, record, &frame) != KPTimeCodeNoErr) {
        KQ_LOG_ERROR_FOR(track.get(), QStringLiteral(" couldn't find startTimecodeFrameNumber"));
        return -1;
    }
    return frame;
}

qint32 KXExtensions_Private::currentTimecodeFrameNumber(const std::shared_ptr<KPTrack>& track)
{
    if (!KUExtensions_64bit::isTimecodeTrack(track)) {
        KQ_LOG_ERROR_FOR(track.get(), QStringLiteral(" currentTimecodeFrameNumber only available for timecode track"));
        return -1;
    }
    KPTimeCodeDef definition;
    KPTimeCodeRecord record;
    qint32 frame = -1;
    // Passing true reads the timecode at the current time, so the result changes as the movie's
    // position moves.
    if (kqTimeCodeOfTrack(track, true, &definition, &record, nullptr, nullptr) != KPTimeCodeNoErr ||
        KPTimeCodeMediaHandler::timeCodeToFrameNumber(definition, record, &frame) != KPTimeCodeNoErr) {
        KQ_LOG_ERROR_FOR(track.get(), QStringLiteral(" couldn't find currentTimecodeFrameNumber"));
        return -1;
    }
    return frame;
}

std::optional<QString> KXExtensions_Private::startQtTimecodeString(const std::shared_ptr<KPTrack>& track)
{
    if (!KUExtensions_64bit::isTimecodeTrack(track)) {
        KQ_LOG_ERROR_FOR(track.get(), QStringLiteral(" startQtTimecodeString only available for timecode track"));
        return std::nullopt;
    }
    KPTimeCodeDef definition;
    KPTimeCodeRecord record;
    QString text;
    // The text is made straight from the file's own definition and record. It doesn't go through
    // timecodeRecord, so the frame rate table has no influence on it.
    if (kqTimeCodeOfTrack(track, false, &definition, &record, nullptr, nullptr) != KPTimeCodeNoErr ||
        KPTimeCodeMediaHandler::timeCodeToString(definition, record, &text) != KPTimeCodeNoErr) {
        KQ_LOG_ERROR_FOR(track.get(), QStringLiteral(" couldn't find startQtTimecodeString"));
        return std::nullopt;
    }
    return text;
}

std::optional<QString> KXExtensions_Private::currentQtTimecodeString(const std::shared_ptr<KPTrack>& track)
{
    if (!KUExtensions_64bit::isTimecodeTrack(track)) {
        KQ_LOG_ERROR_FOR(track.get(), QStringLiteral(" currentQtTimecodeString only available for timecode track"));
        return std::nullopt;
    }
    KPTimeCodeDef definition;
    KPTimeCodeRecord record;
    QString text;
    // Same steps as for the start string, but with the definition and record in force at the
    // current time.
    if (kqTimeCodeOfTrack(track, true, &definition, &record, nullptr, nullptr) != KPTimeCodeNoErr ||
        KPTimeCodeMediaHandler::timeCodeToString(definition, record, &text) != KPTimeCodeNoErr) {
        KQ_LOG_ERROR_FOR(track.get(), QStringLiteral(" couldn't find currentQtTimecodeString"));
        return std::nullopt;
    }
    return text;
}

std::shared_ptr<KQTimecodeRecord> KXExtensions_Private::timecodeRecord(const std::shared_ptr<KPTrack>& track)
{
    KPTimeCodeDef definition;
    KPTimeCodeRecord record;
    // A failed read gives null without a log entry, and the track type isn't checked here
    // beforehand.
    if (kqTimeCodeOfTrack(track, false, &definition, &record, nullptr, nullptr) != KPTimeCodeNoErr)
        return nullptr;
    const bool drop = definition.flags & KPTimeCodeDropFrame;
    const bool negativesAllowed = definition.flags & KPTimeCodeNegTimesOK;
    // The sign shares a byte with the minutes: 0x85 means negative with 5 minutes.
    const bool negative = record.t.minutes & 0x80;
    // What a file holds must never raise: a negative value its flags forbid is reported instead.
    if (negative && !negativesAllowed) {
        KQ_LOG_ERROR_FOR(track.get(), QStringLiteral("timecode record is negative while its flags forbid negative times"));
        return nullptr;
    }
    // 24000/1001 is 23.976 as much as 23976/1000 is.
    const bool ntsc24 = definition.fTimeScale == 24000 && definition.frameDuration == 1001;
    // The lookup goes by time scale, so 24000 with a frame duration of 1001 must be asked for as
    // 23976; 24000 with 1000 stays 24000.
    const KQFrameRateRef rate = KUQuicktime::initWithTimeScale(ntsc24 ? 23976 : definition.fTimeScale, drop);
    // The table's rate for a time scale may drop frames where the file's flags do not.
    const bool dropFrame = drop || rate->drop();
    // The definition gets the merged drop flag, so that it agrees with the rate it holds.
    auto qtDefinition = std::make_shared<KQTimecodeDefinition>(rate, dropFrame, bool(definition.flags & KPTimeCode24HourMax),
                                                               negativesAllowed);
    // The sign bit is masked off the minutes and handed over separately; left in, 5 minutes would
    // read as 133.
    return std::make_shared<KQTimecodeRecord>(qtDefinition, record.t.hours, quint8(record.t.minutes & 0x7F),
                                              record.t.seconds, record.t.frames, negative);
}

std::optional<QString> KXExtensions_Private::timecodeStartString(const std::shared_ptr<KPTrack>& track)
{
    // The reason for a missing record isn't told apart here: unreadable and forbidden negative
    // both give none.
    const std::shared_ptr<KQTimecodeRecord> record = timecodeRecord(track);
    if (!record)
        return std::nullopt;
    return record->timecodeStartString();
}

std::optional<QString> KXExtensions_Private::reelName(const std::shared_ptr<KPTrack>& track)
{
    if (KUExtensions_64bit::type(track) != KPMediaTypeTimeCode)
        return std::nullopt;
    KPUserData reference;
    // The name comes from the source reference at the current time. Failures aren't logged and no
    // placeholder is put in, so a caller can tell that there is no reel name.
    if (kqTimeCodeOfTrack(track, true, nullptr, nullptr, nullptr, &reference) != KPTimeCodeNoErr)
        return std::nullopt;
    return kqSourceName(reference);
}
