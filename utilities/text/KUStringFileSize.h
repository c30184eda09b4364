#pragma once

#include <QString>

// NSString(NSString_KUFileSize): the human-readable size and copy-speed texts, in decimal units
// of 1000 from KB to YB with one decimal ("1.5 MB", "52.4 MB/s").
namespace KUStringFileSize {

QString humanReadableFileSizeStringFromByteCount(quint64 bytes);
// The same text as Latin-1 characters written to text (room for 16 at least); their count.
qsizetype humanReadableFileSizeCharacters(quint64 bytes, char* text);
QString humanReadableCopySpeedStringFromBytesPerSecond(quint64 bytesPerSecond);
// The bytes per second of a speed text ("12.5 MB/s"); 0 for a text without "/s" or with an
// unknown unit. Speeds beyond 64 bits give the largest count.
quint64 byteCountFromHumanReadableFileSizeString(const QString& text);

} // namespace KUStringFileSize
