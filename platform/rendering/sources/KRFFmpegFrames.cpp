#include "platform/rendering/sources/KRFFmpegFrames.h"

#include "platform/image/KPImage.h"
#include "platform/image/KPImageContext.h"
#include "platform/rendering/KRFrameRate.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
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

// The layout, range and matrix of a planar YUV frame, as its conversion to RGB uses them.
struct KRYuvMatrix
{
    int width, chromaWidth, chromaHeight, cw, ch;
    bool hasAlpha;
    float yOffset, yScale, cOffset, cScale, alphaScale;
    float crToR, cbToB, cbToG, crToG;
};

// The decoded frame behind an image of planar YUV, with the matrix and range it is read with.
class KRFrameRowSource : public KPImageRowSource
{
public:
    KRFrameRowSource(AVFrame* frame, int swsColorspace, bool full) : mFrame(frame), mColorspace(swsColorspace), mFull(full)
    {
    }
    ~KRFrameRowSource() override { av_frame_free(&mFrame); }
    const AVFrame* frame() const { return mFrame; }
    int swsColorspace() const { return mColorspace; }
    bool fullRange() const { return mFull; }

protected:
    AVFrame* mFrame;

private:
    int mColorspace;
    bool mFull;
};

// Which images stand for a decoded frame: the node of an image made by imageOfFrame over planar
// YUV (images taken apart and put together again share it), while it lives. Entries of nodes gone
// are dropped as new ones come.
class KRFrameImages
{
public:
    static KRFrameImages& shared()
    {
        static KRFrameImages images;
        return images;
    }
    void add(const std::shared_ptr<KPImage>& image, const std::shared_ptr<const KRFrameRowSource>& source)
    {
        std::lock_guard lock(mMutex);
        std::erase_if(mEntries, [](const Entry& entry) { return entry.node.expired(); });
        mEntries.push_back({image->node().get(), image->node(), source});
    }
    std::shared_ptr<const KRFrameRowSource> sourceOf(const KPImage& image)
    {
        std::lock_guard lock(mMutex);
        for (const Entry& entry : mEntries)
            if (entry.key == image.node().get() && !entry.node.expired())
                return entry.source.lock();
        return nullptr;
    }

private:
    struct Entry
    {
        const KPImageNode* key;
        std::weak_ptr<const KPImageNode> node;
        std::weak_ptr<const KRFrameRowSource> source;
    };
    std::mutex mMutex;
    std::vector<Entry> mEntries;
};

