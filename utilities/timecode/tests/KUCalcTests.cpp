/*
 * Checks the arithmetic between frame counts and timecode text by way of tables of hand-worked
 * cases, run through a calculator whose rate is set first by code or by measured frame rate.
 * Counts are formatted to text, text is read back to counts, and the static drop-frame conversions
 * are called with no calculator. The timecode value class is then held to the same numbers. Where
 * a bad rate or text should be logged, a collecting appender is subscribed to the shared logger
 * around the calls and its items are compared afterwards.
 */
#include "logging/KUAbstractLogAppender.h"
#include "utilities/timecode/KUCalc.h"
#include "utilities/timecode/KUTimecode.h"
#include "logging/KULogger.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace {

struct FormatCase
{
    KUCalcRateCode code;
    // A double, so that the table can also hold fractional counts and infinities.
    double frames;
    const char* text;
};

TEST(KUCalc, FormatsFrameCountsAtEachRate)
{
    // At code 4, real frame 1800 is the first of minute 1. Labels 0 and 1 of that minute do not
    // exist, so it gets label 1802 = 60 × 30 + 2, written 00:01:00.02. Fractional counts round to
    // the nearest frame: 24.4 gives frame 24, and 24.6 gives 25, a full second at 25.
    const FormatCase cases[] = {
        // 29.97 drop frame: labels 0 and 1 of every minute but each tenth are skipped.
        {4, 1800, "00:01:00.02"},
        {4, 1799, "00:00:59.29"},
        {4, 17982, "00:10:00.00"},
        {4, 107892, "01:00:00.00"},
        // 23.976 drop frame, two labels a minute at nominal 24.
        {3, 1438, "00:00:59.22"},
        {3, 1440, "00:01:00.02"},
        {3, 14382, "00:10:00.00"},
        {1, 90000, "01:00:00.00"},
        {1, 24.0 * 60 * 60 * 25, "24:00:00.00"}, // hours never wrap
        {1, -25, "-00:00:01.00"},
        {1, 24.4, "00:00:00.24"},
        {1, 24.6, "00:00:01.00"},
        {5, 24, "00:00:01.00"}, // 23.976 non-drop counts at nominal 24
        {10, 1800, "00:00:30.00"}, // 59.94 drop counts like plain 60
        {8, 1800, "00:00:30.00"},
        {9, 60, "00:00:01.00"},
        {6, 1800, "00:01:00.00"},
        {0, 1e300, "∞"},
        {0, -1.0 / 0.0, "-∞"},
    };
    // Each case gets a new calculator, so no rate carries over from the case before.
    for (const auto& c : cases) {
        KUCalc calc;
        calc.setFps(c.code);
        EXPECT_EQ(calc.stringFromFramecount(c.frames), QString::fromUtf8(c.text)) << c.code << " " << c.frames;
    }
    KUCalc calc;
    // Not-a-number gives a null string, while the infinities above have a text of their own.
    EXPECT_TRUE(calc.stringFromFramecount(0.0 / 0.0).isNull());
}

