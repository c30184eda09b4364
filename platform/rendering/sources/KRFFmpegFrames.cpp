#include "platform/rendering/sources/KRFFmpegFrames.h"

#include "platform/image/KPImage.h"
#include "platform/image/KPImageContext.h"
#include "platform/rendering/KRFrameRate.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cstring>
#include <sched.h>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace KRFFmpegFrames {

QString errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

KPError frameError(const QString& path, const QString& reason)
{
    return krRenderingError(KRRenderingErrorDecoding, QStringLiteral("%1 (%2)").arg(reason, path));
}

namespace {

int krSwsColorspace(AVColorSpace space, int height)
{
    switch (space) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    default:
        return height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

bool krIsJpegFormat(AVPixelFormat format)
{
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
           format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}

// Kr and Kb of the matrix, as libswscale's tables give them.
void krLumaCoefficients(int swsColorspace, double* kr, double* kb)
{
    switch (swsColorspace) {
    case SWS_CS_ITU709:
        *kr = 0.2126, *kb = 0.0722;
        return;
    case SWS_CS_SMPTE240M:
        *kr = 0.212, *kb = 0.087;
        return;
    case SWS_CS_FCC:
        *kr = 0.30, *kb = 0.11;
        return;
    case SWS_CS_BT2020:
        *kr = 0.2627, *kb = 0.0593;
        return;
    default:
        *kr = 0.299, *kb = 0.114;
        return;
    }
}

// Planar little-endian (or 8-bit) YUV of 8 to 16 bits, with or without alpha, that the direct
// conversion below reads.
bool krIsPlanarYuv(const AVPixFmtDescriptor& descriptor)
{
    if (descriptor.flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL |
                            AV_PIX_FMT_FLAG_FLOAT | AV_PIX_FMT_FLAG_BE))
        return false;
    if (!(descriptor.flags & AV_PIX_FMT_FLAG_PLANAR) || descriptor.nb_components < 3 || descriptor.log2_chroma_w > 1 ||
        descriptor.log2_chroma_h > 1)
        return false;
    const int depth = descriptor.comp[0].depth;
    for (int c = 0; c < descriptor.nb_components; ++c) {
        const AVComponentDescriptor& component = descriptor.comp[c];
        if (component.plane != c || component.shift != 0 || component.offset != 0 || component.depth != depth ||
            component.step != (depth > 8 ? 2 : 1))
            return false;
    }
    return depth >= 8 && depth <= 16;
}

// Planar YUV straight to interleaved float RGBA with the matrix and range, in double precision
// per pixel; chroma is interpolated linearly from samples centred between their luma samples, as
// libswscale places them when the stream does not say.
void krConvertPlanarYuv(const AVFrame& frame, const AVPixFmtDescriptor& descriptor, int swsColorspace, bool full, float* out)
{
    const int width = frame.width, height = frame.height;
    const int depth = descriptor.comp[0].depth;
    const bool wide = depth > 8;
    const bool hasAlpha = descriptor.nb_components == 4;
    const int cw = descriptor.log2_chroma_w, ch = descriptor.log2_chroma_h;
    const int chromaWidth = -((-width) >> cw), chromaHeight = -((-height) >> ch);
    double kr = 0, kb = 0;
    krLumaCoefficients(swsColorspace, &kr, &kb);
    const double kg = 1.0 - kr - kb;
    const double unit = double(1 << (depth - 8));
    const double maximum = double((1 << depth) - 1);
    const double yOffset = full ? 0.0 : 16.0 * unit;
    const double yScale = full ? 1.0 / maximum : 1.0 / (219.0 * unit);
    const double cOffset = double(1 << (depth - 1));
    const double cScale = full ? 1.0 / maximum : 1.0 / (224.0 * unit);
    auto sample = [wide](const uint8_t* row, int x) -> double {
        return wide ? double(reinterpret_cast<const uint16_t*>(row)[x]) : double(row[x]);
    };
    parallelRows(height, [&](int first, int end) {
        std::vector<double> blueDifference(static_cast<size_t>(chromaWidth)), redDifference(static_cast<size_t>(chromaWidth));
        for (int y = first; y < end; ++y) {
            // The chroma row of this luma row, interpolated between two chroma rows for 4:2:0.
            if (ch) {
                const double position = std::clamp((y - 0.5) / 2.0, 0.0, double(chromaHeight - 1));
                const int r0 = int(position), r1 = std::min(r0 + 1, chromaHeight - 1);
                const double w1 = position - r0, w0 = 1.0 - w1;
                const uint8_t* u0 = frame.data[1] + qsizetype(r0) * frame.linesize[1];
                const uint8_t* u1 = frame.data[1] + qsizetype(r1) * frame.linesize[1];
                const uint8_t* v0 = frame.data[2] + qsizetype(r0) * frame.linesize[2];
                const uint8_t* v1 = frame.data[2] + qsizetype(r1) * frame.linesize[2];
                for (int x = 0; x < chromaWidth; ++x) {
                    blueDifference[size_t(x)] = w0 * sample(u0, x) + w1 * sample(u1, x);
                    redDifference[size_t(x)] = w0 * sample(v0, x) + w1 * sample(v1, x);
                }
            } else {
                const uint8_t* u = frame.data[1] + qsizetype(y) * frame.linesize[1];
                const uint8_t* v = frame.data[2] + qsizetype(y) * frame.linesize[2];
                for (int x = 0; x < chromaWidth; ++x) {
                    blueDifference[size_t(x)] = sample(u, x);
                    redDifference[size_t(x)] = sample(v, x);
                }
            }
            const uint8_t* luma = frame.data[0] + qsizetype(y) * frame.linesize[0];
            const uint8_t* alpha = hasAlpha ? frame.data[3] + qsizetype(y) * frame.linesize[3] : nullptr;
            float* target = out + qsizetype(y) * width * 4;
            for (int x = 0; x < width; ++x) {
                double u, v;
                if (cw) {
                    // Luma x lies a quarter of a chroma sample before or after chroma sample k.
                    const int k = x >> 1;
                    const int other = std::clamp(x & 1 ? k + 1 : k - 1, 0, chromaWidth - 1);
                    u = 0.75 * blueDifference[size_t(k)] + 0.25 * blueDifference[size_t(other)];
                    v = 0.75 * redDifference[size_t(k)] + 0.25 * redDifference[size_t(other)];
                } else {
                    u = blueDifference[size_t(x >> cw)];
                    v = redDifference[size_t(x >> cw)];
                }
                const double yy = (sample(luma, x) - yOffset) * yScale;
                const double pb = (u - cOffset) * cScale;
                const double pr = (v - cOffset) * cScale;
                const double r = yy + 2.0 * (1.0 - kr) * pr;
                const double b = yy + 2.0 * (1.0 - kb) * pb;
                const double g = (yy - kr * r - kb * b) / kg;
                target[4 * x] = float(r);
                target[4 * x + 1] = float(g);
                target[4 * x + 2] = float(b);
                target[4 * x + 3] = alpha ? float(sample(alpha, x) / maximum) : 1.0f;
            }
        }
    });
}

} // namespace

