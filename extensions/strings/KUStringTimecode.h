#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// NSString(KUTimecode): the fields of the timecode text HH:MM:SS.FF (hours unlimited and the
// only signed field, each field at least two digits). Texts that do not parse give std::nullopt
// or -1; the malformed ones are logged as errors by module KorvaneExtensions.
namespace KUStringTimecode {

// Hours, minutes, seconds and frames as they stand in the text.
std::optional<QStringList> timeCodeComponents(const QString& timecode);
qint32 hoursFromTimecodeString(const QString& timecode);
qint32 minutesFromTimecodeString(const QString& timecode);
qint32 secondsFromTimecodeString(const QString& timecode);
qint32 framesFromTimecodeString(const QString& timecode);
// True when the text begins with "-".
bool timeStampNegative(const QString& timecode);
// "%2.2d": 5 gives 05, 123 gives 123, -5 gives -05.
QString timeCodeComponentStringForTCValue(qint32 value);

} // namespace KUStringTimecode
