// The player on 1920 x 1080 ProRes 422 and H.264 clips of 240 frames, graded through "KorvaneCDL"
// and "Korvane3DLUT" (32³) and shown in a 1280 x 720 view offscreen, against hand-written loops
// in the same run: a libavcodec + libswscale decode with the same float RGBA conversion on the
// same threads, a CDL and trilinear LUT loop on the same frames and threads, and a bare
// QPainter::drawImage of the shown image. Figures are CPU time (user and system) per frame.
#include "bench/KorvaneBenchGoal.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPImage.h"
#include "platform/image/KPImageContext.h"
#include "platform/rendering/KRFilterProviding.h"
#include "platform/rendering/KRFrameSource.h"
#include "platform/rendering/KRFrameSourceRegistry.h"
#include "platform/rendering/KRPlaybackClock.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRPlayer.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/rendering/ui/KRPlaybackView.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kPlayerBenchFrames = 240;
constexpr int kPlayerBenchLutSize = 32;
constexpr int kPlayerBenchChainFrames = 12;
const float kPlayerBenchSlope[3] = {1.10f, 0.95f, 1.05f};
const float kPlayerBenchOffset[3] = {0.02f, -0.01f, 0.00f};
const float kPlayerBenchPower[3] = {1.10f, 1.00f, 0.90f};
constexpr float kPlayerBenchSaturation = 0.9f;

double playerBenchCpu()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

double playerBenchResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0.0;
}

// A smooth, not identity, 32³ cube: a gamma per channel with a little crosstalk. Blue fastest.
QByteArray playerBenchCube()
{
    const int n = kPlayerBenchLutSize;
    QByteArray data(qsizetype(n) * n * n * 16, Qt::Uninitialized);
    auto* e = reinterpret_cast<float*>(data.data());
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b, e += 4) {
                const float R = float(r) / (n - 1), G = float(g) / (n - 1), B = float(b) / (n - 1);
                e[0] = std::pow(0.9f * R + 0.1f * G, 0.8f);
                e[1] = std::pow(0.9f * G + 0.1f * B, 0.9f);
                e[2] = std::pow(0.9f * B + 0.1f * R, 1.1f);
                e[3] = 1.0f;
            }
    return data;
}

// The grade as one filter: "KorvaneCDL", then "Korvane3DLUT".
class PlayerBenchGrade final : public KPFilter
{
public:
    PlayerBenchGrade() : KPFilter(QStringLiteral("PlayerBenchGrade"))
    {
        declareInput(kKPFilterInputImageKey, {{kKPFilterAttributeType, kKPFilterAttributeTypeImage}});
        mCDL = KPFilterRegistry::shared().filterWithName(QStringLiteral("KorvaneCDL"));
        mLUT = KPFilterRegistry::shared().filterWithName(QStringLiteral("Korvane3DLUT"));
        const char* channels[3] = {"R", "G", "B"};
        for (int k = 0; k < 3; ++k) {
            mCDL->setValueForKey(kPlayerBenchSlope[k], QStringLiteral("inputSlope") + QLatin1String(channels[k]));
            mCDL->setValueForKey(kPlayerBenchOffset[k], QStringLiteral("inputOffset") + QLatin1String(channels[k]));
            mCDL->setValueForKey(kPlayerBenchPower[k], QStringLiteral("inputPower") + QLatin1String(channels[k]));
        }
        mCDL->setValueForKey(kPlayerBenchSaturation, QStringLiteral("inputSaturation"));
        mLUT->setValueForKey(kPlayerBenchLutSize, QStringLiteral("inputCubeDimension"));
        mLUT->setValueForKey(playerBenchCube(), QStringLiteral("inputCubeData"));
    }

protected:
    std::shared_ptr<KPImage> makeOutputImage() const override
    {
        mCDL->setValueForKey(inputValue(kKPFilterInputImageKey), kKPFilterInputImageKey);
        mLUT->setValueForKey(QVariant::fromValue(KPObjectRef(mCDL->outputImage())), kKPFilterInputImageKey);
        return mLUT->outputImage();
    }

private:
    std::shared_ptr<KPFilter> mCDL;
    std::shared_ptr<KPFilter> mLUT;
};

