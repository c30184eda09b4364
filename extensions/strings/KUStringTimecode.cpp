/*
 * Splits timecode text into hours, minutes, seconds and frames and hands them out as text or
 * numbers. The parsing and validation happen in timeCodeComponents; the four numeric getters reach
 * it through field, which parses the whole text anew on each call. A getter therefore gives -1
 * when a different field is invalid. Too few separators are logged during parsing, and the hours
 * and frames getters log once more when they get nothing.
 */
#include "extensions/strings/KUStringTimecode.h"

#include "platform/core/KPCharacterSet.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPScanner.h"
#include "logging/KULogger.h"
#include "extensions/strings/KUStringDeletion.h"

namespace KUStringTimecode {

namespace {

void logError(const QString& format, const QString& timecode, const char* selector)
{
    const QVariantMap metaData{
        {QStringLiteral("class"), QStringLiteral("NSString")},
        {QStringLiteral("prettyFunctionOutput"), kpFormat("-[NSString(KUTimecode) %s]", selector)},
        {QStringLiteral("pointer"), kpFormat("%p", static_cast<const void*>(&timecode))},
    };
    KULogger::logMessage(kpFormat(format, timecode), 0, QStringLiteral("error"), QStringLiteral("KorvaneExtensions"),
                         metaData);
}

const QString kSeparatingError = QStringLiteral("Error separating Timecode %@ into its components");

bool onlyDigitsAndMinus(const QString& part)
{
    static const KPCharacterSet allowed = KPCharacterSet::characterSetWithCharactersInString(QStringLiteral("0123456789-"));
    // The part qualifies when its trailing run of permitted characters is as long as the part
    // itself.
    return KUStringDeletion::suffixOfCharactersMemberOfSet(part, allowed).size() == part.size();
}

std::optional<qint32> field(const QString& timecode, int index)
{
    const auto components = timeCodeComponents(timecode);
    if (!components || components->size() != 4)
        return std::nullopt;
    return kpIntValue(components->at(index));
}

} // namespace

std::optional<QStringList> timeCodeComponents(const QString& timecode)
{
    if (timecode.isEmpty())
        return std::nullopt;
    // At least three parts are needed; anything after a third colon is ignored.
    const QStringList parts = timecode.split(u':');
    if (parts.size() < 3) {
        logError(kSeparatingError, timecode, "timeCodeComponents");
        return std::nullopt;
    }
    const int minutes = kpIntValue(parts.at(1));
    // Hours are checked for their characters but have no upper limit. Values rejected here give
    // std::nullopt without a log entry, unlike a missing separator.
    if (minutes < 0 || minutes > 59 || !onlyDigitsAndMinus(parts.at(0)) || !onlyDigitsAndMinus(parts.at(1)))
        return std::nullopt;
    const QStringList pieces = parts.at(2).split(u'.');
    if (pieces.size() < 2) {
        logError(kSeparatingError, timecode, "timeCodeComponents");
        return std::nullopt;
    }
    const int seconds = kpIntValue(pieces.at(0));
    const int frames = kpIntValue(pieces.at(1));
    // Frames have no upper limit because the frame rate is not known here.
    if (seconds < 0 || seconds >= 60 || frames < 0)
        return std::nullopt;
    // The pieces are returned as text so that leading zeros survive, as does the sign of "-00",
    // which a number would lose.
    return QStringList{parts.at(0), parts.at(1), pieces.at(0), pieces.at(1)};
}

qint32 hoursFromTimecodeString(const QString& timecode)
{
    const auto hours = field(timecode, 0);
    if (!hours)
        logError(QStringLiteral("Error getting hours from Timecode %@"), timecode, "hoursFromTimecodeString");
    return hours.value_or(-1);
}

qint32 minutesFromTimecodeString(const QString& timecode)
{
    return field(timecode, 1).value_or(-1);
}

qint32 secondsFromTimecodeString(const QString& timecode)
{
    return field(timecode, 2).value_or(-1);
}

qint32 framesFromTimecodeString(const QString& timecode)
{
    const auto frames = field(timecode, 3);
    if (!frames)
        logError(QStringLiteral("Error getting frames from Timecode %@"), timecode, "framesFromTimecodeString");
    return frames.value_or(-1);
}

bool timeStampNegative(const QString& timecode)
{
    // The text is examined instead of the hours value, since "-00:00:05.00" has hours equal to 0
    // and is still negative.
    return timecode.startsWith(u'-');
}

QString timeCodeComponentStringForTCValue(qint32 value)
{
    return kpFormat(QStringLiteral("%2.2d"), value);
}

} // namespace KUStringTimecode