std::shared_ptr<KPImage> imageOfFrame(const AVFrame& frame, bool fullRangeWhenUntagged, int streamColorSpace,
                                      int streamColorRange, KPError* error)
{
    const int width = frame.width;
    const int height = frame.height;
    if (width <= 0 || height <= 0 || !KPImageContext::isRenderableRect({0, 0, double(width), double(height)})) {
        kpSetError(error, krRenderingError(
                              KRRenderingErrorDecoding,
                              QStringLiteral("A decoded frame of %1 x %2 pixels cannot be used").arg(width).arg(height)));
        return nullptr;
    }
    const AVPixelFormat source = AVPixelFormat(frame.format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(source);
    const qsizetype plane = qsizetype(width) * height;
    // The matrix and range of YUV: the frame's, else the stream's, else by size and codec family.
    const AVColorRange range =
        frame.color_range != AVCOL_RANGE_UNSPECIFIED ? frame.color_range : AVColorRange(streamColorRange);
    const AVColorSpace space = frame.colorspace != AVCOL_SPC_UNSPECIFIED ? frame.colorspace : AVColorSpace(streamColorSpace);
    const bool full =
        range == AVCOL_RANGE_JPEG || (range == AVCOL_RANGE_UNSPECIFIED && (fullRangeWhenUntagged || krIsJpegFormat(source)));
    const int matrix = krSwsColorspace(space, height);
    if (descriptor && krIsPlanarYuv(*descriptor)) {
        QByteArray rgba(plane * 16, Qt::Uninitialized);
        krConvertPlanarYuv(frame, *descriptor, matrix, full, reinterpret_cast<float*>(rgba.data()));
        return KPImage::imageWithBitmap(rgba, width, height, qsizetype(width) * 16, KPPixelFormat::RGBAf);
    }
    // Setting a context up costs far more than one conversion: each thread keeps its last one.
    struct KRCachedScaler
    {
        SwsContext* context = nullptr;
        ~KRCachedScaler() { sws_freeContext(context); }
    };
    thread_local KRCachedScaler cache;
    cache.context = sws_getCachedContext(cache.context, width, height, source, width, height, AV_PIX_FMT_GBRAPF32LE,
                                         SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    SwsContext* sws = cache.context;
    if (!sws || !descriptor) {
        kpSetError(error,
                   krRenderingError(KRRenderingErrorDecoding, QStringLiteral("The pixel format %1 cannot be converted")
                                                                  .arg(QString::fromUtf8(av_get_pix_fmt_name(source)))));
        return nullptr;
    }
    if (!(descriptor->flags & AV_PIX_FMT_FLAG_RGB)) {
        const int* coefficients = sws_getCoefficients(matrix);
        sws_setColorspaceDetails(sws, coefficients, full ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    }
    // The planes are scratch space, kept per thread: a new allocation of this size would be
    // zeroed and faulted in page by page for every frame.
    struct KRPlaneBuffer
    {
        std::unique_ptr<float[]> data;
        size_t size = 0;
    };
    thread_local KRPlaneBuffer planeBuffer;
    if (planeBuffer.size < size_t(plane) * 4) {
        planeBuffer.data.reset(new float[size_t(plane) * 4]);
        planeBuffer.size = size_t(plane) * 4;
    }
    float* planes = planeBuffer.data.get();
    uint8_t* destination[4] = {reinterpret_cast<uint8_t*>(planes), reinterpret_cast<uint8_t*>(planes + plane),
                               reinterpret_cast<uint8_t*>(planes + 2 * plane), reinterpret_cast<uint8_t*>(planes + 3 * plane)};
    int strides[4] = {width * 4, width * 4, width * 4, width * 4};
    const bool hasAlpha = descriptor->flags & AV_PIX_FMT_FLAG_ALPHA;
    const int rows = sws_scale(sws, frame.data, frame.linesize, 0, height, destination, strides);
    if (rows != height) {
        kpSetError(error,
                   krRenderingError(KRRenderingErrorDecoding, QStringLiteral("A decoded frame could not be converted")));
        return nullptr;
    }
    // gbrapf32le: planes G, B, R, A.
    QByteArray rgba(plane * 16, Qt::Uninitialized);
    float* out = reinterpret_cast<float*>(rgba.data());
    const float* g = planes;
    const float* b = g + plane;
    const float* r = b + plane;
    const float* a = r + plane;
    parallelRows(height, [out, r, g, b, a, hasAlpha, width](int first, int end) {
        float* __restrict target = out;
        const float* __restrict red = r;
        const float* __restrict green = g;
        const float* __restrict blue = b;
        const float* __restrict alpha = a;
        const qsizetype stop = qsizetype(end) * width;
        for (qsizetype i = qsizetype(first) * width; i < stop; ++i) {
            target[4 * i] = red[i];
            target[4 * i + 1] = green[i];
            target[4 * i + 2] = blue[i];
            target[4 * i + 3] = hasAlpha ? alpha[i] : 1.0f;
        }
    });
    return KPImage::imageWithBitmap(rgba, width, height, qsizetype(width) * 16, KPPixelFormat::RGBAf);
}

void parallelRows(int rows, const std::function<void(int first, int end)>& work)
{
    static const int processors = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        const int allowed = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
        return std::clamp(allowed, 1, 16);
    }();
    const int bands = std::min(processors, std::max(1, rows / 16));
    if (bands <= 1) {
        work(0, rows);
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(size_t(bands - 1));
    for (int band = 1; band < bands; ++band)
        threads.emplace_back(work, int(qint64(rows) * band / bands), int(qint64(rows) * (band + 1) / bands));
    work(0, int(qint64(rows) / bands));
    for (std::thread& thread : threads)
        thread.join();
}

QByteArray md5OfFramePlanes(const AVFrame& frame)
{
    const AVPixelFormat format = AVPixelFormat(frame.format);
    const int size = av_image_get_buffer_size(format, frame.width, frame.height, 1);
    if (size <= 0)
        return QByteArray();
    QByteArray packed(size, Qt::Uninitialized);
    av_image_copy_to_buffer(reinterpret_cast<uint8_t*>(packed.data()), size, frame.data, frame.linesize, format, frame.width,
                            frame.height, 1);
    return QCryptographicHash::hash(packed, QCryptographicHash::Md5).toHex();
}

} // namespace KRFFmpegFrames
