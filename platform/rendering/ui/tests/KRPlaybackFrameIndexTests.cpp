// Clips whose frames carry their own index, burnt in as 16 blocks (bit b of the index is block b,
// light grey for 1, dark grey for 0: off the lattice points of a baked grade), played through the real view: the frames
// shown are the ones the clock made due.
#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPImage.h"
#include "platform/image/KPImageContext.h"
#include "platform/rendering/KRFilterProviding.h"
#include "platform/rendering/KRFrameRenderer.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRPlaybackClock.h"
#include "platform/rendering/KRPlayer.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/rendering/tests/KRRampClipFixtures.h"
#include "platform/rendering/ui/KRPlaybackView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <chrono>
#include <mutex>

#include <gtest/gtest.h>

namespace {

// The highest index is 71, which needs 7 bits, so blocks 7 to 15 stay dark in these clips.
constexpr int kIndexClipFrames = 72;
constexpr int kIndexBits = 16;
// The block under column X is floor(X × 16 / W), and dividing N by that power of two, modulo 2,
// picks its bit. Frame 5 thus has blocks 0 and 2 at 200 and the rest at 60. Chroma at 128 keeps
// the blocks grey.
const char* const kIndexBurnIn = "geq=lum='if(mod(floor(N/pow(2,floor(X*16/W))),2),200,60)':cb=128:cr=128";

// One clip to encode and play. rate and fps must state the same speed: ffmpeg encodes with the
// first, while the playable and the clock steps use the second.
struct IndexClip
{
    const char* name;
    const char* rate; // as ffmpeg takes it
    double fps;
    QStringList encoding;
    bool sequence = false; // a numbered DPX file per frame
};

// The playable of a clip made once per program run.
std::shared_ptr<KRPlayable> indexClipPlayable(const IndexClip& clip)
{
    SourceTestFixtures& fixtures = SourceTestFixtures::shared();
    auto playable = std::make_shared<KRPlayable>();
    playable->name = QString::fromLatin1(clip.name);
    playable->frameCount = kIndexClipFrames;
    playable->fps = clip.fps;
    playable->pixelWidth = 320;
    playable->pixelHeight = 180;
    QString output;
    if (clip.sequence) {
        const QString folder = fixtures.path(QStringLiteral("index-%1").arg(clip.name));
        QDir().mkpath(folder);
        playable->playingCateogory = 0;
        playable->prefix = folder + QStringLiteral("/frame.");
        playable->numberOfDigits = 4;
        playable->startFrame = 0;
        playable->endFrameInclusive = kIndexClipFrames - 1;
        playable->postfix = QStringLiteral(".dpx");
        output = playable->prefix + QStringLiteral("%04d.dpx");
        // The presence of frame 0000 stands for the whole sequence, and ffmpeg is not run again.
        if (QFile::exists(playable->prefix + QStringLiteral("0000.dpx")))
            return playable;
    } else {
        playable->playingCateogory = 1;
        playable->movieFilePath = fixtures.path(QStringLiteral("index-%1.mov").arg(clip.name));
        output = playable->movieFilePath;
        if (QFile::exists(output))
            return playable;
    }
    // The colour source has no end of its own, so -frames:v sets the length. The encoding options
    // follow the input and precede the output, which makes them apply to the output. A sequence
    // needs -start_number 0 because ffmpeg numbers image files from 1 by default, while the
    // playable starts at frame 0.
    fixtures.run(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y", "-f", "lavfi", "-i",
                                                       QStringLiteral("color=c=black:s=320x180:r=%1,format=yuv444p,%2")
                                                           .arg(QLatin1String(clip.rate), QLatin1String(kIndexBurnIn)),
                                                       "-frames:v", QString::number(kIndexClipFrames)} +
                                               clip.encoding +
                                               (clip.sequence ? QStringList{"-start_number", "0"} : QStringList{}) +
                                               QStringList{output});
    return playable;
}

// The index burnt into a shown image: each block's centre on the middle row, black or white.
int indexOfImage(const QImage& image)
{
    int index = 0;
    for (int bit = 0; bit < kIndexBits; ++bit) {
        // Sampling the centre keeps clear of block edges, where scaling and compression mix
        // neighbours. At a width of 320, bit 0 is read at x = 10 and bit 15 at x = 310.
        const int x = int((bit + 0.5) * image.width() / kIndexBits);
        // 128 lies about midway between the two burnt-in greys, 60 and 200, so coding errors of a
        // few levels do not flip a bit.
        if (qGray(image.pixel(x, image.height() / 2)) > 128)
            index |= 1 << bit;
    }
    return index;
}

// One shown frame: the number the player gave it beside the number read from its pixels, so that a
// test can tell a wrong picture from a wrong count.
struct IndexShown
{
    std::uint32_t frame;
    int burntIn;
    double seconds; // steady time after play
    QImage image;
};

