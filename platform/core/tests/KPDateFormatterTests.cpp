/*
 * Checks date formatting, parsing and locale choice against exact texts, nearly always for one
 * fixed moment, kDate. Tests that depend on the user's locale or zone pin them with a scoped
 * object or set the current identifier, and the environment is tried in a child process. The
 * formatter is used both as an object and through its static functions, and one test calls it from
 * several threads at once.
 */
#include "platform/core/KPDateFormatter.h"
#include "platform/core/KPLocale.h"
#include "platform/core/tests/main/KorvaneTestChild.h"
#include "platform/core/tests/main/KorvaneTestLocale.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <QDateTime>
#include <QTimeZone>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// 2013-05-08 08:00:00.123 UTC, a Wednesday in summer time.
const QDateTime kDate = QDateTime::fromMSecsSinceEpoch(1368000000123, QTimeZone::utc());

TEST(KPDateFormatter, FixedPatternsIgnoreTheCurrentLocale)
{
    // A German locale is pinned so that the English "Wed" and "May" below prove that a fixed
    // pattern ignores it. The pinned zone still counts.
    const KorvanePinnedLocale pinned("de_DE", QTimeZone("Europe/Berlin"));
    struct Case
    {
        const char* pattern;
        QTimeZone zone;
        const char* expected;
    };
    // A default-constructed zone means the pinned one: Berlin is two hours ahead in May, so 08:00
    // UTC reads as 10:00. QTimeZone(3600) is a fixed offset of one hour and gives 09:00.
    const Case cases[] = {
        {"yyyy-MM-dd'T'HH:mm:ssZ", QTimeZone(), "2013-05-08T10:00:00+0200"},
        {"yyyy-MM-dd'T'HH:mm:ssZ", QTimeZone::utc(), "2013-05-08T08:00:00+0000"},
        {"yyyy-MM-dd'T'HH:mm:ssZ", QTimeZone("America/New_York"), "2013-05-08T04:00:00-0400"},
        {"yyyy-MM-dd'T'HH:mm:ssZ", QTimeZone(3600), "2013-05-08T09:00:00+0100"},
        {"yyyy-MM-dd HH:mm:ss.SSS", QTimeZone(), "2013-05-08 10:00:00.123"},
        {"EEE, dd MMM yyyy", QTimeZone(), "Wed, 08 May 2013"},
    };
    for (const Case& c : cases) {
        const KPDateFormatter formatter(QString::fromLatin1(c.pattern), QString(), c.zone);
        EXPECT_EQ(formatter.stringFromDate(kDate), QString::fromUtf8(c.expected)) << c.pattern;
        EXPECT_EQ(KPDateFormatter::stringWithPattern(kDate, QString::fromLatin1(c.pattern),
                                                     KPLocale::POSIXIdentifier, c.zone),
                  QString::fromUtf8(c.expected));
    }
}

TEST(KPDateFormatter, StylesFollowThePinnedLocale)
{
    using S = KPDateFormatterStyle;
    struct Case
    {
        const char* locale;
        S date;
        S time;
        const char* expected;
    };
    // In the en_US short time the character before AM is a narrow no-break space, not an ordinary
    // one. With both styles set to None the text is empty.
    const Case cases[] = {
        {"de_DE", S::Short, S::None, "08.05.13"},      {"de_DE", S::Medium, S::Short, "08.05.2013, 10:00"},
        {"de_DE", S::Long, S::None, "8. Mai 2013"},    {"de_DE", S::Full, S::None, "Mittwoch, 8. Mai 2013"},
        {"de_DE", S::None, S::Long, "10:00:00 MESZ"},  {"en_US", S::Medium, S::None, "May 8, 2013"},
        {"en_US", S::None, S::Short, "10:00\u202fAM"}, {"en_US", S::Full, S::None, "Wednesday, May 8, 2013"},
        {"en_GB", S::Short, S::None, "08/05/2013"},    {"en_US", S::None, S::None, ""},
    };
    for (const Case& c : cases) {
        // The pin is made anew for each row, because the formatter below is given no locale and
        // takes the pinned one.
        const KorvanePinnedLocale pinned(c.locale, QTimeZone("Europe/Berlin"));
        EXPECT_EQ(KPDateFormatter(c.date, c.time).stringFromDate(kDate), QString::fromUtf8(c.expected))
            << c.locale << " " << int(c.date) << " " << int(c.time);
    }
}

TEST(KPDateFormatter, ParsesWhatItFormats)
{
    const KPDateFormatter formatter(QStringLiteral("yyyy-MM-dd HH:mm:ss.SSS"), QString(),
                                    QTimeZone("Europe/Berlin"));
    EXPECT_EQ(formatter.dateFromString(QStringLiteral("2013-05-08 10:00:00.123")), kDate);
    // The pattern has to match the whole text, so trailing characters make the result invalid. The
    // month 13 and day 40 in the next check are refused and not rolled over into a later date.
    EXPECT_FALSE(formatter.dateFromString(QStringLiteral("2013-05-08 10:00:00.123 trailing")).isValid());
    EXPECT_FALSE(formatter.dateFromString(QStringLiteral("2013-13-40 10:00:00.123")).isValid());
    EXPECT_FALSE(formatter.dateFromString(QString()).isValid());
    // The offset in the text decides the moment: 04:00 at -0400 is 08:00 UTC. The pattern has no
    // milliseconds, so the result is 123 ms before kDate.
    EXPECT_EQ(KPDateFormatter::dateWithPattern(QStringLiteral("2013-05-08T04:00:00-0400"),
                                               QStringLiteral("yyyy-MM-dd'T'HH:mm:ssZ")),
              kDate.addMSecs(-123));
}