class PlayerBenchProvider final : public KRFilterProviding
{
public:
    std::shared_ptr<KPFilter> filterForTimelineItem(const KRTimelineItem&) override
    {
        return std::make_shared<PlayerBenchGrade>();
    }
    QVariantMap filterParametersForTimelineItem(const KRTimelineItem&) override { return {}; }
};

// Decodes every frame by hand and converts it as the frame source does: libswscale to planar
// float, then interleaved into RGBA. CPU seconds, or -1 on a failure.
double playerBenchDecodeByHand(const QByteArray& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.constData(), nullptr, nullptr) < 0 || avformat_find_stream_info(format, nullptr) < 0)
        return -1;
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
    codec->thread_count = 0;
    avcodec_open2(codec, decoder, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    std::vector<float> planes;
    int decoded = 0;
    const double started = playerBenchCpu();
    auto convert = [&] {
        const int width = frame->width, height = frame->height;
        sws = sws_getCachedContext(sws, width, height, AVPixelFormat(frame->format), width, height, AV_PIX_FMT_GBRAPF32LE,
                                   SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
        sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_ITU709), 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                                 1 << 16, 1 << 16);
        const size_t plane = size_t(width) * height;
        planes.resize(plane * 4);
        // Every frame gets a buffer of its own, as a frame that is queued must.
        const std::unique_ptr<float[]> rgba(new float[plane * 4]);
        uint8_t* destination[4] = {
            reinterpret_cast<uint8_t*>(planes.data()), reinterpret_cast<uint8_t*>(planes.data() + plane),
            reinterpret_cast<uint8_t*>(planes.data() + 2 * plane), reinterpret_cast<uint8_t*>(planes.data() + 3 * plane)};
        int strides[4] = {width * 4, width * 4, width * 4, width * 4};
        sws_scale(sws, frame->data, frame->linesize, 0, height, destination, strides);
        const float *g = planes.data(), *b = g + plane, *r = b + plane;
        for (size_t i = 0; i < plane; ++i) {
            rgba[4 * i] = r[i];
            rgba[4 * i + 1] = g[i];
            rgba[4 * i + 2] = b[i];
            rgba[4 * i + 3] = 1.0f;
        }
        // The frame is used: its pixels must be written.
        benchmark::DoNotOptimize(rgba.get());
        benchmark::ClobberMemory();
        ++decoded;
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(codec, packet) == 0)
            while (avcodec_receive_frame(codec, frame) == 0)
                convert();
        av_packet_unref(packet);
    }
    avcodec_send_packet(codec, nullptr);
    while (avcodec_receive_frame(codec, frame) == 0)
        convert();
    const double cpu = playerBenchCpu() - started;
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return decoded == kPlayerBenchFrames ? cpu : -1;
}

// The CDL and the trilinear 32³ LUT by hand over rows, on the threads the image context uses.
void playerBenchChainByHand(const float* in, float* out, int width, int height, const std::vector<float>& cube, int threads)
{
    const int n = kPlayerBenchLutSize;
    auto rows = [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const float* p = in + size_t(y) * width * 4;
            float* q = out + size_t(y) * width * 4;
            for (int x = 0; x < width; ++x, p += 4, q += 4) {
                float c[3];
                for (int k = 0; k < 3; ++k)
                    c[k] = std::pow(std::clamp(p[k] * kPlayerBenchSlope[k] + kPlayerBenchOffset[k], 0.0f, 1.0f),
                                    kPlayerBenchPower[k]);
                const float luma = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
                for (int k = 0; k < 3; ++k)
                    c[k] = std::clamp(luma + kPlayerBenchSaturation * (c[k] - luma), 0.0f, 1.0f) * float(n - 1);
                const int r0 = std::min(int(c[0]), n - 2), g0 = std::min(int(c[1]), n - 2), b0 = std::min(int(c[2]), n - 2);
                const float fr = c[0] - r0, fg = c[1] - g0, fb = c[2] - b0;
                auto at = [&](int r, int g, int b) { return cube.data() + (size_t(r) * n * n + size_t(g) * n + b) * 4; };
                for (int k = 0; k < 3; ++k) {
                    const float c00 = at(r0, g0, b0)[k] + (at(r0, g0, b0 + 1)[k] - at(r0, g0, b0)[k]) * fb;
                    const float c01 = at(r0, g0 + 1, b0)[k] + (at(r0, g0 + 1, b0 + 1)[k] - at(r0, g0 + 1, b0)[k]) * fb;
                    const float c10 = at(r0 + 1, g0, b0)[k] + (at(r0 + 1, g0, b0 + 1)[k] - at(r0 + 1, g0, b0)[k]) * fb;
                    const float c11 =
                        at(r0 + 1, g0 + 1, b0)[k] + (at(r0 + 1, g0 + 1, b0 + 1)[k] - at(r0 + 1, g0 + 1, b0)[k]) * fb;
                    const float c0 = c00 + (c01 - c00) * fg, c1 = c10 + (c11 - c10) * fg;
                    q[k] = c0 + (c1 - c0) * fr;
                }
                q[3] = p[3];
            }
        }
    };
    std::vector<std::thread> workers;
    const int band = (height + threads - 1) / threads;
    for (int t = 1; t < threads; ++t)
        workers.emplace_back(rows, std::min(height, t * band), std::min(height, (t + 1) * band));
    rows(0, std::min(height, band));
    for (std::thread& worker : workers)
        worker.join();
}

