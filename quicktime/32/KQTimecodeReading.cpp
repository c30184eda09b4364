/*
 * Reads a track's timecode through its timecode media handler and turns Mac OS Roman bytes, such
 * as the source name stored with a timecode, into text.
 */
#include "quicktime/32/KQTimecodeReading.h"

#include "platform/media/KPMediaTypes.h"
#include "platform/core/KPTextEncoding.h"

qint32 kqTimeCodeOfTrack(const std::shared_ptr<KPTrack>& track, bool current, KPTimeCodeDef* definition,
                         KPTimeCodeRecord* record, qint32* frameNumber, KPUserData* sourceReference)
{
    const std::shared_ptr<KPTimeCodeMediaHandler> handler = KPTimeCodeMediaHandler::handlerForTrack(track);
    // The output arguments are not written on this path, so callers must look at the result code
    // first.
    if (!handler)
        return KPTimeCodeNotTimeCodeMedia;
    if (current)
        return handler->currentTimeCode(definition, record, frameNumber, sourceReference);
    return handler->timeCodeAtTime(0, definition, record, frameNumber, sourceReference);
}

QString kqMacRomanText(const QByteArray& bytes)
{
    // Every byte has a Mac OS Roman character, so decoding fails only on an unknown encoding.
    return kpDecodeString(bytes, KPMacOSRomanStringEncoding).value_or(QString::fromLatin1(bytes));
}

std::optional<QString> kqSourceName(const KPUserData& sourceReference)
{
    // The index counts from 1, while the language 0 matches the one
    // addTimeCodeTrackWithTimecodeRecord writes into its 'name' item.
    const std::optional<QByteArray> text = sourceReference.text(kpFourCC("name"), 1, 0);
    if (!text)
        return std::nullopt;
    return kqMacRomanText(*text);
}
