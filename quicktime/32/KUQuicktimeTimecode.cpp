/*
 * Converts a timecode definition and a timecode record into the structures KPTimeCodeMediaHandler
 * works with; both conversions treat a counter separately from a clock-style timecode.
 */
#include "quicktime/32/KUQuicktimeTimecode.h"

#include "quicktime/64/KQTimecodeRecord.h"
#include "quicktime/32/KUQuicktime.h"

KPTimeCodeDef KUQuicktimeTimecode::quicktimeTimeCodeDef(const KQTimecodeDefinition& definition)
{
    KPTimeCodeDef def;
    // A counter gets this flag alone; drop frame, the 24-hour limit and negative times are ignored
    // for it.
    if (definition.isCounter())
        def.flags = KPTimeCodeCounter;
    else
        def.flags = (definition.dropFrame() ? KPTimeCodeDropFrame : 0) |
                    (definition.twentyFourHoursMax() ? KPTimeCode24HourMax : 0) |
                    (definition.negativeTimesOK() ? KPTimeCodeNegTimesOK : 0);
    // Without a frame rate the three rate fields keep their defaults.
    if (const KQFrameRateRef rate = definition.frameRate()) {
        def.fTimeScale = KUQuicktime::quickTimeTimeScale(*rate);
        def.frameDuration = qint32(quint32(quint64(KUQuicktime::quickTimeFrameDuration(*rate))));
        def.numFrames = rate->numberOfFrames();
    }
    return def;
}

KPTimeCodeRecord KUQuicktimeTimecode::quicktimeTimeCodeRecord(const KQTimecodeRecord& record)
{
    KPTimeCodeRecord result;
    const KQTimecodeDefinitionRef definition = record.timeCodeDefinition();
    if (definition && definition->isCounter()) {
        // Keeps the low 32 bits: 4294967295 becomes -1.
        result.counter = qint32(quint32(quint64(record.counter())));
        return result;
    }
    result.t.hours = record.hours();
    // The sign travels in the top bit of the minutes, so minus 5 minutes is stored as 0x85;
    // kqTimecodeFrameNumber reads it back from there.
    result.t.minutes = quint8(record.minutes() | (record.isNegative() ? 0x80 : 0));
    result.t.seconds = record.seconds();
    result.t.frames = record.frames();
    return result;
}