TEST(KPDateFormatter, BadInputGivesEmptyText)
{
    EXPECT_EQ(KPDateFormatter::stringWithPattern(QDateTime(), QStringLiteral("yyyy")), QString());
    EXPECT_EQ(KPDateFormatter::stringWithPattern(kDate, QString()), QString());
}

TEST(KPDateFormatter, ZoneAbbreviationsAndWeekdays)
{
    EXPECT_EQ(KPDateFormatter::timeZoneAbbreviation(kDate, QTimeZone::utc()), QStringLiteral("UTC"));
    // The abbreviation depends on the date as well as the zone; a day in May gives EDT, the summer
    // form.
    EXPECT_EQ(KPDateFormatter::timeZoneAbbreviation(kDate, QTimeZone("America/New_York")),
              QStringLiteral("EDT"));
    EXPECT_EQ(KPDateFormatter::timeZoneAbbreviation(kDate, QTimeZone("Europe/Berlin")),
              QStringLiteral("GMT+2"));
    const QStringList days = KPDateFormatter::weekdaySymbols(QStringLiteral("en_US"));
    // An ASSERT, because first() and last() need a list that is not empty.
    ASSERT_EQ(days.size(), 7);
    EXPECT_EQ(days.first(), QStringLiteral("Sunday"));
    EXPECT_EQ(days.last(), QStringLiteral("Saturday"));
}

TEST(KPDateFormatter, PatternsFromSkeletonsFollowTheLocale)
{
    // The locale decides order and punctuation of the month and day; no year is added.
    EXPECT_EQ(KPDateFormatter::dateFormatFromTemplate(QStringLiteral("MMMd"), QStringLiteral("en_US")),
              QStringLiteral("MMM d"));
    EXPECT_EQ(KPDateFormatter::dateFormatFromTemplate(QStringLiteral("MMMd"), QStringLiteral("de_DE")),
              QStringLiteral("d. MMM"));
    // Without a locale argument the template follows the current identifier. It is cleared again
    // after the check so that en_GB does not carry over to later tests.
    KPLocale::setCurrentLocaleIdentifier(QStringLiteral("en_GB"));
    EXPECT_EQ(KPDateFormatter::dateFormatFromTemplate(QStringLiteral("MMMd")), QStringLiteral("d MMM"));
    KPLocale::setCurrentLocaleIdentifier(QString());
    EXPECT_TRUE(KPDateFormatter::dateFormatFromTemplate(QString(), QStringLiteral("en_US")).isEmpty());
}

TEST(KPDateFormatter, ThreadsFormatAtOnce)
{
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&wrong, t]() {
            // Each thread uses its own offset of t hours and so expects its own hour, from 08 to
            // 11. A formatter mixed up between threads would show as a wrong hour.
            const QTimeZone zone(3600 * t);
            const QString expected =
                QStringLiteral("2013-05-08 %1:00:00.123").arg(8 + t, 2, 10, QLatin1Char('0'));
            for (int i = 0; i < 500; ++i)
                if (KPDateFormatter::stringWithPattern(kDate, QStringLiteral("yyyy-MM-dd HH:mm:ss.SSS"),
                                                       KPLocale::POSIXIdentifier, zone) != expected)
                    ++wrong;
        });
    }
    // The threads must be joined before the count is read, and also because destroying a thread
    // that is still joinable ends the program.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

KORVANE_TEST_CHILD(PrintLocale)
{
    std::printf("%s", qPrintable(KPLocale::currentLocaleIdentifier()));
    return 0;
}

TEST(KPLocale, CurrentLocaleFromTheEnvironment)
{
    // The codeset after the dot and the modifier after the @ are dropped, and both C and POSIX map
    // to en_US_POSIX.
    const std::pair<const char*, const char*> cases[] = {{"de_DE.UTF-8", "de_DE"},
                                                         {"C", "en_US_POSIX"},
                                                         {"POSIX", "en_US_POSIX"},
                                                         {"fr_CA.UTF-8@euro", "fr_CA"}};
    for (const auto& [value, expected] : cases) {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(value));
        const KorvaneChildResult result = korvaneRunTestChild("PrintLocale", {}, environment);
        EXPECT_EQ(result.exitCode, 0);
        // Qt may warn on standard error about a locale it cannot switch to; the identifier comes last.
        EXPECT_TRUE(result.output.endsWith(expected)) << value << ": " << result.output.constData();
    }
}

} // namespace
