/*
 * Reads the timecode of a 'tmcd' track and converts between frame numbers, records and text.
 * currentTimeCode maps the movie's time to media time and hands over to timeCodeAtTime, which
 * finds the sample, parses its description, reads its starting frame number and adds the frames
 * elapsed since. frameNumberToTimeCode then splits the sum into a record. The conversions are
 * static and work from the definition passed in, whose flags choose counter, drop-frame or 24-hour
 * counting. Outputs are written only once an operation has succeeded.
 */
#include "platform/media/KPTimeCode.h"

#include "platform/media/KPAtom.h"
#include "platform/media/KPMedia.h"
#include "platform/media/KPMediaTypes.h"
#include "platform/media/KPMovie.h"
#include "platform/media/KPTrack.h"

#include <cstdlib>
#include <limits>

namespace {

// Labels skipped per minute in drop-frame counting at a nominal rate; 0 where none are.
qint64 kpTimeCodeDroppedPerMinute(const KPTimeCodeDef& definition)
{
    if (!(definition.flags & KPTimeCodeDropFrame))
        return 0;
    // A drop flag at another rate, such as 25, leaves the numbering continuous; timeCodeToString
    // still prints the ';'.
    switch (definition.numFrames) {
    case 24:
    case 30:
        return 2;
    case 60:
        return 4;
    default:
        return 0;
    }
}

qint64 kpTimeCodeFramesPerDay(const KPTimeCodeDef& definition)
{
    const qint64 dropped = kpTimeCodeDroppedPerMinute(definition);
    // A day is 144 blocks of ten minutes, each with nine minutes that skip labels: at 30 with the
    // drop flag, 144 × (18000 - 18) = 2589408 frames.
    return 24 * 6 * (600 * qint64(definition.numFrames) - 9 * dropped);
}

} // namespace

std::shared_ptr<KPTimeCodeMediaHandler> KPTimeCodeMediaHandler::handlerForTrack(const std::shared_ptr<KPTrack>& track)
{
    if (!track || !track->media() || track->mediaType() != KPMediaTypeTimeCode)
        return nullptr;
    return std::make_shared<KPTimeCodeMediaHandler>(track);
}

bool KPTimeCodeMediaHandler::parseSampleDescription(const QByteArray& description, KPTimeCodeDef* definition,
                                                    KPUserData* sourceReference)
{
    KPByteReader reader(description);
    reader.skip(4);
    if (reader.u32() != kpFourCC("tmcd"))
        return false;
    // Moves from byte 8 to byte 20, where the flags begin. The fields read below end at byte 34,
    // the offset at which the search for atoms starts.
    reader.skip(12);
    KPTimeCodeDef def;
    def.flags = reader.s32();
    def.fTimeScale = reader.s32();
    def.frameDuration = reader.s32();
    def.numFrames = reader.u8();
    def.padding = reader.u8();
    // Nothing has been stored yet, so a description that is too short leaves both outputs as they
    // were.
    if (!reader.ok())
        return false;
    if (definition)
        *definition = def;
    if (sourceReference) {
        // Writers leave 4 zero bytes before the atoms or end the list with them.
        QList<KPAtomBox> atoms;
        qint64 begin = 34;
        // In a 38-byte description that ends with a zero word, begin reaches 38 and the range left
        // to scan is empty.
        while (begin + 4 <= description.size() && description.mid(begin, 4) == QByteArray(4, '\0'))
            begin += 4;
        // Malformed atoms cost only the source reference: the list is emptied and the definition
        // still counts as parsed.
        if (!kpAtomChildren(description, begin, description.size(), atoms))
            atoms.clear();
        QList<KPUserDataItem> items;
        for (const KPAtomBox& atom : atoms)
            items.append(KPUserDataItem{atom.type, description.mid(atom.begin, atom.size())});
        *sourceReference = KPUserData(std::move(items));
    }
    return true;
}