// A frame of planar YUV of one sample type read as float RGBA, converted run by run as the image
// is rendered; it holds a reference to the frame's buffers.
template <typename Sample> class KRYuvRowSource final : public KRFrameRowSource
{
public:
    KRYuvRowSource(AVFrame* frame, const KRYuvMatrix& matrix, int swsColorspace, bool full)
        : KRFrameRowSource(frame, swsColorspace, full), m(matrix)
    {
    }

    void readRow(int y, int x0, int count, float* out) const override
    {
        const float *cb = nullptr, *cr = nullptr;
        chromaOfRun(y, x0, count, cb, cr);
        const Sample* luma = row(0, y) + x0;
        const Sample* alpha = m.hasAlpha ? row(3, y) + x0 : nullptr;
        float* __restrict target = out;
        for (int i = 0; i < count; ++i) {
            const float yy = (float(luma[i]) - m.yOffset) * m.yScale;
            target[4 * i] = yy + m.crToR * cr[i];
            target[4 * i + 1] = yy + m.cbToG * cb[i] + m.crToG * cr[i];
            target[4 * i + 2] = yy + m.cbToB * cb[i];
            target[4 * i + 3] = alpha ? float(alpha[i]) * m.alphaScale : 1.0f;
        }
    }

    // The pixels are a linear function of Y, Pb, Pr and alpha: those are resampled first, then
    // converted once per output pixel (the weights' sum carries the offsets of Y and alpha).
    bool readResampledRow(int y, const KPImageRowTap* taps, int count, const float* weights, int low, int high,
                          float* out) const override
    {
        if (high <= low) {
            std::fill(out, out + qsizetype(count) * 4, 0.0f);
            return true;
        }
        const float *cb = nullptr, *cr = nullptr;
        chromaOfRun(y, low, high - low, cb, cr);
        const Sample* luma = row(0, y);
        const Sample* alpha = m.hasAlpha ? row(3, y) : nullptr;
        for (int i = 0; i < count; ++i, out += 4) {
            const KPImageRowTap& tap = taps[i];
            const float* w = weights + tap.offset;
            const int first = std::max(tap.first, low), end = std::min(tap.first + tap.count, high);
            float sumY = 0, sumCb = 0, sumCr = 0, sumA = 0, sum = 0;
            for (int x = first; x < end; ++x) {
                const float weight = w[x - tap.first];
                sumY += weight * float(luma[x]);
                sumCb += weight * cb[x - low];
                sumCr += weight * cr[x - low];
                if (alpha)
                    sumA += weight * float(alpha[x]);
                sum += weight;
            }
            const float yy = (sumY - m.yOffset * sum) * m.yScale;
            out[0] = yy + m.crToR * sumCr;
            out[1] = yy + m.cbToG * sumCb + m.crToG * sumCr;
            out[2] = yy + m.cbToB * sumCb;
            out[3] = alpha ? sumA * m.alphaScale : sum;
        }
        return true;
    }

private:
    // Pb and Pr at each luma sample of the run [x0, x0 + count), in scratch space of the thread:
    // from the chroma samples of the run and one beside it on each side, between two chroma rows
    // for 4:2:0.
    void chromaOfRun(int y, int x0, int count, const float*& cb, const float*& cr) const
    {
        const int kFirst = m.cw ? std::max((x0 >> 1) - 1, 0) : x0;
        const int kEnd = m.cw ? std::min(((x0 + count - 1) >> 1) + 2, m.chromaWidth) : x0 + count;
        const int samples = kEnd - kFirst;
        thread_local std::vector<float> scratch;
        const size_t needed = size_t(samples) * 2 + (m.cw ? size_t(count) * 2 : 0);
        if (scratch.size() < needed)
            scratch.resize(needed);
        float* cbRow = scratch.data();
        float* crRow = cbRow + samples;
        if (m.ch) {
            const float position = std::clamp((float(y) - 0.5f) / 2.0f, 0.0f, float(m.chromaHeight - 1));
            const int r0 = int(position), r1 = std::min(r0 + 1, m.chromaHeight - 1);
            const float w1 = position - float(r0), w0 = 1.0f - w1;
            const Sample *u0 = row(1, r0) + kFirst, *u1 = row(1, r1) + kFirst, *v0 = row(2, r0) + kFirst,
                         *v1 = row(2, r1) + kFirst;
            for (int k = 0; k < samples; ++k) {
                cbRow[k] = (w0 * float(u0[k]) + w1 * float(u1[k]) - m.cOffset) * m.cScale;
                crRow[k] = (w0 * float(v0[k]) + w1 * float(v1[k]) - m.cOffset) * m.cScale;
            }
        } else {
            const Sample *u = row(1, y) + kFirst, *v = row(2, y) + kFirst;
            for (int k = 0; k < samples; ++k) {
                cbRow[k] = (float(u[k]) - m.cOffset) * m.cScale;
                crRow[k] = (float(v[k]) - m.cOffset) * m.cScale;
            }
        }
        cb = cbRow;
        cr = crRow;
        if (m.cw) {
            // Luma x lies a quarter of a chroma sample before or after chroma sample x / 2.
            float* cbWide = crRow + samples;
            float* crWide = cbWide + count;
            for (int i = 0; i < count; ++i) {
                const int x = x0 + i, k = x >> 1;
                const int beside = (x & 1) ? std::min(k + 1, m.chromaWidth - 1) : std::max(k - 1, 0);
                cbWide[i] = 0.75f * cbRow[k - kFirst] + 0.25f * cbRow[beside - kFirst];
                crWide[i] = 0.75f * crRow[k - kFirst] + 0.25f * crRow[beside - kFirst];
            }
            cb = cbWide;
            cr = crWide;
        } else {
            cb += x0 - kFirst;
            cr += x0 - kFirst;
        }
    }

    const Sample* row(int plane, int y) const
    {
        return reinterpret_cast<const Sample*>(mFrame->data[plane] + qsizetype(y) * mFrame->linesize[plane]);
    }
    KRYuvMatrix m;
};

