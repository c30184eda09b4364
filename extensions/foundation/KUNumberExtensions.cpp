/*
 * Counts decimals from a number's text, and carries byte counts through a signed QVariant; the two
 * casts mirror each other.
 */
#include "extensions/foundation/KUNumberExtensions.h"

#include "platform/core/KPValue.h"

namespace KUNumberExtensions {

quint64 numberOfFractionDigits(const QVariant& number)
{
    const QString text = kpIsNumber(number) ? kpNumberText(number) : number.toString();
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        return quint64(text.size() - dot - 1);
    // Reached for text without a dot: "1e-7" gives 7, while "0.125" has already returned 5 - 1 - 1
    // = 3.
    const qsizetype exponent = text.indexOf(QLatin1String("e-"));
    if (exponent >= 0)
        return text.mid(exponent + 2).toULongLong();
    return 0;
}

QVariant numberWithByteCount(quint64 count)
{
    return qlonglong(count);
}

quint64 byteCountValue(const QVariant& number)
{
    return quint64(number.toLongLong());
}

} // namespace KUNumberExtensions
