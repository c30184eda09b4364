// Sequential playback and a random seek of a 1920 × 1080 MPEG-2 4:2:2 C300 clip (made by ffmpeg
// in a temporary folder), in CPU time; run it under `taskset -c 0,1`. The baseline is a
// hand-written loop that reads the same frames with the reader's videoDataForIndex and decodes
// them with libavcodec, with the same float conversion.

#include "bench/KorvaneBenchGoal.h"
#include "decoders/mxf/KvnMXFFileC300.h"
#include "decoders/mxf/rendering/KRC300FrameSource.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/sources/KRFFmpegFrames.h"

#include <QProcess>
#include <QTemporaryDir>

#include <ctime>
#include <functional>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double fastestCpu(int runs, const std::function<void()>& work)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const double start = cpuSeconds();
        work();
        best = std::min(best, cpuSeconds() - start);
    }
    return best;
}

// Decodes stored frames [first, end) and converts every frame that comes out.
void handLoop(KvnMXFFileC300& reader, std::uint32_t first, std::uint32_t end)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto drain = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            (void)KRFFmpegFrames::imageOfFrame(*frame, false, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, nullptr);
        }
    };
    for (std::uint32_t i = first; i < end; ++i) {
        const std::optional<QByteArray> data = reader.videoDataForIndex(i);
        if (!data || av_new_packet(packet, int(data->size())) < 0) {
            break;
        }
        std::memcpy(packet->data, data->constData(), std::size_t(data->size()));
        avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        drain();
    }
    avcodec_send_packet(context, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("NAME01.MXF"));
    const int made = QProcess::execute(
        QStringLiteral("ffmpeg"),
        {"-nostdin",  "-loglevel", "error", "-f",         "lavfi",    "-i",      "testsrc2=size=1920x1080:rate=25",
         "-frames:v", "60",        "-c:v",  "mpeg2video", "-pix_fmt", "yuv422p", "-b:v",
         "50M",       "-g",        "12",    "-bf",        "2",        "-f",      "mxf",
         path});
    if (made != 0) {
        std::printf("ffmpeg could not make the clip\n");
        return 1;
    }
    KRPlayable playable;
    playable.playingCateogory = 1;
    playable.movieFilePath = path;
    KvnMXFFileC300 reader(path);
    reader.prepareFrameOffsets();
    const std::uint32_t frames = std::uint32_t(reader.duration());

    const double loop = fastestCpu(3, [&] { handLoop(reader, 0, frames); });
    const double source = fastestCpu(3, [&] {
        auto s = KRC300FrameSource::open(playable);
        for (std::uint32_t n = 0; n < s->frameCount(); ++n) {
            (void)s->imageForFrameAtIndex(n);
        }
    });
    // A seek to frame 40 of a source just opened (its first frame shown).
    double seek = 1e9;
    for (int run = 0; run < 3; ++run) {
        auto seeking = KRC300FrameSource::open(playable);
        const double start = cpuSeconds();
        (void)seeking->imageForFrameAtIndex(40);
        seek = std::min(seek, cpuSeconds() - start);
    }
    // The loop decodes from the key frame at or before frame 40's stored frame through it.
    std::uint32_t stored = 0;
    for (std::uint32_t i = 0; i < frames; ++i) {
        if (reader.frameEntryForIndex(i)->displayPosition == 40) {
            stored = i;
        }
    }
    std::uint32_t key = stored;
    while (key > 0 && !reader.frameEntryForIndex(key)->keyFrame) {
        --key;
    }
    const double seekLoop = fastestCpu(3, [&] { handLoop(reader, key, stored + 1); });
    std::printf("sequential: %.1f frames/s of CPU (loop %.1f)\n", frames / source, frames / loop);
    korvaneBenchGoal("C300 sequential playback / hand loop (CPU)", source / loop, "<=", 1.1);
    korvaneBenchGoal("C300 random seek / hand loop from the key frame (CPU)", seek / seekLoop, "<=", 1.2);
    return 0;
}
