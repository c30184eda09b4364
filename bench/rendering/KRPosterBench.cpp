// Posters of 1920 × 1080 clips (half long-GOP H.264, half ProRes) at their middle frame as
// 512-px JPEGs, through the preview image generator (with the final steps every preview passes:
// render flip and crop) against a hand-written libavformat/libavcodec/libswscale loop that seeks,
// decodes, scales and writes the same JPEGs with Qt's writer at quality 80, in the same run.
#include "bench/KorvaneBenchClips.h"
#include "bench/KorvaneBenchGoal.h"
#include "bench/KorvaneBenchProcess.h"
#include "bench/rendering/KRBenchFinalSteps.h"
#include "bench/rendering/KRBenchSeekAndDecode.h"
#include "platform/rendering/KRFilterProviding.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRPreviewExportSettings.h"
#include "platform/rendering/KRPreviewImageGenerator.h"
#include "platform/rendering/KRRenderingProcessDelegate.h"
#include "platform/rendering/KRTimeline.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <thread>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

// 100 clips: one H.264 and one ProRes clip are encoded and copied 49 times each.
constexpr int kPosterBenchClips = 100;
// The count and the middle frame go together: (48 - 1) / 2 is 23 in integer division. With the GOP
// of 24 that the report line names, frame 23 counted from zero is the last one before the second
// key frame, so a seek to it still means decoding a whole group of the H.264 clips.
constexpr int kPosterBenchFrames = 48;
constexpr int kPosterBenchMiddle = (kPosterBenchFrames - 1) / 2;

// Gives each timeline item the same final filter, so the generator does its flip and crop on every
// poster. The 1920 × 1080 passed with the parameters has to match the size of the clips.
class PosterBenchProvider : public KRFilterProviding
{
public:
    std::shared_ptr<KPFilter> filterForTimelineItem(const KRTimelineItem&) override { return krBenchFinalSteps(); }
    QVariantMap filterParametersForTimelineItem(const KRTimelineItem&) override
    {
        return krBenchFinalStepParameters(1920, 1080);
    }
};

// Frames and finished items need no handling here, because main waits with waitUntilFinished() and
// afterwards counts the files on disk.
class PosterBenchDelegate : public KRRenderingProcessDelegate
{
public:
    std::atomic<bool> ended{false};
    void didRenderFrames(const QVariantList&) override {}
    void didFinishRenderingOfTimelineItem(const KRTimelineItem&) override {}
    void didFinishRenderingOfTimeline(const KRTimeline&) override { ended = true; }
    void didCancelledRenderingOfTimeline(const KRTimeline&) override { ended = true; }
};

// One poster by hand; false on a failure.
bool posterByHand(const QString& clip, const QString& poster)
{
    KRBenchSeekAndDecode movie(QFile::encodeName(clip).constData());
    if (!movie.decodeFrame(kPosterBenchMiddle))
        return false;
    const AVFrame* frame = movie.frame;
    // 1920 / 512 and 1080 / 288 are both 3.75, so the picture keeps its shape. The row step is
    // taken from the image because Qt aligns rows to 4 bytes; here 512 × 3 = 1536 needs no
    // padding.
    QImage image(512, 288, QImage::Format_RGB888);
    // The source size and pixel format come from the decoded frame, since H.264 and ProRes clips
    // may decode to different formats. Building the context for each poster is part of the
    // measured time.
    SwsContext* sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), 512, 288, AV_PIX_FMT_RGB24,
                                     SWS_BICUBIC, nullptr, nullptr, nullptr);
    uint8_t* planes[1] = {image.bits()};
    const int strides[1] = {int(image.bytesPerLine())};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(sws);
    // The picture is saved under a temporary name first, so the final name appears only once the
    // JPEG has been written. The format is named in save() because the suffix .part does not tell
    // it.
    const QString temporary = poster + QStringLiteral(".part");
    // QFile::rename does not replace an existing file, so each poster needs a name of its own;
    // main puts the round into it.
    return image.save(temporary, "JPEG", 80) && QFile::rename(temporary, poster);
}

} // namespace