TEST(KUCalc, DropFrameConversions)
{
    struct Case
    {
        // A plain function pointer fits because the conversions are static: they depend on the
        // argument alone and not on a calculator's rate.
        double (*convert)(double);
        double in;
        double out;
    };
    // Ten minutes hold 18000 labels at nominal 30, of which 9 × 2 are skipped, leaving 17982 real
    // frames. The two large cases multiply this by 200000, giving about 3.6 billion, more than a
    // signed 32-bit integer holds.
    const Case cases[] = {
        {&KUCalc::realFCfrom29dropFC, 1802, 1800},
        {&KUCalc::realFCfrom29dropFC, 1799, 1799},
        {&KUCalc::realFCfrom29dropFC, 1800, 1799}, // a skipped label maps to the frame before it
        {&KUCalc::realFCfrom29dropFC, 1801, 1799},
        {&KUCalc::realFCfrom29dropFC, 18000, 17982},
        {&KUCalc::dropFCfrom29realFC, 17982, 18000},
        {&KUCalc::realFCfrom23dropFC, 1442, 1440},
        {&KUCalc::realFCfrom23dropFC, 1440, 1439},
        {&KUCalc::realFCfrom23dropFC, 14400, 14382},
        {&KUCalc::dropFCfrom23realFC, 14382, 14400},
        // Beyond the 32-bit range the conversions still count correctly.
        {&KUCalc::dropFCfrom29realFC, 17982.0 * 200000, 18000.0 * 200000},
        {&KUCalc::realFCfrom29dropFC, 18000.0 * 200000, 17982.0 * 200000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.convert(c.in), c.out) << c.in;
    // Every real frame of a day at 23.976 survives the round trip through its label.
    for (double real = 0; real < 24.0 * 3600 * 24; real += 1)
        ASSERT_EQ(KUCalc::realFCfrom23dropFC(KUCalc::dropFCfrom23realFC(real)), real);
}

TEST(KUCalc, RateCodes)
{
    // Both lists are indexed by rate code, so their order must follow the codes 0 to 10.
    const QStringList suffixes = {"24", "25", "30", "23d", "29d", "23n", "29n", "50", "60", "59n", "59d"};
    // The drop-frame codes 3, 4 and 10 report the whole nominal rate, while the non-drop codes 5,
    // 6 and 9 report a fractional one. The comparison is exact, without a tolerance.
    const double rates[] = {24, 25, 30, 24, 30, 23.97000000000166, 29.97, 50, 60, 60000.0 / 1001, 60};
    KUCalc calc;
    EXPECT_EQ(calc.fps(), 0);
    EXPECT_EQ(calc.framerate(), 24.0);
    for (KUCalcRateCode code = 0; code <= 10; ++code) {
        EXPECT_EQ(calc.setFps(code), code);
        EXPECT_EQ(calc.framerate(), rates[code]);
        EXPECT_EQ(KUCalc::suffixForRateCode(code), suffixes[code]);
    }
    calc.setFps(1);
    // The unknown code is still returned to the caller, although the rate stays at the 25 set just
    // before.
    EXPECT_EQ(calc.setFps(42), 42);
    EXPECT_EQ(calc.framerate(), 25.0); // an unknown code keeps the rate
    // Formatting goes on at 25 as well: 1800 / 25 = 72 seconds.
    EXPECT_EQ(calc.stringFromFramecount(1800), QStringLiteral("00:01:12.00"));
    EXPECT_TRUE(KUCalc::suffixForRateCode(11).isEmpty());
}

// Keeps the items it receives, with their level, tags, module and metadata.
class CollectingAppender : public KUAbstractLogAppender
{
public:
    CollectingAppender() : KUAbstractLogAppender(3) {}
    void addLogItem(const KULogItemRef& item) override
    {
        // The lock lets items arrive on one thread while another reads or clears the list.
        std::lock_guard<std::mutex> lock(mutex);
        items.append(item);
    }
    // Returns a copy taken under the lock, so the caller can walk it while new items arrive.
    QList<KULogItemRef> received()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return items;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        items.clear();
    }
    std::mutex mutex;
    QList<KULogItemRef> items;
};

