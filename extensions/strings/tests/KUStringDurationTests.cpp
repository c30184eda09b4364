/*
 * Pins the wording of durations given as frame counts, seconds or time intervals, where the size
 * of the value picks the unit and the precision. Each table feeds one formatter and prints the
 * failing input.
 */
#include "extensions/strings/KUStringDuration.h"
#include "extensions/strings/tests/KUTestPrinters.h"

#include <gtest/gtest.h>

using namespace KUStringDuration;

namespace {

TEST(KUStringDuration, Texts)
{
    // At 25 frames a second, 50 frames are still counted as frames while 75 become 3 seconds. 1474
    // / 25 is 58.96 and reads "58 sec", so the fraction is cut, not rounded.
    const std::tuple<qint32, float, const char*> frames[] = {
        {1, 25, "1 frame"},        {50, 25, "50 frames"}, {75, 25, "3 sec"},        {1500, 25, "1:00 min"},
        {88500, 25, "0:59:00 h"},  {48, 0, "48 frames"},  {0, 25, "0 frames"},      {90000, 25, "1:00:00 h"},
        {1474, 25, "58 sec"},
    };
    for (const auto& [count, fps, text] : frames)
        EXPECT_EQ(humanReadableStringForDuration(count, fps), text) << count << " at " << fps;

    const std::pair<float, const char*> seconds[] = {
        {0, "0 sec"},     {0.05f, "0.05 sec"},   {2.26f, "2.3 sec"},  {-3, "-3.00 sec"},
        {75, "1:15 min"}, {10.4f, "10 sec"},     {3600, "1:00:00 h"},
    };
    for (const auto& [value, text] : seconds)
        EXPECT_EQ(humanReadableStringForDuration(value), text) << value;

    // 2250 / 25 is 90 seconds, hence "1 min 30 sec". With a rate of 0, 1440 frames still give a
    // minute, which matches 24 frames a second.
    const std::tuple<quint64, float, const char*> rounded[] = {
        {2250, 25, "1 min 30 sec"}, {3000, 25, "2 min"}, {135000, 25, "1 h 30 min"},
        {250, 25, "10 sec"},        {90000, 25, "1 h"},  {1440, 0, "1 min"},
    };
    for (const auto& [count, fps, text] : rounded)
        EXPECT_EQ(humanReadableStringForFrames(count, fps), text) << count;

    // Here the value is rounded: 170 seconds are 2.83 minutes and read "3 minutes".
    const std::pair<double, const char*> intervals[] = {
        {30, "30 seconds"},     {60, "about 1 minute"}, {170, "3 minutes"},
        {0.4, "1 seconds"},     {864000, "1 weeks"},    {3600, "about 1 hour"},
        {86400 * 3, "3 days"},
    };
    for (const auto& [value, text] : intervals)
        EXPECT_EQ(humanReadableStringForTimeInterval(value), text) << value;
}

} // namespace
