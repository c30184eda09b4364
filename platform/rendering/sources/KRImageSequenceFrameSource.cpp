/*
 * Serves a numbered run of still image files, or one single file, as the frames of a source,
 * decoding each file on its own with an FFmpeg decoder chosen by file extension. Both ways of
 * opening fill in the shared state and then decode frame 0, whose size the later frames are held
 * to; if that fails, no source is returned. Later requests go by index, first to a short queue of
 * decoded images and then to the disk.
 */
#include "platform/rendering/sources/KRImageSequenceFrameSource.h"

#include "platform/image/KPImage.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRTimelineItem.h"
#include "platform/rendering/sources/KRFFmpegFrames.h"

#include <QFile>
#include <QFileInfo>
#include <deque>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// A frame file larger than this is no image of ours.
constexpr qint64 kKRMaximumFrameFileBytes = qint64(2) << 30;
// Bounds the memory held: a 1920 × 1080 image of float RGBA takes about 33 MB, so four take about
// 133 MB.
constexpr size_t kKRKeptSequenceFrames = 4;

AVCodecID krCodecOfPostfix(const QString& postfix)
{
    // Takes a bare postfix or a whole path, since just the text after the last dot counts:
    // "_v2.final.DPX" gives "dpx". A postfix without a dot gives no suffix and so no codec.
    const QString suffix = QFileInfo(postfix).suffix().toLower();
    if (suffix == QLatin1String("dpx"))
        return AV_CODEC_ID_DPX;
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        return AV_CODEC_ID_TIFF;
    if (suffix == QLatin1String("png"))
        return AV_CODEC_ID_PNG;
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return AV_CODEC_ID_MJPEG;
    if (suffix == QLatin1String("exr"))
        return AV_CODEC_ID_EXR;
    return AV_CODEC_ID_NONE;
}

} // namespace

struct KRImageSequenceFrameSource::Impl
{
    KRPlayable playable;
    QString singleFile; // set for openFile: frame 0 is this file
    AVCodecID codecId = AV_CODEC_ID_NONE;
    std::uint32_t count = 0;
    // Zero until a first frame has been decoded into an image; decode() reads zero as "no size to
    // compare with yet".
    int width = 0;
    int height = 0;
    // In order of decoding, oldest at the front.
    std::deque<std::pair<std::uint32_t, std::shared_ptr<KPImage>>> kept;
    quint64 decoded = 0;

    QString path(std::uint32_t index) const
    {
        if (!singleFile.isEmpty())
            return singleFile;
        // With start frame 1001 and six digits, index 2 becomes "001003"; a number longer than the
        // field is written in full. The prefix and postfix are joined on outside arg(), so a "%1"
        // in a file name stays as it is.
        const qint64 number = playable.startFrame + qint64(index);
        return playable.prefix + QStringLiteral("%1").arg(number, int(playable.numberOfDigits), 10, QLatin1Char('0')) +
               playable.postfix;
    }

    // Opens a fresh decoder for each file, so no state passes between frames and they can be asked
    // for in any order. Returns null with the error set on failure.
    std::shared_ptr<KPImage> decode(std::uint32_t index, KPError* error)
    {
        const QString file = path(index);
        QFile input(file);
        if (!input.open(QIODevice::ReadOnly)) {
            kpSetError(error, KRFFmpegFrames::frameError(file, QStringLiteral("The frame file %1 cannot be read").arg(index)));
            return nullptr;
        }
        // Checked before readAll(), so a file over the limit is never loaded.
        if (input.size() <= 0 || input.size() > kKRMaximumFrameFileBytes) {
            kpSetError(error, KRFFmpegFrames::frameError(
                                  file, QStringLiteral("The frame file %1 has %2 bytes").arg(index).arg(input.size())));
            return nullptr;
        }
        const QByteArray bytes = input.readAll();
        const AVCodec* decoder = avcodec_find_decoder(codecId);
        AVCodecContext* codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        std::shared_ptr<KPImage> image;
        // Starts as a failure: if any of the three objects above is null, decoding is skipped and
        // control still reaches the error report and the cleanup below.
        int result = AVERROR(ENOMEM);
        if (codec && packet && frame) {
            // At most 268,435,456 pixels, such as 16384 × 16384; the limit must be set before the
            // decoder runs.
            codec->max_pixels = 1 << 28;
            codec->thread_count = 1;
            result = avcodec_open2(codec, decoder, nullptr);
        }
        if (result >= 0) {
            // The copy is needed because FFmpeg's decoders may read past the payload, and
            // av_new_packet adds the zeroed padding they require.
            result = av_new_packet(packet, int(bytes.size()));
            if (result >= 0) {
                memcpy(packet->data, bytes.constData(), size_t(bytes.size()));
                result = avcodec_send_packet(codec, packet);
            }
            if (result >= 0) {
                // The null packet starts draining, so a decoder that holds its picture back for
                // more input gives it out now.
                avcodec_send_packet(codec, nullptr);
                result = avcodec_receive_frame(codec, frame);
            }
        }
        if (result < 0) {
            kpSetError(error, KRFFmpegFrames::frameError(file, QStringLiteral("The frame file %1 cannot be decoded: %2")
                                                                   .arg(index)
                                                                   .arg(KRFFmpegFrames::errorText(result))));
        } else if (width && (frame->width != width || frame->height != height)) {
            kpSetError(error, KRFFmpegFrames::frameError(file, QStringLiteral("The frame file %1 is %2 x %3, not %4 x %5")
                                                                   .arg(index)
                                                                   .arg(frame->width)
                                                                   .arg(frame->height)
                                                                   .arg(width)
                                                                   .arg(height)));
        } else {
            // There is no container to supply a matrix or range, hence the unspecified values;
            // untagged JPEG is read as full range. On failure imageOfFrame sets the error itself.
            image = KRFFmpegFrames::imageOfFrame(*frame, codecId == AV_CODEC_ID_MJPEG, AVCOL_SPC_UNSPECIFIED,
                                                 AVCOL_RANGE_UNSPECIFIED, error);
            if (image)
                ++decoded;
            if (image && !width) {
                width = frame->width;
                height = frame->height;
            }
        }
        // The image has its own reference to the frame's buffers or a converted copy, so the frame
        // can go. These calls accept null, which the failure paths rely on.
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        return image;
    }
};

