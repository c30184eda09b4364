/*
 * Writes byte counts as short decimal texts and reads speed texts back into bytes. The character
 * writer does the scaling and rounding, and the size and speed strings are built on it. Reading
 * back is approximate, because the written text keeps only one decimal.
 */
#include "utilities/text/KUStringFileSize.h"

#include "platform/core/KPFormat.h"
#include "utilities/timecode/KUTimecodeText.h"

#include <QStringList>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace KUStringFileSize {

qsizetype humanReadableFileSizeCharacters(quint64 bytes, char* text)
{
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
    constexpr int last = int(sizeof units / sizeof units[0]) - 1;
    // Kilobytes are the smallest unit written, so 500 bytes give "0.5 KB" and 0 gives "0.0 KB".
    double x = double(bytes) / 1000;
    int unit = 0;
    // The unit is settled before rounding, so 999999 bytes become "1000.0 KB". The largest 64-bit
    // count stops at "18.4 EB".
    while (x >= 1000 && unit < last) {
        x /= 1000;
        ++unit;
    }
    // As kpFormat("%.1f %@") writes it, without its parsing (reports format one per file):
    // to_chars rounds as printf does, but several times faster. x is below 1000 here.
    char* end = std::to_chars(text, text + 13, x, std::chars_format::fixed, 1).ptr;
    *end++ = ' ';
    *end++ = units[unit][0];
    *end++ = units[unit][1];
    return qsizetype(end - text);
}

QString humanReadableFileSizeStringFromByteCount(quint64 bytes)
{
    // The number may use 13 characters, and the space and unit take the other three. No
    // terminating zero is written, so the length must be passed on.
    char text[16];
    return QString::fromLatin1(text, humanReadableFileSizeCharacters(bytes, text));
}

QString humanReadableCopySpeedStringFromBytesPerSecond(quint64 bytesPerSecond)
{
    return kpFormat("%@/s", humanReadableFileSizeStringFromByteCount(bytesPerSecond));
}

quint64 byteCountFromHumanReadableFileSizeString(const QString& text)
{
    static const QStringList units = {"B", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
    qsizetype head = 0;
    // This scans the untrimmed text, so the number has to begin at its first character.
    while (head < text.size() &&
           (text[head].isDigit() || text[head] == QLatin1Char(',') || text[head] == QLatin1Char('.')))
        ++head;
    const long double number = KUTimecodeText::leadingDouble(text.left(head));
    const long double value = std::round(number * 1000.0L) / 1000.0L;

    QString trimmed = text.trimmed();
    if (!trimmed.endsWith(QLatin1String("/s")))
        return 0;
    trimmed.chop(2);
    qsizetype letters = trimmed.size();
    while (letters > 0 && trimmed[letters - 1].isLetter())
        --letters;
    // The position in the list is the power of 1000: "12.5 MB/s" has index 2 and gives 12500000.
    // Lower-case units match too, and a missing unit is not found.
    const qsizetype index = units.indexOf(trimmed.mid(letters).toUpper());
    if (index < 0)
        return 0;
    const long double bytes = value * std::pow(1000.0L, (long double)index);
    // Written as a negated comparison so that NaN enters the branch as well; converting NaN or a
    // value of 2^64 or more to quint64 would be undefined.
    if (!(bytes < 18446744073709551616.0L))
        return std::isnan(bytes) ? 0 : std::numeric_limits<quint64>::max();
    return quint64(bytes);
}

} // namespace KUStringFileSize