struct PlayerBenchClip
{
    const char* name;
    QStringList encoding;
};

bool playerBenchClip(const QString& ffmpeg, const QString& file, const QStringList& encoding)
{
    QProcess encode;
    encode.start(ffmpeg, QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=24", "-frames:v",
                                     QString::number(kPlayerBenchFrames)} +
                             encoding + QStringList{file});
    return encode.waitForFinished(600000) && encode.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    QTemporaryDir folder;
    if (ffmpeg.isEmpty() || !folder.isValid()) {
        std::fprintf(stderr, "ffmpeg is not installed\n");
        return 1;
    }
    const PlayerBenchClip clips[] = {
        {"ProRes 422", {"-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt", "yuv422p10le"}},
        {"H.264", {"-c:v", "libx264", "-g", "24", "-bf", "2", "-pix_fmt", "yuv420p"}},
    };
    const QByteArray cubeData = playerBenchCube();
    const std::vector<float> cube(reinterpret_cast<const float*>(cubeData.constData()),
                                  reinterpret_cast<const float*>(cubeData.constData()) + cubeData.size() / 4);
    const int threads = KPImageContext().numberOfThreads();
    bool ok = true;
    for (const PlayerBenchClip& clip : clips) {
        const QString file = folder.filePath(QString::fromLatin1(clip.name).remove(' ').remove('.') + ".mov");
        if (!playerBenchClip(ffmpeg, file, clip.encoding)) {
            std::fprintf(stderr, "the %s clip could not be made\n", clip.name);
            return 1;
        }
        auto playable = std::make_shared<KRPlayable>();
        playable->name = QString::fromLatin1(clip.name);
        playable->playingCateogory = 1;
        playable->movieFilePath = file;
        playable->frameCount = kPlayerBenchFrames;
        playable->fps = 24.0;
        playable->pixelWidth = 1920;
        playable->pixelHeight = 1080;

        // Decode stage.
        double decodeHand = 1e9, decodeOurs = 1e9;
        std::vector<std::shared_ptr<KPImage>> frames;
        for (int run = 0; run < 3; ++run) {
            const double hand = playerBenchDecodeByHand(QFile::encodeName(file));
            if (hand < 0) {
                std::fprintf(stderr, "the %s clip could not be decoded by hand\n", clip.name);
                return 1;
            }
            decodeHand = std::min(decodeHand, hand / kPlayerBenchFrames);
            auto source = KRFrameSourceRegistry::shared().frameSourceForPlayable(*playable, nullptr);
            if (!source)
                return 1;
            frames.clear();
            const double started = playerBenchCpu();
            for (int n = 0; n < kPlayerBenchFrames; ++n) {
                auto image = source->imageForFrameAtIndex(std::uint32_t(n));
                if (!image)
                    return 1;
                if (n % (kPlayerBenchFrames / kPlayerBenchChainFrames) == 0)
                    frames.push_back(image);
            }
            decodeOurs = std::min(decodeOurs, (playerBenchCpu() - started) / kPlayerBenchFrames);
        }

        // Chain stage on the same frames, full size: the chain as it is, baked, and by hand.
        const int width = 1920, height = 1080;
        std::vector<std::vector<float>> pixels;
        for (const auto& image : frames) {
            pixels.emplace_back(size_t(width) * height * 4);
            KPImageContext().render(*image, {0, 0, double(width), double(height)}, pixels.back().data(), width * 16,
                                    KPPixelFormat::RGBAf);
        }
        std::vector<float> out(size_t(width) * height * 4);
        auto grade = std::make_shared<PlayerBenchGrade>();
        auto chainOurs = [&](const std::function<std::shared_ptr<KPImage>(const std::shared_ptr<KPImage>&)>& chain) {
            const double started = playerBenchCpu();
            for (const auto& image : frames)
                KPImageContext().render(*chain(image), {0, 0, double(width), double(height)}, out.data(), width * 16,
                                        KPPixelFormat::RGBAf);
            return (playerBenchCpu() - started) / double(frames.size());
        };
        auto unbaked = [&](const std::shared_ptr<KPImage>& image) {
            grade->setValueForKey(QVariant::fromValue(KPObjectRef(image)), kKPFilterInputImageKey);
            return grade->outputImage();
        };
        // The bake as the player makes it: an identity lattice through the chain's colour steps.
        std::shared_ptr<KPImage> source;
        std::vector<KPImageStep> steps;
        unbaked(frames.front())->chainSteps(source, steps);
        const int n = 33;
        QByteArray lattice(qsizetype(n) * n * n * 16, Qt::Uninitialized);
        auto* e = reinterpret_cast<float*>(lattice.data());
        for (int r = 0; r < n; ++r)
            for (int g = 0; g < n; ++g)
                for (int b = 0; b < n; ++b, e += 4) {
                    e[0] = float(r) / (n - 1);
                    e[1] = float(g) / (n - 1);
                    e[2] = float(b) / (n - 1);
                    e[3] = 1.0f;
                }
        for (const KPImageStep& step : steps)
            if (step.kind == KPImageStep::Kind::Pointwise)
                step.kernel->apply(reinterpret_cast<float*>(lattice.data()), n * n * n);
        auto baked = KPFilterRegistry::shared().filterWithName(QStringLiteral("Korvane3DLUT"));
        baked->setValueForKey(n, QStringLiteral("inputCubeDimension"));
        baked->setValueForKey(lattice, QStringLiteral("inputCubeData"));
        auto bakedChain = [&](const std::shared_ptr<KPImage>& image) {
            baked->setValueForKey(QVariant::fromValue(KPObjectRef(image)), kKPFilterInputImageKey);
            return baked->outputImage();
        };
        double chainUnbaked = 1e9, chainBaked = 1e9, chainHand = 1e9, chainHandShown = 1e9;
        for (int run = 0; run < 3; ++run) {
            chainUnbaked = std::min(chainUnbaked, chainOurs(unbaked));
            chainBaked = std::min(chainBaked, chainOurs(bakedChain));
            double started = playerBenchCpu();
            for (const auto& frame : pixels)
                playerBenchChainByHand(frame.data(), out.data(), width, height, cube, threads);
            chainHand = std::min(chainHand, (playerBenchCpu() - started) / double(pixels.size()));
            started = playerBenchCpu();
            for (const auto& frame : pixels)
                playerBenchChainByHand(frame.data(), out.data(), 1280, 720, cube, threads);
            chainHandShown = std::min(chainHandShown, (playerBenchCpu() - started) / double(pixels.size()));
        }

        // A bare drawImage of a shown image into a 1280 x 720 window's pixels.
        QImage shownImage(1280, 720, QImage::Format_RGBA8888);
        shownImage.fill(QColor(90, 140, 200));
        QImage window(1280, 720, QImage::Format_ARGB32_Premultiplied);
        double drawing = 1e9;
        for (int run = 0; run < 3; ++run) {
            const double started = playerBenchCpu();
            for (int i = 0; i < 48; ++i) {
                QPainter painter(&window);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(QRectF(0, 0, 1280, 720), shownImage);
            }
            drawing = std::min(drawing, (playerBenchCpu() - started) / 48);
        }

        frames.clear();
        pixels.clear();
        // The whole player on a stepped clock, which never drops a frame: the work per frame.
        auto timeline = KRTimeline::timelineWithTimelineItems({KRTimelineItem::initWithPlayable(playable)});
        auto shownInView = [&](KRPlaybackView& view) {
            view.resize(1280, 720);
            view.show();
            view.setFilterProvider(std::make_shared<PlayerBenchProvider>());
            timeline->setPlayhead(0);
            view.setTimeline(timeline);
            QDeadlineTimer ready(30000);
            while (view.pictureRect().isEmpty() && !ready.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        };
        double perFrame = 0.0;
        {
            auto clock = std::make_shared<KRSteppedPlaybackClock>();
            KRPlaybackView view(nullptr, clock);
            shownInView(view);
            const double started = playerBenchCpu();
            view.play();
            for (int n = 1; n < kPlayerBenchFrames; ++n) {
                clock->advance(1.0 / 24);
                QCoreApplication::processEvents();
            }
            perFrame = (playerBenchCpu() - started) / double(kPlayerBenchFrames - 1);
            if (view.player().framesShown() != kPlayerBenchFrames - 1) {
                std::fprintf(stderr, "the player showed %llu frames of %d\n",
                             static_cast<unsigned long long>(view.player().framesShown()), kPlayerBenchFrames - 1);
                ok = false;
            }
        }
        // And at 24 fps on the steady clock: what a loaded machine shows.
        KRPlaybackView view;
        shownInView(view);
        const double residentBefore = playerBenchResidentMiB();
        double residentPeak = residentBefore;
        double fpsSum = 0.0;
        int fpsSamples = 0;
        const auto wallStarted = std::chrono::steady_clock::now();
        view.play();
        QDeadlineTimer done(60000);
        while (view.player().isPlaying() && !done.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            residentPeak = std::max(residentPeak, playerBenchResidentMiB());
            if (view.fps() > 0.0 && std::chrono::steady_clock::now() - wallStarted > std::chrono::seconds(2)) {
                fpsSum += view.fps();
                ++fpsSamples;
            }
        }
        const std::uint64_t shown = view.player().framesShown(), dropped = view.player().framesDropped();
        const double queueMiB = 6.0 * 1280 * 720 * 4 / (1024.0 * 1024.0);

        std::printf("%s, 240 frames of 1920 x 1080 into a 1280 x 720 view, %d render threads:\n", clip.name, threads);
        std::printf("  decode stage %.1f ms per frame (by hand %.1f); chain stage %.1f ms unbaked, %.1f ms baked (by hand "
                    "%.1f, %.1f at 1280 x 720); drawImage %.1f ms\n",
                    decodeOurs * 1e3, decodeHand * 1e3, chainUnbaked * 1e3, chainBaked * 1e3, chainHand * 1e3,
                    chainHandShown * 1e3, drawing * 1e3);
        std::printf("  player %.1f ms per frame on the stepped clock; at 24 fps %llu frames shown, %llu dropped, fps "
                    "%.1f; memory beyond the queue %.1f MiB\n",
                    perFrame * 1e3, static_cast<unsigned long long>(shown), static_cast<unsigned long long>(dropped),
                    fpsSamples ? fpsSum / fpsSamples : 0.0, std::max(0.0, residentPeak - residentBefore - queueMiB));
        const QByteArray label = QByteArray(clip.name);
        ok = korvaneBenchGoal(label + " decode stage / decode by hand", decodeOurs / decodeHand, "<=", 1.25, "x") && ok;
        ok = korvaneBenchGoal(label + " chain stage unbaked / chain by hand", chainUnbaked / chainHand, "<=", 1.25, "x") && ok;
        ok = korvaneBenchGoal(label + " chain baked / unbaked", chainBaked / chainUnbaked, "<=", 0.6, "x") && ok;
        ok = korvaneBenchGoal(label + " player per frame / sum of the stage baselines",
                              perFrame / (decodeHand + chainHandShown + drawing), "<=", 1.3, "x") &&
             ok;
    }
    return ok ? 0 : 1;
}
