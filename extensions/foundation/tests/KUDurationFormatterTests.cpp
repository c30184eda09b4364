/*
 * Runs the duration formatter over a table of counts and compares the finished text, then tries
 * units defined by the test and the rules for the unit limits. A count of frames or seconds is
 * split from the smallest unit upwards, each unit stating how many of it make one of the next. The
 * limits then decide how many units are shown, starting from the largest.
 */
#include "platform/core/KPException.h"
#include "extensions/foundation/KUDurationFormatter.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

struct Case
{
    // 1 gives one-letter names, 2 the medium and 3 the long ones; the last two take a plural.
    qint32 style;
    // With 0 here, 48 frames come out as 2 seconds, so 24 frames make a second.
    double fps;
    quint64 minimum;
    quint64 maximum;
    bool seconds; // stringFromSeconds, else stringFromFrames
    quint64 count;
    const char* text;
};

constexpr quint64 kUnlimited = std::numeric_limits<quint64>::max();

TEST(KUDurationFormatter, Examples)
{
    constexpr quint64 day = 24 * 3600;
    // 3000 frames at 25 per second are 120 seconds, "2m 0s 0f"; a maximum of 2 or 1 cuts that from
    // the small end. Zero shows just the smallest unit unless the minimum asks for more. In the
    // short style "m" is both minute and month, and "11ms" in the medium one means months: 52
    // weeks / 4.348 = 11.96, cut to 11.
    const Case cases[] = {
        {1, 25, 1, kUnlimited, false, 3000, "2m 0s 0f"},
        {1, 25, 1, 2, false, 3000, "2m 0s"},
        {1, 25, 1, 1, false, 3000, "2m"},
        {2, 0, 1, kUnlimited, false, 1, "1f"},
        {3, 0, 1, kUnlimited, false, 1, "1frame"},
        {3, 0, 1, kUnlimited, false, 2, "2frames"},
        {2, 0, 1, kUnlimited, false, 48, "2secs 0fs"},
        {1, 0, 1, 2, true, 3725, "1h 2m"},
        {3, 0, 1, kUnlimited, true, 3725, "1hour 2minutes 5seconds"},
        {1, 0, 1, kUnlimited, false, 0, "0f"},
        {1, 25, 3, kUnlimited, false, 0, "0m 0s 0f"},
        {1, 0, 20, kUnlimited, true, 0, "0y 0m 0w 0d 0h 0m 0s"}, // no more units than the list has
        // A day has 24 hours, a week 7 days, a month 4.348 weeks, a year 12 months.
        {1, 0, 1, kUnlimited, true, day - 1, "23h 59m 59s"},
        {1, 0, 1, 1, true, day, "1d"},
        {3, 0, 1, 1, true, 8 * day, "1week"},
        {1, 0, 1, 2, true, 35 * day, "1m 0w"},
        {2, 0, 1, 1, true, 365 * day, "11ms"}, // 52 weeks and a day
        {2, 0, 1, 1, true, 53 * 7 * day, "1yr"},
        {2, 0, 1, 1, true, 156530 * 7 * day, "3000yrs"}, // years are not wrapped
        // Fractional rates count in fixed point.
        {1, 23.976, 1, kUnlimited, false, 24, "1s 0f"},
        {1, 29.97, 1, kUnlimited, false, 1800, "1m 0s 1f"},
    };
    for (const auto& c : cases) {
        KXDurationFormatter formatter(c.style);
        formatter.setFps(c.fps);
        formatter.setMinimumNumberOfUnits(c.minimum);
        formatter.setMaximumNumberOfUnits(c.maximum);
        const QString text = c.seconds ? formatter.stringFromSeconds(c.count) : formatter.stringFromFrames(c.count);
        EXPECT_EQ(text.toStdString(), c.text) << c.count;
    }
}

TEST(KUDurationFormatter, OwnUnits)
{
    // Three takes make a reel, so 8 takes are 2 reels and 2 takes. The 0 of the last unit means
    // that nothing larger follows.
    KXDurationFormatterUnit takes(QStringLiteral("t"), QStringLiteral("tk"), QStringLiteral("take"), 3);
    takes.setLongNamePlural(QStringLiteral("takes!"));
    const KXDurationFormatter::Units units = {
        takes, KXDurationFormatterUnit(QStringLiteral("r"), QStringLiteral("rl"), QStringLiteral("reel"), 0)};
    // Without a plural of its own a name just gets an "s".
    EXPECT_EQ(units[1].mediumNamePlural(), QStringLiteral("rls"));
    KXDurationFormatter formatter(3);
    formatter.setUnits(units);
    EXPECT_EQ(formatter.stringFromFrames(8), QStringLiteral("2reels 2takes!"));
    EXPECT_EQ(formatter.stringFromCount(1, {}), QString());
    // The fixed-point remainder does not overflow for large counts.
    const KXDurationFormatter::Units rates = {
        KXDurationFormatterUnit(QStringLiteral("f"), QStringLiteral("f"), QStringLiteral("frame"), 23.976),
        KXDurationFormatterUnit(QStringLiteral("s"), QStringLiteral("s"), QStringLiteral("second"), 0)};
    // Scaled by 1000 for the three decimals of 23.976, this count would be about 1e20, beyond the
    // 1.8e19 that 64 bits hold. The exact remainder is 19.088 frames.
    EXPECT_TRUE(KXDurationFormatter(1).stringFromCount(100000000000000007ull, rates).endsWith(QStringLiteral(" 19f")));
    formatter.setFps(25); // the default units at that rate take over
    EXPECT_EQ(formatter.stringFromFrames(26), QStringLiteral("1second 1frame"));
}

TEST(KUDurationFormatter, UnitCounts)
{
    // Built from a format text, the formatter starts with a maximum of 0 and throws until one is
    // set; after that the text is empty.
    KXDurationFormatter formatter(QStringLiteral("%d"));
    EXPECT_EQ(formatter.maximumNumberOfUnits(), 0u);
    try {
        formatter.stringFromSeconds(10);
        FAIL() << "no exception";
    } catch (const KPException& e) {
        EXPECT_EQ(e.name(), KPInvalidArgumentException);
        EXPECT_EQ(e.reason(), QStringLiteral("Maximum number of units must not be 0"));
    }
    formatter.setMaximumNumberOfUnits(2);
    EXPECT_EQ(formatter.stringFromSeconds(10), QString());

    // The limits never cross, and the one set last wins: a minimum of 4 lifts the maximum from 2
    // to 4, then a maximum of 3 pulls the minimum down to 3.
    KXDurationFormatter counts(1);
    counts.setMaximumNumberOfUnits(2);
    counts.setMinimumNumberOfUnits(4);
    EXPECT_EQ(counts.maximumNumberOfUnits(), 4u);
    counts.setMaximumNumberOfUnits(3);
    EXPECT_EQ(counts.minimumNumberOfUnits(), 3u);
}

} // namespace
