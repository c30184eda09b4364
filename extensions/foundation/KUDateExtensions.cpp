/*
 * Formats dates through KPDateFormatter and counts whole units in time intervals. The relative
 * text compares calendar days, not elapsed hours, and takes the present moment as an argument so
 * that the one-argument form only supplies the clock. The interval functions share one conversion
 * that keeps every result within the 64-bit range.
 */
#include "extensions/foundation/KUDateExtensions.h"

#include "platform/core/KPFormat.h"
#include "platform/core/KPLocale.h"

#include <QStringList>
#include <QTimeZone>
#include <cmath>
#include <limits>

namespace KUDateExtensions {

QString xmlConformString(const QDateTime& date)
{
    return KPDateFormatter::stringWithPattern(date, QStringLiteral("yyyy-MM-dd'T'HH:mm:ssZ"));
}

QString reportConformString(const QDateTime& date)
{
    using S = KPDateFormatterStyle;
    // Date and time are formatted by separate calls, so a plain space joins them whatever the
    // locale would put between.
    return KPDateFormatter::stringWithStyles(date, S::Short, S::None) +
           kpFormat(" %@ %@", KPDateFormatter::stringWithStyles(date, S::None, S::Short),
                    KPDateFormatter::timeZoneAbbreviation(date));
}

QString stringForDateStyleAndForTimeStyle(const QDateTime& date, KPDateFormatterStyle dateStyle,
                                          KPDateFormatterStyle timeStyle)
{
    return KPDateFormatter::stringWithStyles(date, dateStyle, timeStyle);
}

QDateTime dateUTCByIgnoringTimeZone(const QDateTime& date)
{
    if (!date.isValid()) return QDateTime();
    const qint64 ms = date.toMSecsSinceEpoch();
    // Rounds down on both sides of 1970: -1500 ms gives -(2499 / 1000) = -2, where plain division
    // would give -1, a later second than the instant lies in.
    const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
}

QString humanReadableString(const QDateTime& date)
{
    return humanReadableString(date, QDateTime::currentDateTimeUtc());
}

QString humanReadableString(const QDateTime& date, const QDateTime& now)
{
    using S = KPDateFormatterStyle;
    if (!date.isValid()) return QString();
    // Both moments are moved to the same zone before their days are compared; an evening in UTC
    // may already be the next day there.
    const QTimeZone zone = KPLocale::currentTimeZone();
    const QDate day = date.toTimeZone(zone).date();
    const QDate today = now.toTimeZone(zone).date();
    QString prefix;
    // k counts days back from today, so -1 is tomorrow. It ends at 6 because the day 7 back has
    // the same weekday name as today.
    for (int k = -1; k <= 6 && prefix.isEmpty(); ++k) {
        const QDate candidate = today.addDays(-k);
        if (candidate != day) continue;
        if (k == -1)
            prefix = QStringLiteral("Tomorrow");
        else if (k == 0)
            prefix = QStringLiteral("Today");
        else if (k == 1)
            prefix = QStringLiteral("Yesterday");
        else
            // Qt counts Monday as 1 and Sunday as 7; the list starts with Sunday.
            prefix =
                KPDateFormatter::weekdaySymbols(QStringLiteral("en_US")).value(candidate.dayOfWeek() % 7);
    }
    if (prefix.isEmpty()) return KPDateFormatter::stringWithStyles(date, S::Medium, S::Short);
    return kpFormat("%@%@", prefix + QLatin1Char(' '),
                    KPDateFormatter::stringWithStyles(date, S::None, S::Short));
}

} // namespace KUDateExtensions

namespace {

int64_t wholeUnits(double seconds, double unit)
{
    // The sign is dropped before the cut, so -90 seconds by 60 gives 1.5 and then 1.
    const double count = std::trunc(std::fabs(seconds / unit));
    // NaN compares false with everything and would slip past the range check into an undefined
    // cast.
    if (std::isnan(count)) return 0;
    // As a double the limit rounds up to 2^63, which no longer fits, hence >= and not >. Infinity
    // ends here too.
    if (count >= double(std::numeric_limits<int64_t>::max())) return std::numeric_limits<int64_t>::max();
    return int64_t(count);
}

} // namespace

int64_t NSTimeIntervalNumberOfDays(double seconds)
{
    return wholeUnits(seconds, 86400.0);
}

int64_t NSTimeIntervalNumberOfHours(double seconds)
{
    return wholeUnits(seconds, 3600.0);
}

int64_t NSTimeIntervalNumberOfMinutes(double seconds)
{
    return wholeUnits(seconds, 60.0);
}
