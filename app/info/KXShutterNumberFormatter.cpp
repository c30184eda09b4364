/*
 * Turns seconds into shutter text and typed text back into seconds. Reading tries the base class's
 * number parser first, with the separator and suffix set in the constructor, and then a fraction.
 */
#include "app/info/KXShutterNumberFormatter.h"

#include "platform/core/KPValue.h"

#include <cmath>

KXShutterNumberFormatter::KXShutterNumberFormatter()
{
    setUsesGroupingSeparator(false);
    setMinimum(0.0);
    setNilSymbol(QString());
    setDecimalSeparator(QStringLiteral("."));
    setPositiveSuffix(QStringLiteral(" s"));
    setMaximumFractionDigits(15);
    setLenient(true);
}

QString KXShutterNumberFormatter::stringForObjectValue(const QVariant& value) const
{
    bool ok = kpIsNumber(value);
    // A value that is no number is read through its text, so the string "0.02" is formatted like
    // the number.
    const double seconds = ok ? value.toDouble() : value.toString().toDouble(&ok);
    if (!ok || seconds == 0 || !std::isfinite(seconds))
        return QString();
    if (seconds >= 0.5)
        return QString::asprintf("%.1f s", seconds);
    // The denominator is rounded to a whole number: 0.02 gives "1/50", while 0.4 gives 2.5 and so
    // "1/3".
    return QStringLiteral("1/%1").arg(std::lround(1.0 / seconds));
}

bool KXShutterNumberFormatter::getObjectValue(QVariant* value, const QString& text) const
{
    if (text.isEmpty()) {
        *value = 0.0;
        return false;
    }
    if (const std::optional<double> number = numberFromString(text)) {
        *value = *number;
        return true;
    }
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return false;
    // "a/b": both parts plain decimal numbers in the C locale.
    bool numeratorOk = false;
    bool denominatorOk = false;
    const double numerator = text.left(slash).trimmed().toDouble(&numeratorOk);
    const double denominator = text.mid(slash + 1).trimmed().toDouble(&denominatorOk);
    // Refuses a zero denominator before dividing, and a negative result; "1/50" gives 0.02.
    if (!numeratorOk || !denominatorOk || denominator == 0 || numerator / denominator < 0)
        return false;
    *value = numerator / denominator;
    return true;
}
