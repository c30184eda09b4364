/*
 * Table-driven checks of the conversions between time scales, frame rates and QuickTime timecode
 * structures. A scale and a drop flag select a frame rate, a definition built on such a rate
 * becomes flags and timing fields, and a record becomes its packed bytes or a counter. The last
 * test covers the lookup from frames per second to scale and duration. It needs no files or tools.
 */
#include "quicktime/32/KQTimeHelper.h"
#include "quicktime/64/KQTimecodeRecord.h"
#include "quicktime/32/KUQuicktime.h"
#include "quicktime/32/KUQuicktimeTimecode.h"

#include <gtest/gtest.h>

namespace {

TEST(KUQuicktime, InitWithTimeScale)
{
    struct Row
    {
        qint32 scale;
        bool drop;
        qint32 type;
        float fps;
        bool rateDrop;
    };
    // The drop request survives for 30000, 5994 and 23976 but is lost for 25, 60 and 600. Scales
    // 50 and 600 fall back to type 0 at 24 fps, the same result as scale 24.
    const Row rows[] = {
        {30000, true, 5, 29.97f, true}, {30000, false, 7, 29.97f, false}, {5994, false, 9, 59.94f, false},
        {5994, true, 8, 59.94f, true},  {23976, true, 4, 23.976f, true},  {23976, false, 6, 23.976f, false},
        {25, true, 1, 25, false},       {24, false, 0, 24, false},        {30, false, 2, 30, false},
        {60, true, 3, 60, false},       {50, false, 0, 24, false},        {600, true, 0, 24, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scale);
        const KQFrameRateRef rate = KUQuicktime::initWithTimeScale(row.scale, row.drop);
        EXPECT_EQ(rate->type(), row.type);
        EXPECT_EQ(rate->framesPerSecond(), row.fps);
        EXPECT_EQ(rate->drop(), row.rateDrop);
        EXPECT_EQ(KUQuicktime::quickTimeTimeScale(*rate), rate->coreMediaTimeScale());
        EXPECT_EQ(KUQuicktime::quickTimeFrameDuration(*rate), rate->coreMediaFrameDuration());
    }
}

TEST(KUQuicktimeTimecode, DefinitionFlagsAndRecordBytes)
{
    auto all = std::make_shared<KQTimecodeDefinition>(KQFrameRate::frameRateWithType(5), true, true, true);
    KPTimeCodeDef def = KUQuicktimeTimecode::quicktimeTimeCodeDef(*all);
    // Three true arguments give 7, and the definition below with the middle one false gives 5, so
    // the middle argument stands for the bit of value 2.
    EXPECT_EQ(def.flags, 7);
    EXPECT_EQ(def.fTimeScale, 30000);
    EXPECT_EQ(def.frameDuration, 1001);
    // 30000 / 1001 is about 29.97, and the frame count per second is the next whole number, 30.
    EXPECT_EQ(def.numFrames, 30);
    all->setIsCounter(true);
    // The counter flag replaces the other flags: the result is 8, not 7 + 8 = 15.
    EXPECT_EQ(KUQuicktimeTimecode::quicktimeTimeCodeDef(*all).flags, 8);

    auto plain = std::make_shared<KQTimecodeDefinition>(KQFrameRate::frameRateWithType(1), true, false, true);
    EXPECT_EQ(KUQuicktimeTimecode::quicktimeTimeCodeDef(*plain).flags, 5);
    KQTimecodeRecord negative(plain, 1, 2, 3, 4, true);
    const KPTimeCodeRecord bytes = KUQuicktimeTimecode::quicktimeTimeCodeRecord(negative);
    EXPECT_EQ(bytes.t.hours, 1);
    // The sign travels in the top bit of the minutes: 2 | 0x80 = 0x82. The hours byte stays 1.
    EXPECT_EQ(bytes.t.minutes, 0x82);
    EXPECT_EQ(bytes.t.seconds, 3);
    EXPECT_EQ(bytes.t.frames, 4);

    all->setIsCounter(true);
    // The counter field keeps the low 32 bits, so 2^32 + 7 comes out as 7.
    KQTimecodeRecord counter(all, (qint64(1) << 32) + 7);
    EXPECT_EQ(KUQuicktimeTimecode::quicktimeTimeCodeRecord(counter).counter, 7);
}

TEST(KQTimeHelper, TimeScalesAndFrameDurations)
{
    struct Row
    {
        float fps;
        qint32 scale;
        qint64 duration;
    };
    // Scale divided by duration gives the rate: 5994 / 100 = 59.94 and 23976 / 1000 = 23.976. A
    // rate outside the table gives 0 for both, even when it is close to a known one, as 29.9 is to
    // 29.97; callers must check before dividing.
    const Row rows[] = {{60, 6000, 100},  {59.94f, 5994, 100}, {50, 5000, 100},     {30, 3000, 100},
                        {29.97f, 30000, 1001}, {25, 2500, 100}, {24, 2400, 100},    {23.976f, 23976, 1000},
                        {48, 0, 0},       {29.9f, 0, 0},       {59.9f, 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fps);
        EXPECT_EQ(KQTimeHelper::timeScaleForFPS(row.fps), row.scale);
        EXPECT_EQ(KQTimeHelper::frameDurationForFPS64bit(row.fps), row.duration);
        EXPECT_EQ(KQTimeHelper::frameDurationForFPS32bit(row.fps), qint32(row.duration));
    }
    for (qint32 scale : {2400, 2500, 3000, 5000, 5994, 6000, 23976, 30000})
        EXPECT_TRUE(KQTimeHelper::isValidTimeScale(scale));
    // 600 is a common movie time scale but not one that the lookup above hands out.
    EXPECT_FALSE(KQTimeHelper::isValidTimeScale(600));
    EXPECT_FALSE(KQTimeHelper::isValidTimeValue(0));
}

} // namespace
