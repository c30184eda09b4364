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

// The rows [first, end) of planar YUV of one sample type to interleaved float RGBA.
template <typename Sample> struct KRYuvRows
{
    const AVFrame& frame;
    int width, chromaWidth, chromaHeight, cw, ch;
    bool hasAlpha;
    float yOffset, yScale, cOffset, cScale, alphaScale;
    float crToR, cbToB, cbToG, crToG;

    const Sample* row(int plane, int y) const
    {
        return reinterpret_cast<const Sample*>(frame.data[plane] + qsizetype(y) * frame.linesize[plane]);
    }

    void convert(int first, int end, float* out) const
    {
        std::vector<float> chroma(size_t(chromaWidth) * 2), wide(cw ? size_t(width) * 2 : 0);
        float* cbRow = chroma.data();
        float* crRow = cbRow + chromaWidth;
        for (int y = first; y < end; ++y) {
            // Pb and Pr of this row's chroma samples, between two chroma rows for 4:2:0.
            if (ch) {
                const float position = std::clamp((float(y) - 0.5f) / 2.0f, 0.0f, float(chromaHeight - 1));
                const int r0 = int(position), r1 = std::min(r0 + 1, chromaHeight - 1);
                const float w1 = position - float(r0), w0 = 1.0f - w1;
                const Sample *u0 = row(1, r0), *u1 = row(1, r1), *v0 = row(2, r0), *v1 = row(2, r1);
                for (int x = 0; x < chromaWidth; ++x) {
                    cbRow[x] = (w0 * float(u0[x]) + w1 * float(u1[x]) - cOffset) * cScale;
                    crRow[x] = (w0 * float(v0[x]) + w1 * float(v1[x]) - cOffset) * cScale;
                }
            } else {
                const Sample *u = row(1, y), *v = row(2, y);
                for (int x = 0; x < chromaWidth; ++x) {
                    cbRow[x] = (float(u[x]) - cOffset) * cScale;
                    crRow[x] = (float(v[x]) - cOffset) * cScale;
                }
            }
            const float* cb = cbRow;
            const float* cr = crRow;
            if (cw) {
                // Luma x lies a quarter of a chroma sample before or after chroma sample x / 2.
                float* cbWide = wide.data();
                float* crWide = cbWide + width;
                for (int k = 0; k < chromaWidth; ++k) {
                    const int before = std::max(k - 1, 0), after = std::min(k + 1, chromaWidth - 1);
                    cbWide[2 * k] = 0.75f * cbRow[k] + 0.25f * cbRow[before];
                    crWide[2 * k] = 0.75f * crRow[k] + 0.25f * crRow[before];
                    if (2 * k + 1 < width) {
                        cbWide[2 * k + 1] = 0.75f * cbRow[k] + 0.25f * cbRow[after];
                        crWide[2 * k + 1] = 0.75f * crRow[k] + 0.25f * crRow[after];
                    }
                }
                cb = cbWide;
                cr = crWide;
            }
            const Sample* luma = row(0, y);
            const Sample* alpha = hasAlpha ? row(3, y) : nullptr;
            float* __restrict target = out + qsizetype(y) * width * 4;
            for (int x = 0; x < width; ++x) {
                const float yy = (float(luma[x]) - yOffset) * yScale;
                target[4 * x] = yy + crToR * cr[x];
                target[4 * x + 1] = yy + cbToG * cb[x] + crToG * cr[x];
                target[4 * x + 2] = yy + cbToB * cb[x];
                target[4 * x + 3] = alpha ? float(alpha[x]) * alphaScale : 1.0f;
            }
        }
    }
};

// Planar YUV straight to interleaved float RGBA with the matrix and range; chroma is interpolated
// linearly from samples centred between their luma samples, as libswscale places them when the
// stream does not say.
void krConvertPlanarYuv(const AVFrame& frame, const AVPixFmtDescriptor& descriptor, int swsColorspace, bool full, float* out)
{
    const int width = frame.width, height = frame.height;
    const int depth = descriptor.comp[0].depth;
    const int cw = descriptor.log2_chroma_w, ch = descriptor.log2_chroma_h;
    double kr = 0, kb = 0;
    krLumaCoefficients(swsColorspace, &kr, &kb);
    const double kg = 1.0 - kr - kb;
    const double unit = double(1 << (depth - 8));
    const double maximum = double((1 << depth) - 1);
    auto convert = [&](auto sample) {
        using Sample = decltype(sample);
        const KRYuvRows<Sample> rows{frame,
                                     width,
                                     -((-width) >> cw),
                                     -((-height) >> ch),
                                     cw,
                                     ch,
                                     descriptor.nb_components == 4,
                                     float(full ? 0.0 : 16.0 * unit),
                                     float(full ? 1.0 / maximum : 1.0 / (219.0 * unit)),
                                     float(1 << (depth - 1)),
                                     float(full ? 1.0 / maximum : 1.0 / (224.0 * unit)),
                                     float(1.0 / maximum),
                                     float(2.0 * (1.0 - kr)),
                                     float(2.0 * (1.0 - kb)),
                                     float(-2.0 * kb * (1.0 - kb) / kg),
                                     float(-2.0 * kr * (1.0 - kr) / kg)};
        parallelRows(height, [&rows, out](int first, int end) { rows.convert(first, end, out); });
    };
    if (depth > 8)
        convert(uint16_t());
    else
        convert(uint8_t());
}

// A buffer for a frame's float pixels. A frame of 1920 × 1080 (33 MB) is above the largest
// block malloc keeps for reuse, so a new one would be mapped, zeroed and faulted in page by page
// for every frame: each thread keeps the last two it handed out and takes one back once no image
// holds it any more.
QByteArray krFrameBuffer(qsizetype size)
{
    thread_local QByteArray recycled[2];
    for (QByteArray& buffer : recycled) {
        if (buffer.size() == size && buffer.isDetached())
            return buffer;
    }
    QByteArray fresh(size, Qt::Uninitialized);
    QByteArray& replaced = recycled[0].isDetached() || recycled[0].size() != size ? recycled[0] : recycled[1];
    replaced = fresh;
    return fresh;
}

// The pixels of a buffer from krFrameBuffer, written without detaching it: the thread's own
// reference only keeps the block for reuse and nothing reads it.
float* krFramePixels(QByteArray& buffer)
{
    return reinterpret_cast<float*>(const_cast<char*>(buffer.constData()));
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
        QByteArray rgba = krFrameBuffer(plane * 16);
        krConvertPlanarYuv(frame, *descriptor, matrix, full, krFramePixels(rgba));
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
    QByteArray rgba = krFrameBuffer(plane * 16);
    float* out = krFramePixels(rgba);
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
