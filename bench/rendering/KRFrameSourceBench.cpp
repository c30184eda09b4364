// Random access to 200 shuffled frames of a long-GOP H.264 clip through the movie frame source
// against a hand-written libavformat/libavcodec loop in the same run that seeks to the key frame
// at or before each frame and decodes forward to it (without the source's conversion to float).
#include "bench/KorvaneBenchGoal.h"
#include "bench/rendering/KRBenchSeekAndDecode.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRFrameSourceRegistry.h"
#include "platform/rendering/sources/KRMovieFrameSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Has ffmpeg encode a short clip, draws one list of frame numbers and lets both decoders serve
// that list in the same order. Each run opens the clip anew on both sides, so the cost of opening
// is in both times. The two sides alternate over three rounds and the smallest time of each is
// kept. Decoded-frame counts are printed beside the times to show how much decoding a request
// cost, and the ratio's goal sets the exit status.
constexpr int kSourceBenchFrames = 300;
constexpr int kSourceBenchRequests = 200;

// Seeks and decodes each frame by hand; answers the frames decoded, or -1 on a failure.
long long sourceBenchByHand(const QByteArray& path, const std::vector<int>& frames)
{
    // A fresh decoder for each call starts the count at 0 and puts the opening inside the timed
    // part.
    KRBenchSeekAndDecode movie(path.constData());
    for (int n : frames) {
        if (!movie.decodeFrame(n))
            return -1;
    }
    // Includes the frames passed on the way: from a key frame at 96, frame 100 takes about five.
    return movie.decoded;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    QTemporaryDir folder;
    if (ffmpeg.isEmpty() || !folder.isValid()) {
        std::fprintf(stderr, "ffmpeg is not installed\n");
        return 1;
    }
    const QString clip = folder.filePath(QStringLiteral("longgop.mov"));
    QProcess encode;
    // A group of 48 at 24 fps puts key frames at most two seconds apart.
    encode.start(ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=1280x720:r=24", "-frames:v",
                          QString::number(kSourceBenchFrames), "-c:v", "libx264", "-g", "48", "-bf", "2", "-pix_fmt",
                          "yuv420p", clip});
    if (!encode.waitForFinished(300000) || encode.exitCode() != 0) {
        std::fprintf(stderr, "the clip could not be made\n");
        return 1;
    }
    std::vector<int> frames;
    // The fixed seed gives the same requests on each run, and mt19937's sequence is set by the C++
    // standard. Frame numbers may repeat.
    std::mt19937 random(61);
    for (int i = 0; i < kSourceBenchRequests; ++i)
        frames.push_back(int(random() % kSourceBenchFrames));

    KRPlayable playable;
    playable.playingCateogory = 1;
    playable.movieFilePath = clip;
    // Larger than a real run's time, so the first round replaces it.
    double source = 1e9, byHand = 1e9;
    quint64 sourceDecoded = 0;
    long long handDecoded = 0;
    bool ok = true;
    for (int run = 0; run < 3; ++run) {
        source = std::min(source, korvaneBenchFastest(1, [&] {
                              auto opened = KRFrameSourceRegistry::shared().frameSourceForPlayable(playable, nullptr);
                              auto* movie = dynamic_cast<KRMovieFrameSource*>(opened.get());
                              ok = movie && ok;
                              // `ok` stands last so that the remaining frames are still requested
                              // after a miss; one miss keeps it false.
                              for (int n : frames)
                                  ok = movie && movie->imageForFrameAtIndex(std::uint32_t(n)) && ok;
                              // Assigned, not added up, because the source is new in each run; the
                              // average below is for one run.
                              sourceDecoded = movie ? movie->framesDecoded() : 0;
                          }));
        byHand = std::min(byHand,
                          korvaneBenchFastest(1, [&] { handDecoded = sourceBenchByHand(QFile::encodeName(clip), frames); }));
    }
    if (!ok || handDecoded < 0) {
        std::fprintf(stderr, "a frame could not be decoded\n");
        return 1;
    }
    std::printf("%d shuffled frames of a long-GOP H.264 clip (1280 x 720, GOP 48): source %.1f ms (%.1f frames decoded per "
                "request), by hand %.1f ms (%.1f frames decoded per request)\n",
                kSourceBenchRequests, source * 1e3, double(sourceDecoded) / kSourceBenchRequests, byHand * 1e3,
                double(handDecoded) / kSourceBenchRequests);
    ok = korvaneBenchGoal("frame source random access / seek-and-decode by hand", source / byHand, "<=", 1.2, "x");
    return ok ? 0 : 1;
}