// Planar YUV read as float RGBA with the matrix and range, converted as it is rendered; chroma is
// interpolated linearly from samples centred between their luma samples, as libswscale places
// them when the stream does not say. Null when the frame cannot be referenced.
std::shared_ptr<KPImage> krImageOfPlanarYuv(const AVFrame& frame, const AVPixFmtDescriptor& descriptor, int swsColorspace,
                                            bool full)
{
    const int width = frame.width, height = frame.height;
    const int depth = descriptor.comp[0].depth;
    const int cw = descriptor.log2_chroma_w, ch = descriptor.log2_chroma_h;
    double kr = 0, kb = 0;
    krLumaCoefficients(swsColorspace, &kr, &kb);
    const double kg = 1.0 - kr - kb;
    const double unit = double(1 << (depth - 8));
    const double maximum = double((1 << depth) - 1);
    AVFrame* reference = av_frame_clone(&frame);
    if (!reference)
        return nullptr;
    const KRYuvMatrix matrix{width,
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
    std::shared_ptr<const KRFrameRowSource> source;
    if (depth > 8)
        source = std::make_shared<KRYuvRowSource<uint16_t>>(reference, matrix, swsColorspace, full);
    else
        source = std::make_shared<KRYuvRowSource<uint8_t>>(reference, matrix, swsColorspace, full);
    std::shared_ptr<KPImage> image = KPImage::imageWithRowSource(source, width, height);
    if (image)
        KRFrameImages::shared().add(image, source);
    return image;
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
        std::shared_ptr<KPImage> image = krImageOfPlanarYuv(frame, *descriptor, matrix, full);
        if (!image)
            kpSetError(error,
                       krRenderingError(KRRenderingErrorDecoding, QStringLiteral("A decoded frame could not be kept")));
        return image;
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

namespace {

// The scaler of this thread from the frame behind the image to width × height of the format
// (for formats with alpha, its alpha variant where the frame has alpha); null for another image.
SwsContext* krFrameScaler(const KPImage& image, int width, int height, AVPixelFormat format, AVPixelFormat alphaFormat,
                          const AVFrame** frameOut, bool* hasAlphaOut)
{
    const std::shared_ptr<const KRFrameRowSource> source = KRFrameImages::shared().sourceOf(image);
    if (!source || width <= 0 || height <= 0)
        return nullptr;
    const AVFrame& frame = *source->frame();
    *frameOut = &frame;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
    if (!descriptor)
        return nullptr;
    const bool hasAlpha = descriptor->flags & AV_PIX_FMT_FLAG_ALPHA;
    *hasAlphaOut = hasAlpha;
    const AVPixelFormat output = hasAlpha ? alphaFormat : format;
    // One scaler per thread, set up again only when a size, a format or the matrix changes.
    struct KRScaler
    {
        SwsContext* context = nullptr;
        int key[8] = {};
        ~KRScaler() { sws_freeContext(context); }
    };
    thread_local KRScaler scaler;
    const int key[8] = {
        frame.width, frame.height, frame.format, width, height, source->swsColorspace(), source->fullRange() ? 1 : 0,
        int(output)};
    if (!scaler.context || !std::equal(std::begin(key), std::end(key), std::begin(scaler.key))) {
        sws_freeContext(scaler.context);
        scaler.context = sws_alloc_context();
        if (!scaler.context)
            return nullptr;
        av_opt_set_int(scaler.context, "srcw", frame.width, 0);
        av_opt_set_int(scaler.context, "srch", frame.height, 0);
        av_opt_set_int(scaler.context, "src_format", frame.format, 0);
        av_opt_set_int(scaler.context, "dstw", width, 0);
        av_opt_set_int(scaler.context, "dsth", height, 0);
        av_opt_set_int(scaler.context, "dst_format", output, 0);
        av_opt_set_int(scaler.context, "sws_flags", SWS_BICUBIC | SWS_FULL_CHR_H_INT, 0);
        av_opt_set_int(scaler.context, "threads", KPImageContext().numberOfThreads(), 0);
        if (sws_init_context(scaler.context, nullptr, nullptr) < 0) {
            sws_freeContext(scaler.context);
            scaler.context = nullptr;
            return nullptr;
        }
        sws_setColorspaceDetails(scaler.context, sws_getCoefficients(source->swsColorspace()), source->fullRange() ? 1 : 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        std::copy(std::begin(key), std::end(key), std::begin(scaler.key));
    }
    return scaler.context;
}

} // namespace

std::shared_ptr<KPImage> scaledImageOfFrameImage(const KPImage& image, int width, int height)
{
    const AVFrame* source = nullptr;
    bool hasAlpha = false;
    SwsContext* scaler = krFrameScaler(image, width, height, AV_PIX_FMT_GBRPF32LE, AV_PIX_FMT_GBRAPF32LE, &source, &hasAlpha);
    if (!scaler)
        return nullptr;
    const AVFrame& frame = *source;
    const qsizetype plane = qsizetype(width) * height;
    // The scaler's planes come from FFmpeg's buffer pool (a frame without buffers gets them there).
    AVFrame* target = av_frame_alloc();
    if (!target)
        return nullptr;
    target->format = hasAlpha ? AV_PIX_FMT_GBRAPF32LE : AV_PIX_FMT_GBRPF32LE;
    target->width = width;
    target->height = height;
    if (sws_scale_frame(scaler, target, &frame) < 0) {
        av_frame_free(&target);
        return nullptr;
    }
    QByteArray rgba = krFrameBuffer(plane * 16);
    float* out = krFramePixels(rgba);
    const AVFrame* planes = target;
    parallelRows(height, [out, planes, hasAlpha, width](int first, int end) {
        for (int y = first; y < end; ++y) {
            // gbrapf32le: planes G, B, R, A.
            auto row = [&](int k) {
                return reinterpret_cast<const float*>(planes->data[k] + qsizetype(y) * planes->linesize[k]);
            };
            const float *g = row(0), *b = row(1), *r = row(2), *a = hasAlpha ? row(3) : nullptr;
            float* __restrict target = out + qsizetype(y) * width * 4;
            for (int x = 0; x < width; ++x) {
                target[4 * x] = r[x];
                target[4 * x + 1] = g[x];
                target[4 * x + 2] = b[x];
                target[4 * x + 3] = a ? a[x] : 1.0f;
            }
        }
    });
    av_frame_free(&target);
    return KPImage::imageWithBitmap(rgba, width, height, qsizetype(width) * 16, KPPixelFormat::RGBAf);
}

bool scaleFrameImageIntoRows(const KPImage& image, int width, int height, unsigned char* rows, qsizetype bytesPerRow)
{
    const AVFrame* source = nullptr;
    bool hasAlpha = false;
    SwsContext* scaler = krFrameScaler(image, width, height, AV_PIX_FMT_BGRA, AV_PIX_FMT_BGRA, &source, &hasAlpha);
    if (!scaler)
        return false;
    AVFrame* target = av_frame_alloc();
    if (!target)
        return false;
    target->format = AV_PIX_FMT_BGRA;
    target->width = width;
    target->height = height;
    target->data[0] = rows;
    target->linesize[0] = int(bytesPerRow);
    // A reference of its own makes the scaler write into the rows given rather than a new buffer.
    target->buf[0] = av_buffer_create(
        rows, int(bytesPerRow * height), [](void*, uint8_t*) {}, nullptr, 0);
    const bool scaled = target->buf[0] && sws_scale_frame(scaler, target, source) >= 0;
    av_frame_free(&target);
    if (!scaled)
        return false;
    // A frame without alpha comes out opaque; the alpha of one with it is dropped, as the player
    // shows pictures opaque.
    for (int y = 0; hasAlpha && y < height; ++y) {
        auto* pixel = reinterpret_cast<quint32*>(rows + qsizetype(y) * bytesPerRow);
        for (int x = 0; x < width; ++x)
            pixel[x] |= 0xff000000u;
    }
    return true;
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
