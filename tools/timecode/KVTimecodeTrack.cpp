/*
 * Checks timecode values, writes a timecode track into a movie and reads one back for comparison.
 * The functions meet in timecodeText: checkValues takes the hours from its text, addTimecodeTrack
 * splits it into the record's fields, and verifyTimecodeTrack compares it with what the file
 * holds. addTimecodeTrack does not repeat checkValues, so callers run that first; hours above 255
 * would otherwise lose their upper bits. Edits collect in the open movie until updateMovieFile
 * saves them.
 */
#include "tools/timecode/KVTimecodeTrack.h"

#include "platform/media/KPMovie.h"
#include "platform/media/KPTrack.h"
#include "quicktime/32/KUMovieExtensions_32bit.h"
#include "quicktime/32/KXExtensions_Private.h"
#include "quicktime/64/KUTrackAccess_64bit.h"
#include "quicktime/64/KQFrameRate.h"
#include "quicktime/64/KQTimecodeDefinition.h"
#include "quicktime/64/KQTimecodeRecord.h"
#include "tools/timecode/KVLError.h"
#include "utilities/timecode/KUCalc.h"
#include "utilities/timecode/KUTimecodeText.h"

#include <QStringList>
#include <cmath>

namespace {

bool isDropRate(double fps)
{
    // The tolerance lets rounded rates through: 23.97, 23.976 and 23.98 all lie within 0.01 of
    // 24000/1001, while 24 is about 0.024 away and does not count as a drop rate.
    for (const double rate : {24000.0 / 1001.0, 30000.0 / 1001.0, 60000.0 / 1001.0}) {
        if (std::abs(fps - rate) < 0.01)
            return true;
    }
    return false;
}

} // namespace

KPError KVTimecodeTrack::checkValues(double fps, bool drop, qint64 startFrame)
{
    // Written as a negated comparison so that NaN is refused too; fps <= 0.0 would be false for
    // it.
    if (!(fps > 0.0) || !std::isfinite(fps) || fps > 1000.0)
        return KVLError::errorWithCode(12, QStringLiteral("The frame rate must be a positive number"));
    if (drop && !isDropRate(fps))
        return KVLError::errorWithCode(12, QStringLiteral("Drop frame exists only at 23.976, 29.97 and 59.94 fps"));
    if (startFrame < 0)
        return KVLError::errorWithCode(12, QStringLiteral("The start frame must be a whole number of frames"));
    // The hours come from the same text the record is built from. At 25 fps frame 23040000 is 256
    // hours and refused, while the frame before it reads 255:59:59.24 and passes. toLongLong
    // matters because a very large start can give hours beyond int, which toInt would turn into 0.
    const QString text = timecodeText(fps, drop, startFrame);
    if (text.section(QLatin1Char(':'), 0, 0).toLongLong() > 255)
        return KVLError::errorWithCode(12, QStringLiteral("The start frame lies beyond 255 hours"));
    return KPError();
}

QString KVTimecodeTrack::timecodeText(double fps, bool drop, qint64 startFrame)
{
    KUCalc calc;
    calc.setFrameRate(float(fps), drop);
    // The calculator is asked which rate it really took. If that rounds to another whole number
    // than the requested rate, the frames are counted directly: at 48 fps frame 172800 is 3600
    // seconds, so one hour. The drop flag plays no part on that path.
    const double whole = std::round(fps);
    if (std::floor(calc.framerate() + 0.5) != whole)
        return KUTimecodeText::format(double(startFrame), whole);
    // With drop at 29.97, two labels are skipped each minute except every tenth, 108 in an hour,
    // so frame 107892 (108000 - 108) already reads one hour.
    return calc.stringFromFramecount(double(startFrame));
}