TEST(KUCalc, MeasuredRates)
{
    struct Case
    {
        float fps;
        bool drop;
        KUCalcRateCode code;
    };
    // The drop flag matters only for the fractional rates: 24 and 30 with drop set still give the
    // plain codes 0 and 2. A rate that matches none, such as 12, ends at code 0.
    const Case cases[] = {
        {23.976f, true, 3}, {23.976f, false, 5}, {24, true, 0},     {25, false, 1},   {29.97f, false, 6},
        {29.97f, true, 4},  {30, true, 2},      {50, false, 7},    {59.94f, true, 10}, {59.94f, false, 9},
        {60, false, 8},     {23.985f, true, 0}, {12, false, 0},
    };
    const auto appender = std::make_shared<CollectingAppender>();
    KULogger::sharedLogger().subscribe(appender);
    for (const auto& c : cases) {
        KUCalc calc;
        // Starting from code 1 shows that a result of 0 was set by setFrameRate and is not just
        // the initial value.
        calc.setFps(1);
        calc.setFrameRate(c.fps, c.drop);
        EXPECT_EQ(calc.fps(), c.code) << c.fps << " " << c.drop;
    }
    // The table above contains unmatched rates that may have logged, so the list is emptied before
    // the counted calls.
    appender->clear();
    // Two calculators show that the memory of reported rates is shared between them: the second 48
    // adds no item.
    KUCalc first, second;
    first.setFrameRate(48.0f, false);
    second.setFrameRate(48.0f, true);
    // NaN never equals itself, so a plain equality lookup would miss it and report it again. Four
    // calls must leave two items, one for 48 and one for NaN.
    first.setFrameRate(0.0f / 0.0f, false);
    first.setFrameRate(0.0f / 0.0f, false);
    // Unsubscribing comes before the assertions because a failed ASSERT returns at once and would
    // leave the appender subscribed for later tests.
    KULogger::sharedLogger().unsubscribe(appender);
    EXPECT_EQ(first.fps(), 0);
    EXPECT_EQ(first.framerate(), 24.0);
    const QList<KULogItemRef> items = appender->received();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->message(), QStringLiteral("Unknown framerate: 48.000000 this message will only be logged once"));
    EXPECT_EQ(items[0]->logLevel(), 0);
    EXPECT_EQ(items[0]->tags(), QStringList{QStringLiteral("error")});
    EXPECT_EQ(items[0]->moduleName(), QStringLiteral("KorvaneUtilities"));
    EXPECT_EQ(items[0]->metaData().value(QStringLiteral("function")), QStringLiteral("reportUnknownFrameRate"));
}

// Frame numbers by hand: an hour is 90000 frames at 25; 107892 real frames at 29.97 drop frame
// (18 labels dropped each ten minutes); 215784 at 59.94 drop frame (36 each ten minutes).
TEST(KUCalc, TimestampsWithEveryFramesSeparator)
{
    struct Case
    {
        const char* text;
        KUCalcRateCode code;
        double frames;
    };
    // The separator before the frames may be any of the four. An expression works on frames:
    // 2*00:00:01:05 at 25 is 2 × 30 = 60. The suffix |24 reads the text at 24 instead of the
    // calculator's 25. At 59.94 drop, 00:01:00;04 is label 3604 less the 4 skipped ones, so frame
    // 3600.
    const Case cases[] = {
        {"01:00:00:00", 1, 90000},     {"01:00:00;00", 1, 90000},      {"01:00:00,00", 1, 90000},
        {"01:00:00.00", 1, 90000},     {"01:00:00:00+12", 1, 90012},   {"2*00:00:01:05", 1, 60},
        {"00:00:01:00|24", 1, 24},     {"1:02:03;04", 1, 93079},       {"01:00:00;00", 4, 107892},
        {"00:01:00;02", 4, 1800},      {"01:00:00;04", 10, 215788},    {"00:01:00;04", 10, 3600},
        {"00:10:00;00", 10, 35964},    {"00:00:59;59", 10, 3599},
    };
    KUCalc calc;
    for (const auto& c : cases) {
        calc.setFps(c.code);
        EXPECT_EQ(calc.evalPFToFrames(QString::fromLatin1(c.text)).toDouble(), c.frames) << c.text;
    }
    calc.setFps(1);
    EXPECT_EQ(calc.framecountFromTCString(QStringLiteral("01:00:00:10")), 90010);
    EXPECT_EQ(calc.framecountFromTCString(QStringLiteral("01:00:00;10")), 90010);
    // Only the frames may follow another separator.
    for (const char* text : {"01;00;00;00", "01:00:00:00:00", "01:00:00::00", "01:00:00;"})
        EXPECT_FALSE(calc.evalPFToFrames(QString::fromLatin1(text)).isValid()) << text;
    // 59.94 drop frame counts its labels the same way back.
    calc.setFps(10);
    EXPECT_EQ(calc.stringFromFramecount(215788), QStringLiteral("01:00:00.04"));
    EXPECT_EQ(calc.stringFromFramecount(3599), QStringLiteral("00:00:59.59"));
    EXPECT_EQ(calc.stringFromFramecount(3600), QStringLiteral("00:01:00.04"));
    // Labels 3600 to 3603 are the ones skipped at the start of minute 1, and 3599 is the last
    // frame before them.
    EXPECT_EQ(KUCalc::realFCfrom59dropFC(3601), 3599); // a dropped label reads as the frame before it
}

