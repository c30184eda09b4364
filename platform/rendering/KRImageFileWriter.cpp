/*
 * Writes a float RGBA picture to disk as a 16-bit TIFF or an 8-bit JPEG, dropping alpha.
 * writeImageFile() checks the buffer, converts the rows top first and writes through a QSaveFile,
 * so the target path changes only at the final commit. TIFF data is first encoded in memory by
 * krTiff(), while the JPEG goes through Qt's image writer. Failures from each step come together
 * in one file-system error that names the path and the reason.
 */
#include "platform/rendering/KRImageFileWriter.h"

#include "platform/rendering/KRFrameRate.h"

#include <QSaveFile>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

float krSrgbEncode(float linear)
{
    // The linear segment also takes negative values, which would give NaN in the power. An input
    // of 0.18 gives about 0.461, stored as 118 in 8 bits.
    return linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
}

int krQuantise(float value, int maximum)
{
    // Values outside 0 to 1 are clipped, then rounded to nearest: 0.5 with a maximum of 255 is
    // 127.5 and becomes 128.
    return int(std::lround(std::clamp(value, 0.0f, 1.0f) * float(maximum)));
}

KPError krWriteFailed(const QString& path, const QString& reason)
{
    return krRenderingError(KRRenderingErrorFileSystem, QStringLiteral("Could not write \"%1\": %2").arg(path, reason));
}

// The TIFF of 16-bit RGB through FFmpeg's encoder.
QByteArray krTiff(const float* rgba, const QSize& size, bool bottomRowFirst, QString& reason)
{
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_TIFF);
    AVCodecContext* codec = encoder ? avcodec_alloc_context3(encoder) : nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    QByteArray file;
    // One result code runs through all the steps, and each step runs only if the previous ones
    // succeeded. Starting with out-of-memory covers a failed allocation; a missing encoder is
    // reported the same way.
    int result = AVERROR(ENOMEM);
    if (codec && frame && packet) {
        codec->width = size.width();
        codec->height = size.height();
        codec->pix_fmt = AV_PIX_FMT_RGB48LE;
        // A still has no timing, but FFmpeg refuses to open a video encoder without a time base.
        codec->time_base = {1, 25};
        result = avcodec_open2(codec, encoder, nullptr);
    }
    if (result >= 0) {
        frame->format = AV_PIX_FMT_RGB48LE;
        frame->width = size.width();
        frame->height = size.height();
        result = av_frame_get_buffer(frame, 0);
    }
    if (result >= 0) {
        for (int row = 0; row < size.height(); ++row) {
            // The file's top row comes from the last buffer row when the buffer starts at the
            // bottom: with 1080 rows, row 0 reads row 1079.
            const int source = bottomRowFirst ? size.height() - 1 - row : row;
            const float* in = rgba + qsizetype(source) * size.width() * 4;
            // FFmpeg may pad its rows for alignment, so the row start comes from linesize rather
            // than width times 6 bytes.
            auto* out = reinterpret_cast<uint16_t*>(frame->data[0] + qsizetype(row) * frame->linesize[0]);
            for (int x = 0; x < size.width(); ++x)
                for (int c = 0; c < 3; ++c)
                    out[3 * x + c] = uint16_t(krQuantise(in[4 * x + c], 65535));
        }
        result = avcodec_send_frame(codec, frame);
        if (result >= 0)
            result = avcodec_receive_packet(codec, packet);
        if (result >= 0)
            file = QByteArray(reinterpret_cast<const char*>(packet->data), packet->size);
    }
    if (result < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, text, sizeof text);
        reason = QString::fromUtf8(text);
    }
    // Reached on success and failure alike; these functions accept null, so a partly completed
    // setup is released too. An empty result tells the caller of the failure, with the text in
    // reason.
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    return file;
}

} // namespace

namespace KRImageFileWriter {

KPError writeImageFile(const QByteArray& pixels, const QSize& size, qint64 fileType, const QString& path, bool bottomRowFirst)
{
    // The exact match with 16 bytes per pixel keeps the row loops inside the buffer.
    if (size.isEmpty() || pixels.size() != qsizetype(size.width()) * size.height() * 16)
        return krWriteFailed(path, QStringLiteral("the picture has no pixels"));
    const float* rgba = reinterpret_cast<const float*>(pixels.constData());
    // Written under a temporary name and renamed into place: a failed write leaves no file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return krWriteFailed(path, file.errorString());
    QString reason;
    bool written = false;
    // Type 3 selects TIFF; any other value gives a JPEG.
    if (fileType == 3) {
        const QByteArray tiff = krTiff(rgba, size, bottomRowFirst, reason);
        written = !tiff.isEmpty() && file.write(tiff) == tiff.size();
    } else {
        QImage image(size, QImage::Format_RGB888);
        for (int row = 0; row < size.height(); ++row) {
            const int source = bottomRowFirst ? size.height() - 1 - row : row;
            const float* in = rgba + qsizetype(source) * size.width() * 4;
            // QImage aligns its rows to 4 bytes, so each must be located through scanLine(): a
            // 3-pixel row holds 9 bytes but occupies 12.
            uchar* out = image.scanLine(row);
            // Only type 2 applies the sRGB curve, so it expects linear input; other JPEG types
            // store the values as they come.
            for (int x = 0; x < size.width(); ++x)
                for (int c = 0; c < 3; ++c)
                    out[3 * x + c] = uchar(krQuantise(fileType == 2 ? krSrgbEncode(in[4 * x + c]) : in[4 * x + c], 255));
        }
        QImageWriter writer(&file, "jpeg");
        writer.setQuality(80);
        written = writer.write(image);
        if (!written)
            reason = writer.errorString();
    }
    // The file replaces the target only if commit() succeeds, so its result counts as much as the
    // writing.
    if (written && file.commit())
        return KPError();
    // Still empty when the device rather than an encoder failed, as with a short write or a failed
    // commit.
    if (reason.isEmpty())
        reason = file.errorString();
    file.cancelWriting();
    return krWriteFailed(path, reason);
}

} // namespace KRImageFileWriter
