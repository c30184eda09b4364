/*
 * Pins down the values that frame rates derive, the exceptions and strings of timecode definitions
 * and records, and the four-character code conversions. The frame rate tests run tables of inputs
 * and expected results through one loop, with a trace that names the failing row. The exception
 * tests compare the exact reason text, so rewording a message in the classes means changing it
 * here too.
 */
#include "platform/core/KPException.h"
#include "quicktime/64/KQByteCodeHelper.h"
#include "quicktime/64/KQFrameRate.h"
#include "quicktime/64/KQTimecodeRecord.h"

#include <gtest/gtest.h>

namespace {

// One input with its expected results. The table test looks a rate up by type and compares the
// whole row; the derived-values test builds from fps and reads neither type nor drop.
struct KQTypeRow
{
    qint32 type;
    float fps;
    bool drop;
    int frames;
    qint32 timeScale;
    qint64 frameDuration;
};

TEST(KQFrameRate, TypeTableRowByRow)
{
    // The frame count is the rate rounded to a whole number, while time scale over duration stays
    // close to the real rate: 29.97 gives 30 frames but 30000/1001, and 59.94 gives 60 frames but
    // 5994/100. Type 11 lies outside the table and still gets a duration of 1, with time scale 0.
    const KQTypeRow rows[] = {
        {0, 24, false, 24, 24, 1},           {1, 25, false, 25, 25, 1},
        {2, 30, false, 30, 30, 1},           {3, 60, false, 60, 60, 1},
        {4, 23.976f, true, 24, 23976, 1000}, {5, 29.97f, true, 30, 30000, 1001},
        {6, 23.976f, false, 24, 23976, 1000}, {7, 29.97f, false, 30, 30000, 1001},
        {8, 59.94f, true, 60, 5994, 100},    {9, 59.94f, false, 60, 5994, 100},
        {11, 0, false, 0, 0, 1},
    };
    for (const KQTypeRow& row : rows) {
        SCOPED_TRACE(row.type);
        const KQFrameRateRef rate = KQFrameRate::frameRateWithType(row.type);
        // Stops the test on a null rate, which the lines below would dereference.
        ASSERT_TRUE(rate);
        EXPECT_EQ(rate->type(), row.type);
        EXPECT_EQ(rate->framesPerSecond(), row.fps);
        EXPECT_EQ(rate->drop(), row.drop);
        EXPECT_EQ(rate->numberOfFrames(), row.frames);
        EXPECT_EQ(rate->coreMediaTimeScale(), row.timeScale);
        EXPECT_EQ(rate->coreMediaFrameDuration(), row.frameDuration);
    }
    // Type 10 alone gives no object, because the type number doesn't say what the rate is.
    EXPECT_FALSE(KQFrameRate::frameRateWithType(10));
}

TEST(KQFrameRate, DerivedValuesFollowTheOrderedTests)
{
    // Neighbouring inputs show where the fractional timings begin: 29.95 gets 30000/1001 but 29.9
    // gets 30/1, 23.98 gets 23976/1000 but 23.9 gets 24/1, and 59.95 gets 5994/100 but 59.9 gets
    // 60/1.
    const KQTypeRow rows[] = {
        {10, 29.9f, false, 30, 30, 1},     {10, 29.95f, false, 30, 30000, 1001},
        {10, 23.98f, false, 24, 23976, 1000}, {10, 59.95f, false, 60, 5994, 100},
        {10, 48, false, 48, 48, 1},        {10, 50, false, 50, 50, 1},
        {10, 50.01f, false, 50, 50, 1},    {10, 30.001f, false, 30, 30, 1},
        {10, 59.9f, false, 60, 60, 1},     {10, 23.9f, false, 24, 24, 1},
        // Saturating conversions: a rate beyond 255 frames, a negative rate, NaN.
        {10, 1000, false, 255, 1000, 1},   {10, -3, false, 0, -3, 1},
        {10, std::numeric_limits<float>::quiet_NaN(), false, 0, 0, 1},
        {10, 1e20f, false, 255, std::numeric_limits<qint32>::max(), 1},
    };
    // The two results saturate separately: 1000 is cut to 255 in the 8-bit frame count but fits
    // the 32-bit time scale, and -3 gives 0 frames with time scale -3.
    for (const KQTypeRow& row : rows) {
        SCOPED_TRACE(row.fps);
        // Drop is set for all rows, yet the timings equal those of the non-drop types, so the flag
        // has no part in them.
        KQFrameRate rate(row.fps, true);
        EXPECT_EQ(rate.type(), 10);
        EXPECT_TRUE(rate.drop());
        EXPECT_EQ(rate.numberOfFrames(), row.frames);
        EXPECT_EQ(rate.coreMediaTimeScale(), row.timeScale);
        EXPECT_EQ(rate.coreMediaFrameDuration(), row.frameDuration);
    }
}

TEST(KQFrameRate, ValuesAreRecomputedAndTypeIsNotReloaded)
{
    const KQFrameRateRef rate = KQFrameRate::frameRateWithType(1);
    // The rate starts at type 1's 25; a time scale of 30000 afterwards shows that nothing was kept
    // from the table row.
    rate->setFramesPerSecond(29.97f);
    EXPECT_EQ(rate->coreMediaTimeScale(), 30000);
    // Type 3 stands for 60 in the table, but setType() stores the number without loading its row,
    // so the rate stays 29.97.
    rate->setType(3);
    EXPECT_EQ(rate->framesPerSecond(), 29.97f);
    EXPECT_TRUE(rate->description().endsWith(QStringLiteral("fps: 29.970, drop:0")));
}

TEST(KQTimecodeDefinition, DropValuesMustMatch)
{
    try {
        KQTimecodeDefinition(KQFrameRate::frameRateWithType(5), false, false, false);
        FAIL() << "no exception";
    } catch (const KPException& e) {
        EXPECT_EQ(e.name(), KPInvalidArgumentException);
        EXPECT_EQ(e.reason(), QStringLiteral("Frame rate and timecode definition drop values must match"));
    }
    // The opposite mismatch is accepted: type 7 doesn't drop, though the definition does.
    KQTimecodeDefinition accepted(KQFrameRate::frameRateWithType(7), true, false, true);
    EXPECT_TRUE(accepted.dropFrame());
    EXPECT_FALSE(accepted.isCounter());
    EXPECT_TRUE(accepted.description().endsWith(
        QStringLiteral("dropFrame: 1, twentyFourHoursMax: 0, negativeTimesOK: 1, isCounter: 0")));
}

TEST(KQTimecodeRecord, ExceptionReasons)
{
    auto counter = std::make_shared<KQTimecodeDefinition>(KQFrameRate::frameRateWithType(1), false, false, false);
    // The constructor has no counter argument, so the mode must be set before a record is built on
    // the definition.
    counter->setIsCounter(true);
    auto forbids = std::make_shared<KQTimecodeDefinition>(KQFrameRate::frameRateWithType(1), false, false, false);
    // The lambdas delay each construction until it runs inside the try block. The first case
    // breaks two rules at once, as its definition is a counter and also forbids negative times;
    // the expected reason proves that the counter check comes first.
    const std::pair<std::function<void()>, QString> cases[] = {
        {[&] { KQTimecodeRecord(counter, 1, 0, 0, 0, true); },
         QStringLiteral("Timecode definition must not be of type counter when creating time based timecode record")},
        {[&] { KQTimecodeRecord(forbids, 1, 0, 0, 0, true); },
         QStringLiteral("Timecode definition does not allow negative values")},
        {[&] { KQTimecodeRecord(forbids, qint64(5)); },
         QStringLiteral("Timecode definition must be of type counter when creating counter based timecode record")},
    };
    for (const auto& [make, reason] : cases) {
        try {
            make();
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "no exception for " << reason.toStdString();
        } catch (const KPException& e) {
            EXPECT_EQ(e.name(), KPInvalidArgumentException);
            EXPECT_EQ(e.reason(), reason);
        }
    }
    KQTimecodeRecord count(counter, qint64(42));
    EXPECT_TRUE(count.description().endsWith(QStringLiteral("counter: 42")));
}

TEST(KQTimecodeRecord, Strings)
{
    // Negative times must be allowed here, or the record's constructor would raise before there is
    // a string to compare.
    auto definition = std::make_shared<KQTimecodeDefinition>(KQFrameRate::frameRateWithType(1), false, false, true);
    KQTimecodeRecord record(definition, 1, 2, 3, 4, true);
    EXPECT_EQ(record.timecodeStartString(), QStringLiteral("01:02:03.04"));
    EXPECT_TRUE(record.description().endsWith(QStringLiteral("01:02:03:04")));
    EXPECT_TRUE(record.isNegative());
}

TEST(KQByteCodeHelper, FourCharacterCodes)
{
    // The first character lands in the highest byte: t, m, c, d are 0x74, 0x6D, 0x63, 0x64. Three
    // characters give 0 instead of a padded code.
    EXPECT_EQ(KQByteCodeHelper::nsstring2FourByteCode(QStringLiteral("tmcd")), 0x746D6364u);
    EXPECT_EQ(KQByteCodeHelper::nsstring2FourByteCode(QStringLiteral("tmc")), 0u);
    EXPECT_EQ(KQByteCodeHelper::nsstring2FourByteCode(QString()), 0u);
    EXPECT_EQ(KQByteCodeHelper::fourByteCode2NSString(0x746D6364u), QStringLiteral("tmcd"));
}

TEST(KQFrameRate, RenderingFrameRatesBothWays)
{
    // Table type 5 is 29.97 with drop frame.
    const auto table = KQFrameRate::frameRateWithType(5);
    // The expected value is the float widened, not the double 29.97, which differs from it in the
    // later digits.
    EXPECT_EQ(table->renderingFrameRate(), (KRFrameRate{double(29.97f), true}));
    for (const KRFrameRate& rate : {KRFrameRate{23.976, false}, KRFrameRate{29.97, true}, KRFrameRate{25.0, false}}) {
        const auto converted = KQFrameRate::frameRateWithRenderingFrameRate(rate);
        EXPECT_EQ(converted->type(), KQFrameRate::KQFrameRateTypeCustom);
        EXPECT_EQ(converted->framesPerSecond(), float(rate.framesPerSecond));
        EXPECT_EQ(converted->drop(), rate.dropFrame);
        // A round trip narrows to float: 25.0 comes back exactly, but 23.976 comes back as its
        // nearest float, so comparing with the original double would fail.
        EXPECT_EQ(converted->renderingFrameRate(), (KRFrameRate{double(float(rate.framesPerSecond)), rate.dropFrame}));
    }
}

} // namespace