TEST(KUTimecode, TimecodeTextInEveryFormElseRefused)
{
    // The constructor and the factory must agree on each separator.
    for (const char* text : {"01:00:00:00", "01:00:00;00", "01:00:00.00", "01:00:00,00"}) {
        EXPECT_EQ(KUTimecode(QString::fromLatin1(text), 25, false).frame(), 90000) << text;
        EXPECT_EQ(KUTimecode::timecodeWithString(QString::fromLatin1(text), 25, false)->frame(), 90000) << text;
    }
    const KUTimecode dropFrame(QStringLiteral("01:00:00;04"), 59.94f, true);
    EXPECT_EQ(dropFrame.frame(), 215788);
    EXPECT_EQ(dropFrame.timecodeString(), QStringLiteral("01:00:00.04"));
    // Without drop frame the same text is simply 3600 × 60 + 4, which is 216 more than the
    // drop-frame count.
    EXPECT_EQ(KUTimecode(QStringLiteral("01:00:00;04"), 59.94f, false).frame(), 216004);

    const auto appender = std::make_shared<CollectingAppender>();
    KULogger::sharedLogger().subscribe(appender);
    // The factory answers unreadable text with null, while the constructor, which has no such way
    // out, falls back to frame 0. Both log the text they refused.
    const auto refused = KUTimecode::timecodeWithString(QStringLiteral("01:00:00:00:00"), 25, false);
    const KUTimecode zero(QStringLiteral("one hour"), 25, false);
    KULogger::sharedLogger().unsubscribe(appender);
    EXPECT_FALSE(refused);
    EXPECT_EQ(zero.frame(), 0);
    const QList<KULogItemRef> items = appender->received();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->message(), QStringLiteral("Not a time code: \"01:00:00:00:00\""));
    EXPECT_EQ(items[0]->logLevel(), 0);
    EXPECT_EQ(items[1]->message(), QStringLiteral("Not a time code: \"one hour\""));
}

TEST(KUCalc, FrameCountOfTimecodeText)
{
    struct Case
    {
        const char* text;
        double frames;
    };
    // The sign applies to the whole text: -01:00:00.10 is -(90000 + 10), not -90000 + 10. Hours
    // may have more than two digits.
    const Case cases[] = {
        {"01:00:00.10", 90010},
        {"-00:00:01.00", -25},
        {"-01:00:00.10", -90010}, // the sign counts once, not twice
        {"00:00:00.24", 24},
        {"100:00:00.00", 9000000},
    };
    KUCalc calc;
    calc.setFps(1);
    for (const auto& c : cases)
        EXPECT_EQ(calc.framecountFromTCString(QString::fromUtf8(c.text)), c.frames) << c.text;
    // No drop-frame conversion: labels count at the nominal rate.
    calc.setFps(4);
    // This gives the label's number, 60 × 30 + 2, whereas evalPFToFrames gives the real frame 1800
    // for the same label.
    EXPECT_EQ(calc.framecountFromTCString(QStringLiteral("00:01:00.02")), 1802);
}

} // namespace
