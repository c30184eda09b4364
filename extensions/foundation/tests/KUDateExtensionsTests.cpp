/*
 * Checks date texts against a fixed moment, noon on a Wednesday in Berlin, so that the table rows
 * do not depend on the day of the run. The texts are made under a pinned locale and time zone,
 * because the helpers take neither as an argument. The last two tests cover whole-second UTC dates
 * and whole-unit counts, which need no pin.
 */
#include "extensions/foundation/KUDateExtensions.h"
#include "platform/core/tests/main/KorvaneTestLocale.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <QTimeZone>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const QTimeZone kBerlin("Europe/Berlin");
// Wednesday 2013-05-08 12:00 in Berlin.
const QDateTime kNow(QDate(2013, 5, 8), QTime(12, 0), kBerlin);

// Moves by calendar days in Berlin and then sets the clock time, so at(-2, 14, 30) is Monday
// 2013-05-06 14:30 although kNow is at noon.
QDateTime at(int daysFromNow, int hour, int minute)
{
    return QDateTime(kNow.date().addDays(daysFromNow), QTime(hour, minute), kBerlin);
}

TEST(KUDateExtensions, HumanReadableTexts)
{
    struct Case
    {
        const char* locale;
        QDateTime date;
        const char* expected;
    };
    // Six days back (2 May) still gives a weekday name; seven days back would be a Wednesday like
    // today and gives the full date. Ahead, only the next day has a word of its own.
    const Case cases[] = {
        {"en_US", at(0, 14, 30), "Today 2:30\u202fPM"},
        {"en_US", at(0, 0, 5), "Today 12:05\u202fAM"},
        {"en_US", at(-1, 9, 15), "Yesterday 9:15\u202fAM"},
        {"en_US", at(-2, 14, 30), "Monday 2:30\u202fPM"},
        {"en_US", at(-6, 14, 30), "Thursday 2:30\u202fPM"},
        {"en_US", at(-7, 14, 30), "May 1, 2013, 2:30\u202fPM"},
        {"en_US", at(-8, 14, 30), "Apr 30, 2013, 2:30\u202fPM"},
        {"en_US", at(1, 14, 30), "Tomorrow 2:30\u202fPM"},
        {"en_US", at(2, 14, 30), "May 10, 2013, 2:30\u202fPM"},
        // The words stay English; the time follows the locale.
        {"de_DE", at(0, 14, 30), "Today 14:30"},
        {"de_DE", at(-3, 8, 0), "Sunday 08:00"},
        {"de_DE", at(-8, 14, 30), "30.04.2013, 14:30"},
        // Days are the current zone's: 23:30 UTC on the 7th is already the 8th in Berlin.
        {"en_US", QDateTime(QDate(2013, 5, 7), QTime(23, 30), QTimeZone::utc()), "Today 1:30\u202fAM"},
    };
    for (const Case& c : cases) {
        const KorvanePinnedLocale pinned(c.locale, kBerlin);
        // The expected texts hold U+202F, a narrow no-break space, before AM and PM; a plain space
        // would not match.
        EXPECT_EQ(KUDateExtensions::humanReadableString(c.date, kNow), QString::fromUtf8(c.expected))
            << c.locale << " " << c.date.toString(Qt::ISODate).toStdString();
    }
    // Without a second argument the reference is the real clock, so only the first word can be
    // foretold.
    const KorvanePinnedLocale pinned("en_US", kBerlin);
    EXPECT_TRUE(KUDateExtensions::humanReadableString(QDateTime::currentDateTime()).startsWith("Today "));
}

TEST(KUDateExtensions, FixedAndStyledTexts)
{
    // 08:00:00.123 UTC on 8 May 2013, hence 10:00 in Berlin and 04:00 in New York. The 123 ms
    // appear in none of the texts.
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1368000000123, QTimeZone::utc());
    struct Case
    {
        const char* locale;
        QTimeZone zone;
        const char* xml;
        const char* report;
        const char* longDateShortTime;
    };
    const Case cases[] = {
        {"en_US", kBerlin, "2013-05-08T10:00:00+0200", "5/8/13 10:00\u202fAM GMT+2",
         "May 8, 2013 at 10:00\u202fAM"},
        {"de_DE", kBerlin, "2013-05-08T10:00:00+0200", "08.05.13 10:00 GMT+2", "8. Mai 2013 um 10:00"},
        {"en_US", QTimeZone("America/New_York"), "2013-05-08T04:00:00-0400", "5/8/13 4:00\u202fAM EDT",
         "May 8, 2013 at 4:00\u202fAM"},
        {"en_GB", QTimeZone::utc(), "2013-05-08T08:00:00+0000", "08/05/2013 08:00 UTC",
         "8 May 2013 at 08:00"},
    };
    for (const Case& c : cases) {
        const KorvanePinnedLocale pinned(c.locale, c.zone);
        EXPECT_EQ(KUDateExtensions::xmlConformString(date), QString::fromUtf8(c.xml)) << c.locale;
        EXPECT_EQ(KUDateExtensions::reportConformString(date), QString::fromUtf8(c.report)) << c.locale;
        EXPECT_EQ(KUDateExtensions::stringForDateStyleAndForTimeStyle(date, KPDateFormatterStyle::Long,
                                                                      KPDateFormatterStyle::Short),
                  QString::fromUtf8(c.longDateShortTime))
            << c.locale;
    }
}

TEST(KUDateExtensions, DateUTCByIgnoringTimeZoneDropsTheFraction)
{
    const QDateTime berlin(QDate(2013, 5, 8), QTime(10, 0, 0, 789), kBerlin);
    const QDateTime utc = KUDateExtensions::dateUTCByIgnoringTimeZone(berlin);
    EXPECT_EQ(utc, QDateTime(QDate(2013, 5, 8), QTime(8, 0), QTimeZone::utc()));
    // QDateTime's == compares moments and not zones, so the offset needs its own check.
    EXPECT_EQ(utc.offsetFromUtc(), 0);
    EXPECT_EQ(utc.time().msec(), 0);
    // Before 1970 the fraction is cut towards the past: -1500 ms gives -2000, where integer
    // division by 1000 would lead to -1000.
    const QDateTime early = QDateTime::fromMSecsSinceEpoch(-1500, QTimeZone::utc());
    EXPECT_EQ(KUDateExtensions::dateUTCByIgnoringTimeZone(early).toMSecsSinceEpoch(), -2000);
    EXPECT_FALSE(KUDateExtensions::dateUTCByIgnoringTimeZone(QDateTime()).isValid());
}

TEST(KUDateExtensions, WholeUnitsOfAnInterval)
{
    struct Case
    {
        int64_t (*function)(double);
        double seconds;
        int64_t expected;
    };
    // The sign is dropped and the rest cut, not rounded: 7199 s is one second short of two hours
    // and counts 1, -172800.5 s counts 2 days. NaN gives 0.
    const Case cases[] = {
        {NSTimeIntervalNumberOfHours, 7199, 1},
        {NSTimeIntervalNumberOfHours, -7200, 2},
        {NSTimeIntervalNumberOfMinutes, -90, 1},
        {NSTimeIntervalNumberOfMinutes, 59.9, 0},
        {NSTimeIntervalNumberOfDays, 86399, 0},
        {NSTimeIntervalNumberOfDays, -172800.5, 2},
        {NSTimeIntervalNumberOfMinutes, std::nan(""), 0},
        // Beyond the 32-bit range the count is given in full.
        {NSTimeIntervalNumberOfMinutes, 60.0 * 3e9, 3000000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.function(c.seconds), c.expected) << c.seconds;
}

} // namespace
