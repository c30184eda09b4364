#pragma once

#include "platform/media/KPUserData.h"

#include <QByteArray>
#include <QString>
#include <memory>

class KPTrack;

// The timecode definition of a 'tmcd' sample description.
struct KPTimeCodeDef
{
    qint32 flags = 0;
    qint32 fTimeScale = 0;
    qint32 frameDuration = 0;
    quint8 numFrames = 0;
    quint8 padding = 0;
};

enum : qint32 {
    KPTimeCodeDropFrame = 1,
    KPTimeCode24HourMax = 2,
    KPTimeCodeNegTimesOK = 4,
    KPTimeCodeCounter = 8,
};

// Hours, minutes (bit 0x80: negative), seconds and frames; or, for a counter, the count.
struct KPTimeCodeTime
{
    quint8 hours = 0;
    quint8 minutes = 0;
    quint8 seconds = 0;
    quint8 frames = 0;
};

struct KPTimeCodeRecord
{
    KPTimeCodeTime t;
    qint32 counter = 0;
};

// Result codes of the timecode operations; 0 is success.
enum KPTimeCodeResult : qint32 {
    KPTimeCodeNoErr = 0,
    KPTimeCodeNotTimeCodeMedia = -1,
    KPTimeCodeNoSample = -2,
    KPTimeCodeDamaged = -3,
    KPTimeCodeInvalidDefinition = -4,
    KPTimeCodeInvalidRecord = -5,
};

// The timecode media handler of a 'tmcd' track: the definition, record and source reference at
// a media time or at the movie's current time, and the conversions between records, frame
// numbers and display strings.
class KPTimeCodeMediaHandler
{
public:
    // None for a track without 'tmcd' media.
    static std::shared_ptr<KPTimeCodeMediaHandler> handlerForTrack(const std::shared_ptr<KPTrack>& track);
    explicit KPTimeCodeMediaHandler(std::shared_ptr<KPTrack> track) : mTrack(std::move(track)) {}

    // At a media time inside a sample: the sample's frame number plus the whole frames since the
    // sample's start. Every output may be null.
    qint32 timeCodeAtTime(qint64 mediaTime, KPTimeCodeDef* definition, KPTimeCodeRecord* record,
                          qint32* frameNumber, KPUserData* sourceReference) const;
    // At the movie's current time, mapped to media time through the track's edit list.
    qint32 currentTimeCode(KPTimeCodeDef* definition, KPTimeCodeRecord* record, qint32* frameNumber,
                           KPUserData* sourceReference) const;

    // Hours, minutes, seconds and frames counted at the nominal frames per second; with the
    // drop flag, 2 labels a minute are skipped at 24 and 30 and 4 at 60, except in every tenth
    // minute. A counter's frame number is its count.
    static qint32 timeCodeToFrameNumber(const KPTimeCodeDef& definition, const KPTimeCodeRecord& record,
                                        qint32* frameNumber);
    // The inverse, following the flags: 24-hour wrap, negatives (bit 0x80 of the minutes),
    // counter. A negative number without the negative flag is kept as a negative record.
    static qint32 frameNumberToTimeCode(const KPTimeCodeDef& definition, qint32 frameNumber, KPTimeCodeRecord* record);
    // "HH:MM:SS:FF", ";" before the frames with the drop flag, "-" first when negative; a
    // counter prints its count.
    static qint32 timeCodeToString(const KPTimeCodeDef& definition, const KPTimeCodeRecord& record, QString* string);
    // The definition at bytes 20 to 33 of a 'tmcd' sample description and the source
    // reference: the atoms after its 34 bytes.
    static bool parseSampleDescription(const QByteArray& description, KPTimeCodeDef* definition,
                                       KPUserData* sourceReference);

private:
    std::shared_ptr<KPTrack> mTrack;
};
