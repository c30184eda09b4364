#include "platform/rendering/sources/KRFFmpegFrames.h"

#include "platform/image/KPImage.h"
#include "platform/image/KPImageContext.h"
#include "platform/rendering/KRFrameRate.h"

#include <QCryptographicHash>
#include <cstring>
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
        const AVColorRange range =
            frame.color_range != AVCOL_RANGE_UNSPECIFIED ? frame.color_range : AVColorRange(streamColorRange);
        const AVColorSpace space =
            frame.colorspace != AVCOL_SPC_UNSPECIFIED ? frame.colorspace : AVColorSpace(streamColorSpace);
        const bool full = range == AVCOL_RANGE_JPEG ||
                          (range == AVCOL_RANGE_UNSPECIFIED && (fullRangeWhenUntagged || krIsJpegFormat(source)));
        const int* coefficients = sws_getCoefficients(krSwsColorspace(space, height));
        sws_setColorspaceDetails(sws, coefficients, full ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    }
    const qsizetype plane = qsizetype(width) * height;
    // The planes are only a step on the way: each thread keeps its buffer rather than clearing a new one per frame.
    thread_local std::vector<float> planes;
    planes.resize(size_t(plane) * 4);
    uint8_t* destination[4] = {reinterpret_cast<uint8_t*>(planes.data()), reinterpret_cast<uint8_t*>(planes.data() + plane),
                               reinterpret_cast<uint8_t*>(planes.data() + 2 * plane),
                               reinterpret_cast<uint8_t*>(planes.data() + 3 * plane)};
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
    // The image and the planes never overlap: said, so that the loops vectorise.
    float* __restrict out = reinterpret_cast<float*>(rgba.data());
    const float* __restrict g = planes.data();
    const float* __restrict b = g + plane;
    const float* __restrict r = b + plane;
    const float* __restrict a = r + plane;
    if (hasAlpha) {
        for (qsizetype i = 0; i < plane; ++i) {
            out[4 * i] = r[i];
            out[4 * i + 1] = g[i];
            out[4 * i + 2] = b[i];
            out[4 * i + 3] = a[i];
        }
    } else {
        for (qsizetype i = 0; i < plane; ++i) {
            out[4 * i] = r[i];
            out[4 * i + 1] = g[i];
            out[4 * i + 2] = b[i];
            out[4 * i + 3] = 1.0f;
        }
    }
    return KPImage::imageWithBitmap(rgba, width, height, qsizetype(width) * 16, KPPixelFormat::RGBAf);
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
