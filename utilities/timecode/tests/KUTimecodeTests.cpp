/*
 * Exercises the timecode value, which holds a frame number, a rate and a drop flag. It is built
 * from numbers, from separate parts or from text, then formatted, added, compared and reached by
 * key. Text results are checked against fixed numbers and against the calculator's own grammar,
 * and a threaded test checks that parsing at one rate does not disturb parsing at another.
 */
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPScanner.h"
#include "utilities/timecode/KUCalc.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "utilities/timecode/KUTimecode.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

TEST(KUTimecode, Text)
{
    struct Case
    {
        qint64 frame;
        float fps;
        bool drop;
        const char* text;
    };
    // The rate is rounded to a whole nominal rate before counting. 29.97 counts as 30, so 1800
    // frames make one minute without drop, and 0.6 counts as 1, so 7 frames make 7 seconds.
    const Case cases[] = {
        {86400, 24, false, "01:00:00.00"},
        {1438, 23.976f, true, "00:00:59.22"}, // counted in 23.976 drop-frame labels
        {1440, 23.976f, true, "00:01:00.02"},
        {1440, 23.976f, false, "00:01:00.00"},
        {1800, 29.97f, true, "00:01:00.02"},
        {1800, 29.97f, false, "00:01:00.00"},
        {-25, 25, false, "-00:00:01.00"},
        {7, 0.6f, false, "00:00:07.00"}, // nominal rate 1
    };
    for (const auto& c : cases)
        EXPECT_EQ(KUTimecode(c.frame, c.fps, c.drop).timecodeString(), QString::fromUtf8(c.text)) << c.frame;
    // Below 0.5 fps there is no whole frame rate to count with.
    EXPECT_TRUE(KUTimecode(100, 0.4f, false).timecodeString().isNull());
    EXPECT_TRUE(KUTimecode(100, 0, false).timecodeString().isNull());
    // The description adds the rate with two decimals and the drop flag as 0 or 1.
    EXPECT_EQ(KUTimecode(86400, 24, false).description(), QStringLiteral("01:00:00.00 (24.00, 0)"));
    EXPECT_EQ(KUTimecode(1800, 29.97f, true).description(), QStringLiteral("00:01:00.02 (29.97, 1)"));
}

TEST(KUTimecode, Construction)
{
    // The parts come in the order hours, minutes, seconds, frames.
    EXPECT_EQ(KUTimecode(1, 0, 0, 5, 29.97f, false).frame(), 60 * 60 * 30 + 5); // 29.97 counts as 30
    EXPECT_EQ(KUTimecode(0, 0, 1, 0, 23.5f, false).frame(), 24);               // halves away from zero
    EXPECT_EQ(KUTimecode(QStringLiteral("01:00:00.00"), 25, false).frame(), 90000);
    EXPECT_EQ(KUTimecode(QStringLiteral("01:00:00.00|24"), 25, false).frame(), 86400); // frames kept
    EXPECT_EQ(KUTimecode(QStringLiteral("00:01:00.02"), 29.97f, true).frame(), 1800);
    // A bare number is a frame count, not a time.
    EXPECT_EQ(KUTimecode(QStringLiteral("100"), 25, false).frame(), 100);
    EXPECT_EQ(KUTimecode(QStringLiteral("not a timecode"), 25, false).frame(), 0);
    // With the leading zero the digits are read as a timecode instead: one second and no frames,
    // so 1 × 24 = 24.
    const auto parsed = KUTimecode::timecodeWithString(QStringLiteral("0100"), 24, false);
    EXPECT_EQ(parsed->frame(), 24);
    EXPECT_EQ(parsed->fps(), 24.0f);
}

TEST(KUTimecode, PlainTimecodeTextCountsAsTheCalculatorsGrammarDoes)
{
    // Texts of the form "HH:MM:SS.FF" skip the grammar; they must give its frame at every rate.
    struct Rate
    {
        float fps;
        bool drop;
    };
    const Rate rates[] = {{23.976f, false}, {23.976f, true}, {24, false},    {25, false},
                          {29.97f, false},  {29.97f, true},  {30, false},    {50, false},
                          {59.94f, false},  {59.94f, true},  {60, false},    {0.6f, false}};
    // The texts include labels that drop frame skips, frame numbers at or above the rate, and
    // fields beyond 59, so the direct path must treat odd values just as the grammar does.
    const char* texts[] = {"00:00:00.00", "01:00:00.00", "00:00:59.29", "00:01:00.00", "00:01:00.02",
                           "00:10:00.00", "10:59:59.23", "23:59:59.29", "99:99:99.99", "00:00:00.59"};
    KUCalc grammar;
    for (const Rate& rate : rates)
        for (const char* text : texts) {
            const QString string = QString::fromLatin1(text);
            // The calculator is reused, so its rate is set again before each text.
            grammar.setFrameRate(rate.fps, rate.drop);
            const QVariant expected = grammar.evalPFToFrames(string);
            ASSERT_TRUE(expected.isValid()) << text;
            // The grammar yields a double and the timecode an integer, so the expected value goes
            // through the saturating conversion before they are compared.
            EXPECT_EQ(KUTimecode(string, rate.fps, rate.drop).frame(), kpSaturatingInteger(expected.toDouble()))
                << text << " at " << rate.fps << (rate.drop ? " drop" : "");
        }
    // Near misses still go through the grammar.
    EXPECT_EQ(KUTimecode(QStringLiteral(" 01:00:00.00"), 25, false).frame(), 90000);
    // The suffix makes the grammar count at 24: 3600 × 24 = 86400.
    EXPECT_EQ(KUTimecode(QStringLiteral("01:00:00.00|24"), 25, false).frame(), 86400);
}

