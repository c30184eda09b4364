#include "utilities/timecode/KUCalc.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "utilities/timecode/KUTimecode.h"

#include <cstdio>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/timecode.h>
}

// FFmpeg's timecode functions are the reference for 29.97 and 59.94 drop frame.
namespace {

struct DropFrameRate
{
    const char* name;
    AVRational rate;
    float fps;
    KUCalcRateCode code;
    int nominal;
    int hours; // of labels to compare
};

const DropFrameRate kDropFrameRates[] = {
    {"29.97", {30000, 1001}, 29.97f, 4, 30, 24},
    {"59.94", {60000, 1001}, 59.94f, 10, 60, 12},
};

QString ourForm(const char* ffmpegText)
{
    // FFmpeg writes HH:MM:SS;FF for drop frame.
    return QString::fromLatin1(ffmpegText).replace(QLatin1Char(';'), QLatin1Char('.'));
}

TEST(KUDropFrameAgreement, EveryFrameFormatsAsFFmpegDoes)
{
    for (const DropFrameRate& r : kDropFrameRates) {
        SCOPED_TRACE(r.name);
        AVTimecode tc;
        ASSERT_EQ(av_timecode_init(&tc, r.rate, AV_TIMECODE_FLAG_DROPFRAME, 0, nullptr), 0);
        KUCalc calc;
        calc.setFps(r.code);
        // Real frames in the hours compared: each ten minutes of labels drops 9 × (nominal / 15).
        const int frames = r.hours * 6 * (r.nominal * 600 - 9 * r.nominal / 15);
        char buffer[AV_TIMECODE_STR_SIZE];
        for (int frame = 0; frame < frames; ++frame)
            ASSERT_EQ(calc.stringFromFramecount(frame), ourForm(av_timecode_make_string(&tc, buffer, frame)))
                << "frame " << frame;
        // The timecode value takes the same path.
        for (int frame = 0; frame < frames; frame += 4999)
            ASSERT_EQ(KUTimecode(frame, r.fps, true).timecodeString(),
                      ourForm(av_timecode_make_string(&tc, buffer, frame)));
    }
}

TEST(KUDropFrameAgreement, EveryLabelReadsAsFFmpegReadsIt)
{
    for (const DropFrameRate& r : kDropFrameRates) {
        SCOPED_TRACE(r.name);
        KUCalc calc;
        calc.setFps(r.code);
        const int dropped = r.nominal / 15;
        int labels = 0;
        for (int h = 0; h < r.hours; ++h)
            for (int m = 0; m < 60; ++m)
                for (int s = 0; s < 60; ++s)
                    for (int f = 0; f < r.nominal; ++f) {
                        const bool skipped = s == 0 && f < dropped && m % 10 != 0;
                        char ffmpegText[16];
                        std::snprintf(ffmpegText, sizeof ffmpegText, "%02d:%02d:%02d;%02d", h, m, s, f);
                        const QString text = ourForm(ffmpegText);
                        const double ours = calc.framecountPTFromString(text);
                        if (skipped) {
                            // Drop frame has no such label; it reads as the frame before it.
                            const QString before = QString::asprintf("%02d:%02d:59.%02d", h, m - 1, r.nominal - 1);
                            ASSERT_EQ(ours, calc.framecountPTFromString(before)) << text.toStdString();
                            continue;
                        }
                        AVTimecode tc;
                        ASSERT_EQ(av_timecode_init_from_string(&tc, r.rate, ffmpegText, nullptr), 0);
                        ASSERT_EQ(ours, double(tc.start)) << text.toStdString();
                        ++labels;
                        // The whole grammar, and FFmpeg's own form of the text, on a sample of them.
                        if (labels % 4999 == 0) {
                            ASSERT_EQ(calc.evalPTToFrames(text).toDouble(), double(tc.start)) << text.toStdString();
                            ASSERT_EQ(calc.evalPTToFrames(QString::fromLatin1(ffmpegText)).toDouble(), double(tc.start))
                                << ffmpegText;
                        }
                    }
        EXPECT_EQ(labels, r.hours * 6 * (r.nominal * 600 - 9 * dropped));
    }
}

} // namespace