// The view's shown frames, noted on the main thread.
class IndexRecorder
{
public:
    explicit IndexRecorder(KRPlaybackView& view) : mStart(std::chrono::steady_clock::now())
    {
        // The observer captures this recorder by address, so the recorder must stay where it is
        // while the view delivers frames.
        view.setShownFrameObserver([this](const KRPlayerFrame& frame) {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - mStart).count();
            shown.push_back({frame.frame, indexOfImage(frame.image), seconds, frame.image});
        });
    }
    // Called just before play, so the list starts with the first frame played and the measured
    // seconds are never shorter than the time since play.
    void restart()
    {
        shown.clear();
        mStart = std::chrono::steady_clock::now();
    }
    // Looks at the latest shown frame only. It returns at once if that is already the wanted one,
    // and if playback runs past the wanted frame it keeps waiting until the deadline and returns
    // false.
    bool waitFor(std::uint32_t frame, int milliseconds = 30000)
    {
        QDeadlineTimer deadline(milliseconds);
        while (shown.empty() || shown.back().frame != frame) {
            if (deadline.hasExpired())
                return false;
            // Frames are noted on this thread, so its events must be processed for the list to
            // grow. The short slice lets the deadline be checked again.
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        }
        return true;
    }
    std::vector<IndexShown> shown;

private:
    std::chrono::steady_clock::time_point mStart;
};

// The rows mix whole and fractional rates, movies and numbered files. The H.264 rows use B-frames,
// so their frames are stored in another order than they are shown. The 29.97 row starts at
// drop-frame timecode 00:59:59;28, two frames before the hour, so the timecode rolls over within
// the clip.
const IndexClip kIndexClips[] = {
    {"prores422hq-23976", "24000/1001", 24000.0 / 1001.0, {"-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le"}},
    {"h264-24", "24", 24.0, {"-c:v", "libx264", "-g", "24", "-bf", "2", "-pix_fmt", "yuv420p"}},
    {"dnxhr-25", "25", 25.0, {"-c:v", "dnxhd", "-profile:v", "dnxhr_sq", "-pix_fmt", "yuv422p"}},
    {"h264-2997df",
     "30000/1001",
     30000.0 / 1001.0,
     {"-c:v", "libx264", "-g", "30", "-bf", "3", "-pix_fmt", "yuv420p", "-timecode", "00:59:59;28"}},
    {"prores422hq-5994", "60000/1001", 60000.0 / 1001.0, {"-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le"}},
    {"dpx10-24", "24", 24.0, {"-c:v", "dpx", "-pix_fmt", "gbrp10le"}, true},
};