qint32 KPTimeCodeMediaHandler::timeCodeAtTime(qint64 mediaTime, KPTimeCodeDef* definition, KPTimeCodeRecord* record,
                                              qint32* frameNumber, KPUserData* sourceReference) const
{
    // The public constructor accepts a null track or one with other media, so the test made by
    // handlerForTrack is repeated here.
    const std::shared_ptr<KPMedia> media = mTrack ? mTrack->media() : nullptr;
    if (!media || media->mediaType() != KPMediaTypeTimeCode)
        return KPTimeCodeNotTimeCodeMedia;
    KPMediaSample sample;
    KPError error;
    // A failure that sets an error is reported as damage, one without an error as a time that has
    // no sample.
    if (!media->sampleAtTime(mediaTime, &sample, &error))
        return error ? KPTimeCodeDamaged : KPTimeCodeNoSample;
    const std::optional<QList<QByteArray>> descriptions = media->sampleDescriptions(&error);
    // Description indexes count from 1, hence the lower bound here and the subtraction below.
    if (!descriptions || sample.descriptionIndex < 1 || sample.descriptionIndex > descriptions->size())
        return KPTimeCodeDamaged;
    KPTimeCodeDef def;
    KPUserData reference;
    if (!parseSampleDescription(descriptions->at(sample.descriptionIndex - 1), &def, &reference))
        return KPTimeCodeDamaged;
    // The media's time scale and frameDuration form the divisor below, so both have to be above
    // zero.
    if (def.fTimeScale <= 0 || def.frameDuration <= 0 || def.numFrames == 0 || media->timeScale() <= 0)
        return KPTimeCodeInvalidDefinition;
    if (sample.size < 4)
        return KPTimeCodeDamaged;
    // The starting frame number is in the first four bytes, so a copy of the sample is cut to that
    // size and a large sample causes no large read.
    KPMediaSample head = sample;
    head.size = 4;
    const std::optional<QByteArray> data = media->readSampleData(head, &error);
    if (!data)
        return KPTimeCodeDamaged;
    KPByteReader reader(*data);
    const qint64 value = reader.s32();
    // Whole frames since the sample's start: 500 units at a media scale of 1000, with fTimeScale
    // 25 and frameDuration 1, give 500 × 25 / 1000 = 12. The 128-bit product keeps large times
    // from overflowing.
    const __int128 since = __int128(mediaTime - sample.decodeTime) * def.fTimeScale /
                           (__int128(media->timeScale()) * def.frameDuration);
    const __int128 total = value + since;
    // The sum must fit 32 bits, because it is narrowed for the conversion and for the frameNumber
    // output.
    if (total > std::numeric_limits<qint32>::max() || total < std::numeric_limits<qint32>::min())
        return KPTimeCodeInvalidRecord;
    KPTimeCodeRecord rec;
    const qint32 result = frameNumberToTimeCode(def, qint32(total), &rec);
    if (result != KPTimeCodeNoErr)
        return result;
    if (definition)
        *definition = def;
    if (record)
        *record = rec;
    if (frameNumber)
        *frameNumber = qint32(total);
    if (sourceReference)
        *sourceReference = reference;
    return KPTimeCodeNoErr;
}

qint32 KPTimeCodeMediaHandler::currentTimeCode(KPTimeCodeDef* definition, KPTimeCodeRecord* record,
                                               qint32* frameNumber, KPUserData* sourceReference) const
{
    const std::shared_ptr<KPMedia> media = mTrack ? mTrack->media() : nullptr;
    const std::shared_ptr<KPMovie> movie = mTrack ? mTrack->movie() : nullptr;
    if (!media || media->mediaType() != KPMediaTypeTimeCode)
        return KPTimeCodeNotTimeCodeMedia;
    const KPTime now = movie ? movie->currentTime() : KPTime{};
    // Without a movie the default time has scale 0, which the rescaling turns into 0, so the
    // lookup uses the movie's start. mTrack needs no test here, as the media above was obtained
    // through it.
    const qint64 movieTime = kpRescaleTimeValue(now.timeValue, now.timeScale, mTrack->movieTimeScale());
    const std::optional<qint64> mediaTime = media->mediaTimeForMovieTime(movieTime);
    if (!mediaTime)
        return KPTimeCodeNoSample;
    return timeCodeAtTime(*mediaTime, definition, record, frameNumber, sourceReference);
}