TEST(KUTimecode, SharedCalculatorKeepsEachThreadsRate)
{
    // Two threads parsing at different rates must not see each other's rate.
    std::vector<std::thread> threads;
    // Atomic because the threads all add to it. It is captured by reference, so they must be
    // joined before it is read or goes out of scope.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &wrong] {
            // Neighbouring threads use different rates. The text is exactly one second, so the
            // right frame equals the thread's own rate, and a leaked rate would show as 25 in
            // place of 30 or the reverse.
            const float fps = t % 2 ? 25.0f : 30.0f;
            for (int i = 0; i < 300; ++i)
                if (KUTimecode(QStringLiteral("00:00:01.00"), fps, false).frame() != qint64(fps))
                    ++wrong;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(KUTimecode, Adding)
{
    const KUTimecode ten(10, 25, false);
    const KUTimecode twenty(20, 50, false);
    // With true, durations are added: 10 / 25 and 20 / 50 are 0.4 seconds each.
    EXPECT_EQ(ten.timecodeByAddingTimecode(twenty, true, 25, false)->frame(), 20); // (0.4 + 0.4) × 25
    // With false, the frame numbers are added as they stand, 10 + 20, and the result just takes on
    // the rate and drop flag passed in.
    const auto plain = ten.timecodeByAddingTimecode(twenty, false, 50, true);
    EXPECT_EQ(plain->frame(), 30);
    EXPECT_EQ(plain->fps(), 50.0f);
    EXPECT_TRUE(plain->drop());
    // A rate of 0 has no duration to add.
    EXPECT_EQ(ten.timecodeByAddingTimecode(KUTimecode(20, 0, false), true, 25, false), nullptr);
    // Zero frames at rate 0 are refused too, since 0 / 0 is no duration.
    EXPECT_EQ(KUTimecode(0, 0, false).timecodeByAddingTimecode(KUTimecode(0, 25, false), true, 25, false), nullptr);
    // The sum would overflow a 64-bit integer, so there is no result.
    EXPECT_EQ(KUTimecode(std::numeric_limits<qint64>::max(), 25, false).timecodeByAddingTimecode(ten, false, 25, false),
              nullptr);
    // A drop-frame operand throws, although a drop flag for the result was accepted above.
    try {
        KUTimecode(10, 29.97f, true).timecodeByAddingTimecode(ten, false, 25, false);
        FAIL() << "no exception";
    } catch (const KPException& e) {
        EXPECT_EQ(e.name(), QStringLiteral("KUUnsupportedParameter"));
        EXPECT_EQ(e.reason(), QStringLiteral("Drop frames are not supported by KUTimecode yet"));
    }
}

// Adds nothing to its base, so it differs only in type and shows that equality accepts a subclass.
class KUTimecodeSubclass : public KUTimecode
{
public:
    using KUTimecode::KUTimecode;
};

TEST(KUTimecode, Equality)
{
    const KUTimecode a(10, 25, false);
    EXPECT_TRUE(a.isEqual(a));
    EXPECT_EQ(a, KUTimecode(10, 25, false));
    EXPECT_TRUE(a.isEqual(KUTimecodeSubclass(10, 25, false)));
    EXPECT_FALSE(a == KUTimecode(11, 25, false));
    // Rates are compared exactly, without a tolerance.
    EXPECT_FALSE(a == KUTimecode(10, 25.0001f, false));
    EXPECT_FALSE(a == KUTimecode(10, 25, true));
    // An object of another class is simply unequal.
    EXPECT_FALSE(a.isEqual(KUCalc()));
}

TEST(KUTimecode, KeyValueCodingAndRegistry)
{
    const auto timecode = KPClassRegistry::shared().create<KUTimecode>(QStringLiteral("KUTimecode"));
    ASSERT_TRUE(timecode);
    // The wrapped value refers to the same object, so what is set by key below shows up through
    // the pointer.
    const QVariant value = kpObjectValue(timecode);
    kpSetValueForKey(value, 90000, QStringLiteral("frame"));
    kpSetValueForKey(value, 25, QStringLiteral("fps"));
    EXPECT_EQ(timecode->timecodeString(), QStringLiteral("01:00:00.00"));
    EXPECT_EQ(kpValueForKey(value, QStringLiteral("frame")).toLongLong(), 90000);
    // The drop flag was not set by key, so this is its value in a newly created timecode.
    EXPECT_EQ(kpValueForKey(value, QStringLiteral("drop")).toBool(), false);
}

} // namespace
