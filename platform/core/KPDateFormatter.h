#pragma once

#include "platform/core/KPLocale.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

// The platform's date and time styles, with its numbers.
enum class KPDateFormatterStyle { None = 0, Short = 1, Medium = 2, Long = 3, Full = 4 };

// Dates as text and back through ICU: LDML patterns ("yyyy-MM-dd'T'HH:mm:ssZ") or date and
// time styles, in a locale and a time zone. A formatter is a set of settings; the ICU objects
// behind it are kept per thread and per setting, so formatting is cheap on a hot path and a
// formatter may be used from several threads at once.
//
// On a hot path, pass UTC dates (QDateTime::currentDateTimeUtc()): Qt looks up the system
// zone for every conversion of a local-time date.
//
// Locale rule: a fixed pattern without an explicit locale formats in en_US_POSIX; styles
// without one format in the current locale (KPLocale). Without a time zone, the current one.
class KPDateFormatter
{
public:
    KPDateFormatter() = default;
    explicit KPDateFormatter(const QString& dateFormat, const QString& localeIdentifier = QString(),
                             const QTimeZone& timeZone = QTimeZone());
    KPDateFormatter(KPDateFormatterStyle dateStyle, KPDateFormatterStyle timeStyle,
                    const QString& localeIdentifier = QString(), const QTimeZone& timeZone = QTimeZone());

    // Setting a pattern leaves the styles unused; setting a style leaves the pattern unused.
    void setDateFormat(const QString& pattern);
    // The pattern in use; for styles, the locale's pattern behind them.
    QString dateFormat() const;
    void setDateStyle(KPDateFormatterStyle style);
    void setTimeStyle(KPDateFormatterStyle style);
    KPDateFormatterStyle dateStyle() const { return mDateStyle; }
    KPDateFormatterStyle timeStyle() const { return mTimeStyle; }

    // Empty: the rule above.
    void setLocaleIdentifier(const QString& identifier) { mLocale = identifier; }
    QString localeIdentifier() const { return mLocale; }
    // Invalid: the current time zone.
    void setTimeZone(const QTimeZone& zone) { mZone = zone; }
    QTimeZone timeZone() const { return mZone; }

    // Empty for an invalid date or pattern, and with both styles None.
    QString stringFromDate(const QDateTime& date) const;
    // The instant the whole text names, in the formatter's zone; invalid when it does not match.
    QDateTime dateFromString(const QString& text) const;

    static QString stringWithPattern(const QDateTime& date, const QString& pattern,
                                     const QString& localeIdentifier = KPLocale::POSIXIdentifier,
                                     const QTimeZone& zone = QTimeZone());
    static QString stringWithStyles(const QDateTime& date, KPDateFormatterStyle dateStyle,
                                    KPDateFormatterStyle timeStyle,
                                    const QString& localeIdentifier = QString(),
                                    const QTimeZone& zone = QTimeZone());
    static QDateTime dateWithPattern(const QString& text, const QString& pattern,
                                     const QString& localeIdentifier = KPLocale::POSIXIdentifier,
                                     const QTimeZone& zone = QTimeZone());
    // The zone's short name at that date in English ("UTC", "EST", "GMT+1"); the current zone
    // when none is given.
    static QString timeZoneAbbreviation(const QDateTime& date, const QTimeZone& zone = QTimeZone());
    // The locale's best pattern for a skeleton of fields ("MMMd": abbreviated month and day, in the
    // locale's order and punctuation); the current locale when none is given. Empty for a
    // skeleton ICU refuses.
    static QString dateFormatFromTemplate(const QString& skeleton, const QString& localeIdentifier = QString());
    // The locale's weekday names, Sunday first.
    static QStringList weekdaySymbols(const QString& localeIdentifier);

private:
    QString mPattern;
    KPDateFormatterStyle mDateStyle = KPDateFormatterStyle::None;
    KPDateFormatterStyle mTimeStyle = KPDateFormatterStyle::None;
    QString mLocale;
    QTimeZone mZone;
};
