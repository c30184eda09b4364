#pragma once

#include <QDateTime>
#include <QString>

// Formats a moment in the current time zone (KPLocale) with the conversions of the naming
// patterns, independent of the user's locale: %Y four-digit year, %y two-digit year, %m month
// 01-12, %d day 01-31, %b English month abbreviation (Jan-Dec), %H hour 00-23, %M minute 00-59,
// %S second 00-59, %% a percent sign; every other character is copied. An invalid date gives
// a null text.
QString kxFormatWildcardDate(const QDateTime& date, const QString& format);
