/*
 * Turns raw header bytes into text, and the header values of a sequence's first and last frames
 * into timecodes. xbSequenceHeaderPaths() names the frames to read; xbSequenceTimecodes() takes
 * the dictionaries read from the first and last and answers both timecodes or none, with messages
 * for what is missing. The functions keep no state between calls.
 */
#include "mediafiles/internal/XBHeaderReaderSupport.h"

#include "mediafiles/XBSequenceClip.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPTextEncoding.h"
#include "utilities/timecode/KUTimecode.h"
#include "utilities/timecode/KUTimecodeText.h"

#include <algorithm>

namespace {
bool xbHeaderTextIsASCII(const char* bytes, qsizetype size)
{
    return std::all_of(bytes, bytes + size, [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}
} // namespace

std::optional<QString> xbDecodeHeaderText(const char* bytes, qsizetype size, quint32 encoding)
{
    // Bytes below 0x80 are taken as ASCII whatever the encoding says; the encoding counts only
    // once a higher byte occurs. Empty text takes this path too.
    if (xbHeaderTextIsASCII(bytes, size))
        return QString::fromLatin1(bytes, size);
    return kpDecodeString(QByteArray(bytes, size), encoding);
}

std::optional<QString> xbDecodeHeaderText(const QByteArray& bytes, quint32 encoding)
{
    // A null array stays a null text.
    if (xbHeaderTextIsASCII(bytes.constData(), bytes.size()))
        return QString::fromLatin1(bytes);
    return kpDecodeString(bytes, encoding);
}

QString xbBCDTimecodeString(unsigned hours, unsigned minutes, unsigned seconds, unsigned frames)
{
    // The remainder keeps each half-byte to one character, so an invalid digit such as 12 prints
    // as 2.
    const auto digit = [](unsigned value) { return char('0' + value % 10); };
    // Each byte holds two decimal digits, one per half. 0x12, 0x34, 0x56 and 0x65 give
    // "12:34:56.25": the mask 0x3 drops the top two bits of the frames byte, leaving 2 as its tens
    // digit. There is no terminating zero, hence the explicit size below.
    const char text[11] = {digit((hours >> 4) & 0xF),   digit(hours & 0xF),   ':',
                           digit((minutes >> 4) & 0xF), digit(minutes & 0xF), ':',
                           digit((seconds >> 4) & 0xF), digit(seconds & 0xF), '.',
                           digit((frames >> 4) & 0x3),  digit(frames & 0xF)};
    return QString::fromLatin1(text, qsizetype(sizeof text));
}

QStringList xbSequenceHeaderPaths(const XBSequenceClip& clip)
{
    const QVariantMap info = clip.sequenceInfo();
    const qint64 span = info.value(QStringLiteral("SequenceInfoEnd")).toLongLong()
                        - info.value(QStringLiteral("SequenceInfoStart")).toLongLong();
    // Start 100 and end 149 give a span of 49 and the indexes 0, 24 and 49. Missing values count
    // as 0 and a negative span is raised to 0, so all three paths then name the first frame.
    const qint32 last = qint32(std::clamp<qint64>(span, 0, std::numeric_limits<qint32>::max()));
    return {clip.filenameForIndex(0), clip.filenameForIndex(last / 2), clip.filenameForIndex(last)};
}

std::optional<XBSequenceTimecodes> xbSequenceTimecodes(const std::optional<QVariantMap>& firstInfo,
                                                       const std::optional<QVariantMap>& lastInfo,
                                                       const XBSequenceTimecodeKeys& keys, QStringList& messages)
{
    const QVariantMap first = firstInfo.value_or(QVariantMap());
    const QVariant drop = first.value(QString::fromLatin1(keys.dropKey));
    const QVariant fps = first.value(QString::fromLatin1(keys.fpsKey));
    const QVariant start = first.value(QString::fromLatin1(keys.timecodeKey));
    const QVariant end = lastInfo ? lastInfo->value(QString::fromLatin1(keys.timecodeKey)) : QVariant();
    bool fpsOk = false;
    const float rate = fps.toFloat(&fpsOk);
    const bool usableRate = fpsOk && std::isfinite(rate) && rate > 0;
    const std::pair<bool, const char*> checks[] = {{drop.isValid(), keys.dropMessage},
                                                   {usableRate, keys.fpsMessage},
                                                   {start.isValid(), keys.startMessage},
                                                   {end.isValid(), keys.endMessage}};
    bool complete = true;
    // The loop runs through all the checks before giving up, so the caller gets a message for each
    // missing value at once.
    for (const auto& [present, message] : checks) {
        if (!present) {
            messages.append(QString::fromLatin1(message));
            complete = false;
        }
    }
    if (!complete)
        return std::nullopt;
    for (const QVariant* text : {&start, &end}) {
        if (!KUTimecodeText::isPlainTimecode(text->toString())) {
            messages.append(kpFormat("No time codes: %@ is no time code text.", *text));
            complete = false;
        }
    }
    if (!complete)
        return std::nullopt;
    // Only the exact text "drop" selects drop-frame counting. The end timecode uses the first
    // frame's rate and drop setting as well.
    const bool isDrop = drop.toString() == QLatin1String("drop");
    return XBSequenceTimecodes{std::make_shared<KUTimecode>(start.toString(), rate, isDrop),
                               std::make_shared<KUTimecode>(end.toString(), rate, isDrop)};
}
