#include "utilities/timecode/KUCalc.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "utilities/timecode/KUTimecode.h"

#include <cstdio>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/timecode.h>
}

// FFmpeg's timecode functions are the reference for 29.97 drop frame.
namespace {

constexpr AVRational kNtsc = {30000, 1001};
constexpr int kFramesPerDay = 24 * 107892; // real frames at 29.97 in 24 hours of labels

QString ourForm(const char* ffmpegText)
{
    // FFmpeg writes HH:MM:SS;FF for drop frame.
    return QString::fromLatin1(ffmpegText).replace(QLatin1Char(';'), QLatin1Char('.'));
}

TEST(KUDropFrameAgreement, EveryFrameOfADayFormatsAsFFmpegDoes)
{
    AVTimecode tc;
    ASSERT_EQ(av_timecode_init(&tc, kNtsc, AV_TIMECODE_FLAG_DROPFRAME, 0, nullptr), 0);
    KUCalc calc;
    calc.setFps(4);
    char buffer[AV_TIMECODE_STR_SIZE];
    for (int frame = 0; frame < kFramesPerDay; ++frame)
        ASSERT_EQ(calc.stringFromFramecount(frame), ourForm(av_timecode_make_string(&tc, buffer, frame)))
            << "frame " << frame;
    // The timecode value takes the same path.
    for (int frame = 0; frame < kFramesPerDay; frame += 4999)
        ASSERT_EQ(KUTimecode(frame, 29.97f, true).timecodeString(),
                  ourForm(av_timecode_make_string(&tc, buffer, frame)));
}

TEST(KUDropFrameAgreement, EveryLabelReadsAsFFmpegReadsIt)
{
    KUCalc calc;
    calc.setFps(4);
    int labels = 0;
    for (int h = 0; h < 24; ++h)
        for (int m = 0; m < 60; ++m)
            for (int s = 0; s < 60; ++s)
                for (int f = 0; f < 30; ++f) {
                    const bool skipped = s == 0 && f < 2 && m % 10 != 0;
                    char ffmpegText[16];
                    std::snprintf(ffmpegText, sizeof ffmpegText, "%02d:%02d:%02d;%02d", h, m, s, f);
                    const QString text = ourForm(ffmpegText);
                    const double ours = calc.framecountPTFromString(text);
                    if (skipped) {
                        // Drop frame has no such label; it reads as the frame before it.
                        const QString before = QString::asprintf("%02d:%02d:59.29", h, m - 1);
                        ASSERT_EQ(ours, calc.framecountPTFromString(before)) << text.toStdString();
                        continue;
                    }
                    AVTimecode tc;
                    ASSERT_EQ(av_timecode_init_from_string(&tc, kNtsc, ffmpegText, nullptr), 0);
                    ASSERT_EQ(ours, double(tc.start)) << text.toStdString();
                    ++labels;
                    // The whole grammar on a sample of them.
                    if (labels % 4999 == 0) {
                        ASSERT_EQ(calc.evalPTToFrames(text).toDouble(), double(tc.start)) << text.toStdString();
                    }
                }
    EXPECT_EQ(labels, kFramesPerDay);
}

} // namespace