// Exits with 1 when the setup fails, a poster is missing or the goal is missed, and with 0
// otherwise. The clips are made before either side is timed.
int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    QTemporaryDir folder;
    if (ffmpeg.isEmpty() || !folder.isValid()) {
        std::fprintf(stderr, "ffmpeg is not installed\n");
        return 1;
    }
    const QStringList clips =
        korvaneBenchPatternMovies(ffmpeg, folder.path(), QStringLiteral("clip"), kPosterBenchClips, kPosterBenchFrames, 24);
    if (clips.isEmpty())
        return 1;
    // Each side has its own folder, so the count at the end sees the generator's posters alone.
    QDir().mkpath(folder.filePath(QStringLiteral("generator")));
    QDir().mkpath(folder.filePath(QStringLiteral("hand")));
    auto provider = std::make_shared<PosterBenchProvider>();
    // Numbers the rounds for the file names, such as 0-0.jpg and 2-99.jpg. Without it later rounds
    // would reuse the names and the final count could not reach 300.
    int round = 0;
    // Building the timeline and its settings is timed together with the rendering.
    const double generator = korvaneBenchFastest(3, [&] {
        auto timeline = std::make_shared<KRTimeline>();
        for (int k = 0; k < clips.size(); ++k) {
            auto playable = std::make_shared<KRPlayable>();
            playable->playingCateogory = 1;
            playable->movieFilePath = clips[k];
            playable->frameCount = kPosterBenchFrames;
            auto settings = std::make_shared<KRPreviewExportSettings>();
            settings->setOutputMode(2);
            settings->setOutputSizeEnum(nullptr);
            settings->setOutputSize(QSizeF(512, 288));
            settings->setFileType(1);
            settings->setPreviewFrameIndex(kPosterBenchMiddle);
            settings->setExportFilePath(folder.filePath(QStringLiteral("generator/%1-%2.jpg").arg(round).arg(k)));
            auto item = KRTimelineItem::initWithPlayable(playable);
            item->setExportSettings(settings);
            timeline->addObjectToItems(item);
        }
        ++round;
        // The generator gets a plain pointer to the delegate. Declared first, the delegate is
        // destroyed after the generator, and that order has to stay.
        PosterBenchDelegate delegate;
        KRPreviewImageGenerator posters;
        posters.setTimeline(timeline);
        posters.setFilterProvider(provider);
        posters.setDelegate(&delegate);
        posters.startRendering();
        // Keeps the whole rendering inside the timed round and the delegate alive until it is
        // over.
        posters.waitUntilFinished();
    });
    bool ok = true;
    // The hand-written side starts again at round 0, in its own folder.
    round = 0;
    const double byHand = korvaneBenchFastest(3, [&] {
        // posterByHand stands before ok in the condition, so the remaining posters are still made
        // after one has failed.
        for (int k = 0; k < clips.size(); ++k)
            ok = posterByHand(clips[k], folder.filePath(QStringLiteral("hand/%1-%2.jpg").arg(round).arg(k))) && ok;
        ++round;
    });
    const int written = int(QDir(folder.filePath(QStringLiteral("generator"))).entryList(QDir::Files).size());
    // Three rounds of 100 clips have to leave 300 files; with fewer, the times would not compare
    // equal work.
    if (!ok || written != 3 * kPosterBenchClips) {
        std::fprintf(stderr, "posters missing: %d of %d written by the generator\n", written, 3 * kPosterBenchClips);
        return 1;
    }
    std::printf("%d posters of 1920 x 1080 clips (half H.264 GOP 24, half ProRes 422): generator %.1f ms, by hand %.1f ms\n",
                kPosterBenchClips, generator * 1e3, byHand * 1e3);
    // The ratio is generator time over hand time: 480 ms against 400 ms gives 1.2 and meets the
    // goal of 1.3.
    return korvaneBenchGoal("posters / seek, decode, scale and JPEG by hand", generator / byHand, "<=", 1.3, "x") ? 0 : 1;
}
