#pragma once

#include "platform/core/KPDateFormatter.h"

#include <QDateTime>
#include <QString>
#include <cstdint>

// NSDate(KUExtensions): date texts for XML files, reports and lists. Dates are read in the
// current time zone and styles in the current locale (KPLocale).
namespace KUDateExtensions {

// "yyyy-MM-dd'T'HH:mm:ssZ" in the current time zone, e.g. "2013-05-08T10:00:00+0200".
QString xmlConformString(const QDateTime& date);
// Short date, short time and the current zone's abbreviation, separated by spaces.
QString reportConformString(const QDateTime& date);
QString stringForDateStyleAndForTimeStyle(const QDateTime& date, KPDateFormatterStyle dateStyle,
                                          KPDateFormatterStyle timeStyle);
// The same instant in UTC without the fraction of a second.
QDateTime dateUTCByIgnoringTimeZone(const QDateTime& date);
// "Tomorrow", "Today", "Yesterday" or the English weekday name of the last week, a space and
// the short time; older and later dates give the medium date and short time.
QString humanReadableString(const QDateTime& date);
// The same, with the present moment given.
QString humanReadableString(const QDateTime& date, const QDateTime& now);

} // namespace KUDateExtensions

// Whole days, hours and minutes in a time interval, counted toward zero and never negative
// (-90 seconds give 1 minute). Counts beyond the 32-bit range are given in full.
extern "C" {
int64_t NSTimeIntervalNumberOfDays(double seconds);
int64_t NSTimeIntervalNumberOfHours(double seconds);
int64_t NSTimeIntervalNumberOfMinutes(double seconds);
}