KPError KVTimecodeTrack::addTimecodeTrack(const QString& moviePath, double fps, bool drop, qint64 startFrame,
                                          const QString& reelName, bool removeExistingTracks, const QString& userData,
                                          bool twentyFourHoursMax)
{
    KPError error;
    const std::shared_ptr<KPMovie> movie = KPMovie::movieWithFile(moviePath, &error);
    if (!movie)
        return error;

    // "01:00:02.11" gives "01", "00" and "02.11", and the last splits into "02" and "11". value(2)
    // yields an empty string when there are fewer parts, so the shape can be checked after both
    // splits.
    const QStringList parts = timecodeText(fps, drop, startFrame).split(QLatin1Char(':'));
    const QStringList secondsAndFrames = parts.value(2).split(QLatin1Char('.'));
    if (parts.size() != 3 || secondsAndFrames.size() != 2)
        return KVLError::errorWithCode(10, QStringLiteral("invalid components count"));
    if (twentyFourHoursMax && parts[0].toInt() >= 24)
        return KVLError::errorWithCode(
            12, QStringLiteral("The start timecode %1 lies beyond 24 hours").arg(timecodeText(fps, drop, startFrame)));
    // The open range 23.9 to 24.0 below takes in 23.97, 23.976 and 23.98 but leaves a true 24 at
    // its own timing.
    const auto rate = std::make_shared<KQFrameRate>(float(fps), drop);
    // The pictures these tools write run at 24000/1001; the track counts at the same rate.
    if (fps > 23.9 && fps < 24.0)
        rate->setCoreMediaTiming(24000, 1001);
    const auto definition = std::make_shared<KQTimecodeDefinition>(rate, drop, twentyFourHoursMax, false);
    const KQTimecodeRecord record(definition, quint8(parts[0].toInt()), quint8(parts[1].toInt()),
                                  quint8(secondsAndFrames[0].toInt()), quint8(secondsAndFrames[1].toInt()), false);

    // The error returns from here down to the save leave the edits in memory only.
    if (!KUExtensions_32bit::makeEditable(movie))
        return KVLError::errorWithCode(13, QStringLiteral("Could not make the movie editable"));
    // Removed in memory only: the one save below writes the movie without them and with the new
    // track, so the file never holds neither or both.
    if (removeExistingTracks) {
        for (const std::shared_ptr<KPTrack>& track : KUTrackAccess_64bit::timecodeTracks(movie)) {
            if (!movie->removeTrack(track))
                return KVLError::errorWithCode(13, QStringLiteral("Could not remove an existing timecode track"));
        }
    }
    if (!KUExtensions_32bit::addTimeCodeTrackWithTimecodeRecord(movie, record, reelName, userData))
        return KVLError::errorWithCode(13, QStringLiteral("Could not add the timecode track"));
    if (!movie->updateMovieFile(&error))
        return error;
    return KPError();
}

KPError KVTimecodeTrack::verifyTimecodeTrack(const QString& moviePath, double fps, bool drop, qint64 startFrame,
                                             const QString& reelName)
{
    KPError error;
    const std::shared_ptr<KPMovie> movie = KPMovie::movieWithFile(moviePath, &error);
    if (!movie)
        return error;
    const QList<std::shared_ptr<KPTrack>> tracks = KUTrackAccess_64bit::timecodeTracks(movie);
    // A movie that kept older timecode tracks beside the new one fails here, so this check suits a
    // write with removeExistingTracks or a movie that had none.
    if (tracks.size() != 1)
        return KVLError::errorWithCode(
            14, QStringLiteral("The movie holds %1 timecode tracks after the write, not one").arg(tracks.size()));
    const QString expected = timecodeText(fps, drop, startFrame);
    // A track without a record leaves the found text empty, which differs from a timecode and is
    // reported as not readable. The comparison is on text, so the record's start string must have
    // the same dotted form as timecodeText.
    const std::shared_ptr<KQTimecodeRecord> record = KXExtensions_Private::timecodeRecord(tracks.first());
    const QString found = record ? record->timecodeStartString() : QString();
    if (found != expected)
        return KVLError::errorWithCode(14,
                                       QStringLiteral("The timecode track starts at %1, not %2")
                                           .arg(found.isEmpty() ? QStringLiteral("no readable timecode") : found, expected));
    // A track without a reel name counts as having an empty one, which matches a write made
    // without a reel.
    const QString reel = KXExtensions_Private::reelName(tracks.first()).value_or(QString());
    if (reel != reelName)
        return KVLError::errorWithCode(
            14, QStringLiteral("The timecode track names the reel \"%1\", not \"%2\"").arg(reel, reelName));
    return KPError();
}