KRImageSequenceFrameSource::KRImageSequenceFrameSource() : d(std::make_unique<Impl>()) {}
KRImageSequenceFrameSource::~KRImageSequenceFrameSource() = default;

bool KRImageSequenceFrameSource::takesPlayable(const KRPlayable& playable)
{
    return playable.playingCateogory == 0 && krCodecOfPostfix(playable.postfix) != AV_CODEC_ID_NONE;
}

std::unique_ptr<KRFrameSource> KRImageSequenceFrameSource::open(const KRPlayable& playable, KPError* error)
{
    std::unique_ptr<KRImageSequenceFrameSource> source(new KRImageSequenceFrameSource);
    source->d->playable = playable;
    source->d->codecId = krCodecOfPostfix(playable.postfix);
    source->d->count = KRTimelineItem::frameCountOfPlayable(playable);
    // Must come before the first decode, which uses the digit count as a field width.
    if (playable.numberOfDigits < 0 || playable.numberOfDigits > 18) {
        kpSetError(error, KRFFmpegFrames::frameError(
                              playable.prefix,
                              QStringLiteral("The sequence's frame numbers have %1 digits").arg(playable.numberOfDigits)));
        return nullptr;
    }
    return withFirstFrame(std::move(source), error);
}

std::unique_ptr<KRFrameSource> KRImageSequenceFrameSource::withFirstFrame(std::unique_ptr<KRImageSequenceFrameSource> source,
                                                                          KPError* error)
{
    // The first frame sets the size every other frame must have.
    KPError firstError;
    auto first = source->d->decode(0, &firstError);
    if (!first) {
        kpSetError(error, firstError);
        return nullptr;
    }
    // Kept so that the first request for frame 0 does not decode it again.
    source->d->kept.push_back({0, first});
    return source;
}

std::unique_ptr<KRFrameSource> KRImageSequenceFrameSource::openFile(const QString& path, KPError* error)
{
    std::unique_ptr<KRImageSequenceFrameSource> source(new KRImageSequenceFrameSource);
    source->d->singleFile = path;
    source->d->codecId = krCodecOfPostfix(path);
    source->d->count = 1;
    if (path.isEmpty() || source->d->codecId == AV_CODEC_ID_NONE) {
        kpSetError(error, krRenderingError(KRRenderingErrorNoDecoder, QStringLiteral("No decoder for %1").arg(path)));
        return nullptr;
    }
    return withFirstFrame(std::move(source), error);
}

quint64 KRImageSequenceFrameSource::framesDecoded() const
{
    return d->decoded;
}

std::uint32_t KRImageSequenceFrameSource::frameCount() const
{
    return d->count;
}
QSizeF KRImageSequenceFrameSource::pixelSize() const
{
    return QSizeF(d->width, d->height);
}

KRFrameRate KRImageSequenceFrameSource::frameRate() const
{
    return {d->playable.fps.value_or(24.0), false};
}

QString KRImageSequenceFrameSource::pathOfFrameAtIndex(std::uint32_t index) const
{
    return d->path(index);
}

std::shared_ptr<KPImage> KRImageSequenceFrameSource::imageForFrameAtIndex(std::uint32_t index, KPError* error)
{
    if (index >= d->count) {
        kpSetError(error,
                   KRFFmpegFrames::frameError(
                       d->path(index), QStringLiteral("Frame %1 is past the sequence's %2 frames").arg(index).arg(d->count)));
        return nullptr;
    }
    // A hit does not move its entry: after decoding 0, 1, 2, 3, asking for 0 again and then for 4
    // still drops 0.
    for (const auto& [kept, image] : d->kept) {
        if (kept == index)
            return image;
    }
    auto image = d->decode(index, error);
    if (image) {
        // Failures are not kept, so the next request reads the file again. Dropping the oldest
        // entry releases just the queue's reference; a caller still holding that image keeps it
        // alive.
        d->kept.push_back({index, image});
        if (d->kept.size() > kKRKeptSequenceFrames)
            d->kept.pop_front();
    }
    return image;
}