// On the stepped clock every frame is due in turn: each is shown once, in order, and is its own.
// On the steady clock late frames are passed over: the shown frames only go forward, none comes
// before it is due, and each is the frame its index names.
TEST(KRPlaybackView, theFramesShownAreTheFramesDue)
{
    SOURCE_TEST_NEEDS_FFMPEG();
    for (const IndexClip& clip : kIndexClips) {
        SCOPED_TRACE(clip.name);
        const auto playable = indexClipPlayable(clip);
        const auto timeline = KRTimeline::timelineWithTimelineItems({KRTimelineItem::initWithPlayable(playable)});
        {
            auto clock = std::make_shared<KRSteppedPlaybackClock>();
            KRPlaybackView view(nullptr, clock);
            view.resize(160, 90);
            view.show();
            IndexRecorder recorder(view);
            // Both passes share this timeline, and the first leaves its playhead at the end, so
            // each pass sets it back before handing the timeline to the view.
            timeline->setPlayhead(0);
            view.setTimeline(timeline);
            ASSERT_TRUE(recorder.waitFor(0));
            EXPECT_EQ(recorder.shown.back().burntIn, 0);
            recorder.restart();
            view.play();
            for (std::uint32_t n = 1; n < kIndexClipFrames; ++n) {
                // Steps by one frame duration and waits for that frame before stepping again. Two
                // steps without a wait could make a frame late and have it passed over.
                clock->advance(1.0 / clip.fps);
                ASSERT_TRUE(recorder.waitFor(n)) << "frame " << n;
            }
            // Frame 0 was shown before the restart, so frames 1 to 71 remain: 71 entries, with
            // entry i holding frame i + 1.
            ASSERT_EQ(recorder.shown.size(), size_t(kIndexClipFrames - 1));
            for (size_t i = 0; i < recorder.shown.size(); ++i) {
                EXPECT_EQ(recorder.shown[i].frame, std::uint32_t(i + 1));
                EXPECT_EQ(recorder.shown[i].burntIn, int(i + 1)) << "shown " << i;
            }
            // Nothing called stop: showing the last frame must have ended play.
            EXPECT_FALSE(view.isPlaying());
        }
        {
            KRPlaybackView view;
            view.resize(160, 90);
            view.show();
            IndexRecorder recorder(view);
            timeline->setPlayhead(0);
            view.setTimeline(timeline);
            ASSERT_TRUE(recorder.waitFor(0));
            recorder.restart();
            view.play();
            QDeadlineTimer deadline(60000);
            while (view.isPlaying() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            ASSERT_FALSE(view.isPlaying());
            // Handles events still queued when play ended, before the list is read.
            QCoreApplication::processEvents();
            const auto& shown = recorder.shown;
            // With fewer than two frames the order check below would compare nothing.
            ASSERT_GT(shown.size(), 1u);
            for (size_t i = 0; i < shown.size(); ++i) {
                EXPECT_EQ(shown[i].burntIn, int(shown[i].frame)) << "shown " << i;
                // Frame n is due n frame durations after play: never shown before.
                EXPECT_LE(double(shown[i].frame), shown[i].seconds * clip.fps + 1e-6) << "shown " << i;
                if (i > 0)
                    EXPECT_GT(shown[i].frame, shown[i - 1].frame) << "shown " << i;
            }
            // Each frame after the first must be accounted for as either shown or dropped, 71 in
            // all. How they split depends on the machine's speed.
            EXPECT_EQ(view.player().framesShown() + view.player().framesDropped(), std::uint64_t(kIndexClipFrames - 1));
        }
    }
}

// The grade as the render path applies it (KorvaneCDL with a power and saturation), and the
// played frame within 1/255 of the rendered one.
class IndexGradeProvider final : public KRFilterProviding
{
public:
    std::shared_ptr<KPFilter> filterForTimelineItem(const KRTimelineItem&) override
    {
        return KPFilterRegistry::shared().filterWithName(QStringLiteral("KorvaneCDL"));
    }
    QVariantMap filterParametersForTimelineItem(const KRTimelineItem&) override
    {
        // Red, green and blue each get a different kind of change, so swapped channels or a
        // skipped step would show in the comparison.
        return {{QStringLiteral("inputSlopeR"), 0.8},
                {QStringLiteral("inputOffsetG"), 0.1},
                {QStringLiteral("inputPowerB"), 1.4},
                {QStringLiteral("inputSaturation"), 0.6}};
    }
};

TEST(KRPlaybackView, aGradedFrameShownIsTheRenderPathsFrame)
{
    SOURCE_TEST_NEEDS_FFMPEG();
    const auto playable = indexClipPlayable(kIndexClips[0]);
    const auto item = KRTimelineItem::initWithPlayable(playable);
    const auto timeline = KRTimeline::timelineWithTimelineItems({item});
    // The view and the renderer are both given this one provider, so they grade with the same
    // filter and parameters.
    auto provider = std::make_shared<IndexGradeProvider>();
    auto clock = std::make_shared<KRSteppedPlaybackClock>();
    KRPlaybackView view(nullptr, clock);
    // Matches the clip's 320 × 180 pixels.
    view.resize(320, 180);
    view.show();
    view.setFilterProvider(provider);
    IndexRecorder recorder(view);
    timeline->setPlayhead(0);
    view.setTimeline(timeline);
    ASSERT_TRUE(recorder.waitFor(0));
    view.play();
    for (std::uint32_t n = 1; n <= 12; ++n) {
        clock->advance(1.0 / kIndexClips[0].fps);
        ASSERT_TRUE(recorder.waitFor(n));
    }
    view.stop();
    KRFrameRenderer renderer;
    for (const IndexShown& shown : recorder.shown) {
        // This test does not restart the recorder, so the list still begins with frame 0, shown
        // before play.
        if (shown.frame == 0)
            continue;
        QByteArray pixels;
        QSize size;
        ASSERT_TRUE(renderer.renderItem(*item, shown.frame, provider.get(), pixels, size));
        ASSERT_EQ(size, shown.image.size());
        const auto* rendered = reinterpret_cast<const float*>(pixels.constData());
        // Keeps the largest difference in the frame, so a bad frame gives one failure rather than
        // one for each pixel.
        int worst = 0;
        for (int y = 0; y < size.height(); y += 3)
            for (int x = 0; x < size.width(); x += 3) {
                const QColor colour = shown.image.pixelColor(x, y);
                // The renderer's pixels are four floats each, in rows without padding: pixel (3,
                // 3) starts at float (3 × 320 + 3) × 4 = 3852.
                const float* p = rendered + (qsizetype(y) * size.width() + x) * 4;
                const int channels[3] = {colour.red(), colour.green(), colour.blue()};
                // The rendered floats are brought to 8 bits before comparing: values beyond 0 to 1
                // are clamped, since the shown image cannot hold them, and 0.5 becomes 127.5,
                // rounded to 128.
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(channels[k] - int(std::lround(std::clamp(p[k], 0.0f, 1.0f) * 255.0f))));
            }
        EXPECT_LE(worst, 1) << "frame " << shown.frame;
    }
}

} // namespace