qint32 KPTimeCodeMediaHandler::timeCodeToFrameNumber(const KPTimeCodeDef& definition, const KPTimeCodeRecord& record,
                                                     qint32* frameNumber)
{
    // Counters are handled before the rate is looked at, so a counter definition may have
    // numFrames 0.
    if (definition.flags & KPTimeCodeCounter) {
        if (frameNumber)
            *frameNumber = record.counter;
        return KPTimeCodeNoErr;
    }
    const qint64 nominal = definition.numFrames;
    if (nominal == 0)
        return KPTimeCodeInvalidDefinition;
    const bool negative = record.t.minutes & 0x80;
    const qint64 minutes = record.t.minutes & 0x7F;
    if (minutes > 59 || record.t.seconds > 59 || record.t.frames >= nominal)
        return KPTimeCodeInvalidRecord;
    const qint64 totalMinutes = qint64(record.t.hours) * 60 + minutes;
    const qint64 dropped = kpTimeCodeDroppedPerMinute(definition);
    qint64 frames = (totalMinutes * 60 + record.t.seconds) * nominal + record.t.frames;
    // Takes off the skipped labels of all minutes but every tenth: 01:00:00;00 at 30 is 108000 - 2
    // × (60 - 6) = 107892.
    frames -= dropped * (totalMinutes - totalMinutes / 10);
    if (negative)
        frames = -frames;
    // The narrowing below cannot overflow: even 256 hours at 255 frames a second are 235008000
    // frames.
    if (frameNumber)
        *frameNumber = qint32(frames);
    return KPTimeCodeNoErr;
}

qint32 KPTimeCodeMediaHandler::frameNumberToTimeCode(const KPTimeCodeDef& definition, qint32 frameNumber,
                                                     KPTimeCodeRecord* record)
{
    KPTimeCodeRecord rec;
    if (definition.flags & KPTimeCodeCounter) {
        rec.counter = frameNumber;
        if (record)
            *record = rec;
        return KPTimeCodeNoErr;
    }
    const qint64 nominal = definition.numFrames;
    if (nominal == 0)
        return KPTimeCodeInvalidDefinition;
    qint64 frames = frameNumber;
    if (definition.flags & KPTimeCode24HourMax) {
        const qint64 day = kpTimeCodeFramesPerDay(definition);
        // The remainder of a negative number is negative in C++, so a day is added and the
        // remainder taken again: -1 at 25 becomes 2159999, which is 23:59:59:24. No negative
        // record arises with this flag.
        frames = ((frames % day) + day) % day;
    }
    const bool negative = frames < 0;
    frames = std::llabs(frames);
    const qint64 dropped = kpTimeCodeDroppedPerMinute(definition);
    // Puts the skipped labels back, so that the plain division below gives the displayed fields.
    // The first minute of each ten-minute block keeps all its labels and is longer by the dropped
    // count, which is why that is subtracted before dividing by perMinute. At 30, frame 1799 stays
    // 1799 (00:00:59;29), while 1800 gives (1800 - 2) / 1798 = 1 and becomes 1802 (00:01:00;02).
    if (dropped) {
        const qint64 perTenMinutes = 600 * nominal - 9 * dropped;
        const qint64 perMinute = 60 * nominal - dropped;
        const qint64 tens = frames / perTenMinutes;
        const qint64 rest = frames % perTenMinutes;
        frames += 9 * dropped * tens;
        if (rest > dropped)
            frames += dropped * ((rest - dropped) / perMinute);
    }
    const qint64 hours = frames / (3600 * nominal);
    // The record holds hours in one byte, so without the 24-hour wrap larger numbers are refused
    // instead of being cut off.
    if (hours > 255)
        return KPTimeCodeInvalidRecord;
    rec.t.hours = quint8(hours);
    // Minutes stay below 60 and leave the top bit free for the sign; timeCodeToFrameNumber reads
    // it back from there.
    rec.t.minutes = quint8((frames / (60 * nominal)) % 60) | (negative ? 0x80 : 0);
    rec.t.seconds = quint8((frames / nominal) % 60);
    rec.t.frames = quint8(frames % nominal);
    if (record)
        *record = rec;
    return KPTimeCodeNoErr;
}

qint32 KPTimeCodeMediaHandler::timeCodeToString(const KPTimeCodeDef& definition, const KPTimeCodeRecord& record,
                                                QString* string)
{
    if (definition.flags & KPTimeCodeCounter) {
        if (string)
            *string = QString::number(record.counter);
        return KPTimeCodeNoErr;
    }
    const bool negative = record.t.minutes & 0x80;
    // The sign bit is masked out of the minutes before printing. Field ranges are not checked, and
    // hours above 99 print three digits.
    const QString text = QString::asprintf("%s%02d:%02d:%02d%c%02d", negative ? "-" : "", int(record.t.hours),
                                           int(record.t.minutes & 0x7F), int(record.t.seconds),
                                           (definition.flags & KPTimeCodeDropFrame) ? ';' : ':', int(record.t.frames));
    if (string)
        *string = text;
    return KPTimeCodeNoErr;
}
