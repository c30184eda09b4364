#include "platform/rendering/KRMovieWriter.h"

#include "platform/rendering/sources/KRFFmpegFrames.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct CodecChoice
{
    const char* encoder;
    const char* profile;
    AVPixelFormat pixelFormat;
};

CodecChoice codecChoice(KRMovieWriter::Codec codec)
{
    switch (codec) {
    case KRMovieWriter::Codec::proRes4444:
        return {"prores_ks", "4444", AV_PIX_FMT_YUVA444P10LE};
    case KRMovieWriter::Codec::proRes422:
        return {"prores_ks", "standard", AV_PIX_FMT_YUV422P10LE};
    case KRMovieWriter::Codec::proRes422Proxy:
        return {"prores_ks", "proxy", AV_PIX_FMT_YUV422P10LE};
    case KRMovieWriter::Codec::H264:
        break;
    }
    return {"libx264", nullptr, AV_PIX_FMT_YUV420P};
}

KPError movieError(const QString& path, const QString& reason)
{
    return krRenderingError(KRRenderingErrorFileSystem, QStringLiteral("%1: %2").arg(path, reason));
}

KPError ffmpegError(const QString& path, const QString& step, int code)
{
    return movieError(path, QStringLiteral("%1 (%2)").arg(step, KRFFmpegFrames::errorText(code)));
}

bool isPCM(AVCodecID codec)
{
    return codec >= AV_CODEC_ID_FIRST_AUDIO && codec < AV_CODEC_ID_ADPCM_IMA_QT;
}

} // namespace

struct KRMovieWriter::Impl
{
    QString path;
    AVFormatContext* output = nullptr;
    AVCodecContext* encoder = nullptr;
    AVStream* video = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    QByteArray rgba64;
    std::int64_t frames = 0;
    AVRational rate{24, 1};
    bool headerWritten = false;
    bool finished = false;

    // The sound file, read packet by packet as the video advances.
    AVFormatContext* sound = nullptr;
    int soundIndex = -1;
    AVStream* audio = nullptr;
    AVPacket* soundPacket = nullptr;
    int bytesPerSampleFrame = 0;
    std::int64_t samplesWritten = 0;
    bool soundEnded = false;

    ~Impl()
    {
        if (output) {
            if (output->pb)
                avio_closep(&output->pb);
            avformat_free_context(output);
        }
        avcodec_free_context(&encoder);
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        av_packet_free(&soundPacket);
        avformat_close_input(&sound);
    }

    bool openSound(const QString& soundPath, KPError* error)
    {
        const QByteArray name = QFile::encodeName(soundPath);
        int result = avformat_open_input(&sound, name.constData(), nullptr, nullptr);
        if (result >= 0)
            result = avformat_find_stream_info(sound, nullptr);
        if (result < 0) {
            kpSetError(error, ffmpegError(soundPath, QStringLiteral("The sound file cannot be read"), result));
            return false;
        }
        soundIndex = av_find_best_stream(sound, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        const AVCodecParameters* parameters = soundIndex >= 0 ? sound->streams[soundIndex]->codecpar : nullptr;
        if (!parameters || !isPCM(parameters->codec_id) || parameters->sample_rate <= 0 || parameters->block_align <= 0) {
            kpSetError(error, movieError(soundPath, QStringLiteral("The sound file holds no PCM samples")));
            return false;
        }
        bytesPerSampleFrame = parameters->block_align;
        audio = avformat_new_stream(output, nullptr);
        soundPacket = av_packet_alloc();
        if (!audio || !soundPacket || avcodec_parameters_copy(audio->codecpar, parameters) < 0) {
            kpSetError(error, movieError(path, QStringLiteral("No sound track can be made")));
            return false;
        }
        audio->codecpar->codec_tag = 0;
        audio->time_base = AVRational{1, parameters->sample_rate};
        return true;
    }

    // The number of sound sample frames that lie within the first `videoFrames` frames.
    std::int64_t soundSamplesFor(std::int64_t videoFrames) const
    {
        const int sampleRate = sound->streams[soundIndex]->codecpar->sample_rate;
        return av_rescale_rnd(videoFrames, std::int64_t(sampleRate) * rate.den, rate.num, AV_ROUND_DOWN);
    }

    // Sound packets until the samples reach the limit or the file ends.
    bool writeSoundUpTo(std::int64_t limit, KPError* error)
    {
        while (audio && !soundEnded && samplesWritten < limit) {
            const int result = av_read_frame(sound, soundPacket);
            if (result == AVERROR_EOF) {
                soundEnded = true;
                break;
            }
            if (result < 0) {
                kpSetError(error, ffmpegError(path, QStringLiteral("The sound file cannot be read"), result));
                return false;
            }
            if (soundPacket->stream_index != soundIndex || soundPacket->size < bytesPerSampleFrame) {
                av_packet_unref(soundPacket);
                continue;
            }
            std::int64_t samples = soundPacket->size / bytesPerSampleFrame;
            samples = std::min(samples, limit - samplesWritten);
            soundPacket->size = int(samples * bytesPerSampleFrame);
            soundPacket->stream_index = audio->index;
            soundPacket->pts = soundPacket->dts = av_rescale_q(
                samplesWritten, AVRational{1, sound->streams[soundIndex]->codecpar->sample_rate}, audio->time_base);
            soundPacket->duration =
                av_rescale_q(samples, AVRational{1, sound->streams[soundIndex]->codecpar->sample_rate}, audio->time_base);
            soundPacket->pos = -1;
            samplesWritten += samples;
            const int written = av_interleaved_write_frame(output, soundPacket);
            av_packet_unref(soundPacket);
            if (written < 0) {
                kpSetError(error, ffmpegError(path, QStringLiteral("The sound cannot be written"), written));
                return false;
            }
        }
        return true;
    }

    // Every packet the encoder has ready (all of them when draining), each followed by the sound
    // up to its end.
    bool writePackets(KPError* error)
    {
        for (;;) {
            int result = avcodec_receive_packet(encoder, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0) {
                kpSetError(error, ffmpegError(path, QStringLiteral("The frame cannot be encoded"), result));
                return false;
            }
            const std::int64_t end = packet->pts + std::max<std::int64_t>(packet->duration, 1);
            av_packet_rescale_ts(packet, encoder->time_base, video->time_base);
            packet->stream_index = video->index;
            result = av_interleaved_write_frame(output, packet);
            av_packet_unref(packet);
            if (result < 0) {
                kpSetError(error, ffmpegError(path, QStringLiteral("The movie cannot be written"), result));
                return false;
            }
            if (audio && !writeSoundUpTo(soundSamplesFor(end), error))
                return false;
        }
    }
};

KRMovieWriter::KRMovieWriter() : d(std::make_unique<Impl>()) {}
KRMovieWriter::~KRMovieWriter() = default;

void KRMovieWriter::rationalForFrameRate(const KRFrameRate& rate, int* numerator, int* denominator)
{
    const double fps = rate.framesPerSecond;
    for (const int nominal : {24, 30, 60}) {
        if (std::abs(fps - nominal * 1000.0 / 1001.0) < 0.005) {
            *numerator = nominal * 1000;
            *denominator = 1001;
            return;
        }
    }
    if (std::isfinite(fps) && fps == std::round(fps) && fps >= 1 && fps <= 1e6) {
        *numerator = int(fps);
        *denominator = 1;
        return;
    }
    const double thousandths = std::isfinite(fps) ? std::clamp(std::round(fps * 1000.0), 1.0, 1e9) : 24000.0;
    AVRational reduced;
    av_reduce(&reduced.num, &reduced.den, std::int64_t(thousandths), 1000, INT32_MAX);
    *numerator = reduced.num;
    *denominator = reduced.den;
}

std::unique_ptr<KRMovieWriter> KRMovieWriter::movieWriterAtPath(const QString& path, const Settings& settings, KPError* error)
{
    std::unique_ptr<KRMovieWriter> writer(new KRMovieWriter());
    Impl& d = *writer->d;
    d.path = path;
    const int width = settings.size.width() & ~1;
    const int height = settings.size.height() & ~1;
    if (width < 2 || height < 2 || width > 16384 || height > 16384) {
        kpSetError(
            error,
            movieError(
                path,
                QStringLiteral("A movie cannot be %1 × %2 pixels").arg(settings.size.width()).arg(settings.size.height())));
        return nullptr;
    }
    rationalForFrameRate(settings.frameRate, &d.rate.num, &d.rate.den);

    const CodecChoice choice = codecChoice(settings.codec);
    const AVCodec* codec = avcodec_find_encoder_by_name(choice.encoder);
    const AVOutputFormat* format = av_guess_format("mov", nullptr, nullptr);
    if (!codec || !format) {
        kpSetError(error, movieError(path, QStringLiteral("No encoder %1").arg(QLatin1String(choice.encoder))));
        return nullptr;
    }
    int result = avformat_alloc_output_context2(&d.output, format, nullptr, nullptr);
    d.encoder = avcodec_alloc_context3(codec);
    d.frame = av_frame_alloc();
    d.packet = av_packet_alloc();
    if (result < 0 || !d.encoder || !d.frame || !d.packet || !(d.video = avformat_new_stream(d.output, nullptr))) {
        kpSetError(error, movieError(path, QStringLiteral("Out of memory")));
        return nullptr;
    }
    AVCodecContext* encoder = d.encoder;
    encoder->width = width;
    encoder->height = height;
    encoder->pix_fmt = choice.pixelFormat;
    encoder->time_base = AVRational{d.rate.den, d.rate.num};
    encoder->framerate = d.rate;
    encoder->sample_aspect_ratio = AVRational{1, 1};
    encoder->color_primaries = AVCOL_PRI_BT709;
    encoder->color_trc = AVCOL_TRC_BT709;
    encoder->colorspace = AVCOL_SPC_BT709;
    encoder->color_range = AVCOL_RANGE_MPEG;
    encoder->thread_count = settings.threads;
    if (d.output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (choice.profile)
        av_dict_set(&options, "profile", choice.profile, 0);
    if (settings.codec == Codec::H264 && settings.bitrateMbps > 0)
        encoder->bit_rate = std::int64_t(settings.bitrateMbps * 1e6);
    result = avcodec_open2(encoder, codec, &options);
    av_dict_free(&options);
    if (result < 0) {
        kpSetError(error, ffmpegError(path, QStringLiteral("The encoder cannot be opened"), result));
        return nullptr;
    }
    result = avcodec_parameters_from_context(d.video->codecpar, encoder);
    d.video->time_base = encoder->time_base;
    d.video->avg_frame_rate = d.rate;
    d.video->r_frame_rate = d.rate;
    d.video->sample_aspect_ratio = encoder->sample_aspect_ratio;

    d.frame->format = encoder->pix_fmt;
    d.frame->width = width;
    d.frame->height = height;
    if (result >= 0)
        result = av_frame_get_buffer(d.frame, 0);
    if (result < 0) {
        kpSetError(error, ffmpegError(path, QStringLiteral("The encoder cannot be set up"), result));
        return nullptr;
    }
    d.scaler = sws_getContext(width, height, AV_PIX_FMT_RGBA64LE, width, height, encoder->pix_fmt,
                              SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
    if (!d.scaler) {
        kpSetError(error, movieError(path, QStringLiteral("No colour conversion to the encoder's format")));
        return nullptr;
    }
    const int* full = sws_getCoefficients(SWS_CS_DEFAULT);
    sws_setColorspaceDetails(d.scaler, full, 1, sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    d.rgba64.resize(qsizetype(width) * height * 8);

    if (!settings.soundFilePath.isEmpty() && !d.openSound(settings.soundFilePath, error))
        return nullptr;

    const QByteArray name = QFile::encodeName(path);
    result = avio_open(&d.output->pb, name.constData(), AVIO_FLAG_WRITE);
    if (result >= 0)
        result = avformat_write_header(d.output, nullptr);
    if (result < 0) {
        kpSetError(error, ffmpegError(path, QStringLiteral("The movie cannot be written"), result));
        return nullptr;
    }
    d.headerWritten = true;
    return writer;
}

QSize KRMovieWriter::frameSize() const
{
    return QSize(d->encoder->width, d->encoder->height);
}

std::int64_t KRMovieWriter::framesWritten() const
{
    return d->frames;
}

bool KRMovieWriter::appendFrame(const QByteArray& pixels, const QSize& size, KPError* error)
{
    const int width = d->encoder->width;
    const int height = d->encoder->height;
    if (d->finished || size.width() < width || size.height() < height ||
        pixels.size() < qsizetype(size.width()) * size.height() * 16) {
        kpSetError(
            error,
            movieError(
                d->path,
                QStringLiteral("A frame of %1 × %2 pixels does not fill the movie").arg(size.width()).arg(size.height())));
        return false;
    }
    // Row r of the movie is row (rows − 1 − r) of the buffer.
    const auto* source = reinterpret_cast<const float*>(pixels.constData());
    auto* target = reinterpret_cast<quint16*>(d->rgba64.data());
    KRFFmpegFrames::parallelRows(height, [&](int first, int end) {
        for (int row = first; row < end; ++row) {
            const float* in = source + qsizetype(size.height() - 1 - row) * size.width() * 4;
            quint16* out = target + qsizetype(row) * width * 4;
            for (int i = 0; i < width * 4; ++i) {
                const float value = in[i];
                out[i] = value >= 1.0f ? 65535 : value > 0.0f ? quint16(value * 65535.0f + 0.5f) : 0;
            }
        }
    });
    int result = av_frame_make_writable(d->frame);
    if (result < 0) {
        kpSetError(error, ffmpegError(d->path, QStringLiteral("The frame cannot be encoded"), result));
        return false;
    }
    const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(target)};
    const int strides[1] = {width * 8};
    sws_scale(d->scaler, planes, strides, 0, height, d->frame->data, d->frame->linesize);
    d->frame->pts = d->frames;
    d->frame->color_range = AVCOL_RANGE_MPEG;
    d->frame->colorspace = AVCOL_SPC_BT709;
    d->frame->color_primaries = AVCOL_PRI_BT709;
    d->frame->color_trc = AVCOL_TRC_BT709;
    result = avcodec_send_frame(d->encoder, d->frame);
    if (result < 0) {
        kpSetError(error, ffmpegError(d->path, QStringLiteral("The frame cannot be encoded"), result));
        return false;
    }
    ++d->frames;
    return d->writePackets(error);
}

bool KRMovieWriter::finish(KPError* error)
{
    if (d->finished)
        return false;
    d->finished = true;
    int result = avcodec_send_frame(d->encoder, nullptr);
    if (result < 0) {
        kpSetError(error, ffmpegError(d->path, QStringLiteral("The encoder cannot be drained"), result));
        return false;
    }
    if (!d->writePackets(error))
        return false;
    if (d->audio && !d->writeSoundUpTo(d->soundSamplesFor(d->frames), error))
        return false;
    result = av_write_trailer(d->output);
    if (result >= 0)
        avio_flush(d->output->pb);
    if (result >= 0)
        result = avio_closep(&d->output->pb);
    if (result < 0) {
        kpSetError(error, ffmpegError(d->path, QStringLiteral("The movie cannot be written"), result));
        return false;
    }
    const int descriptor = ::open(QFile::encodeName(d->path).constData(), O_RDONLY | O_CLOEXEC);
    const bool synced = descriptor >= 0 && ::fsync(descriptor) == 0;
    if (descriptor >= 0)
        ::close(descriptor);
    if (!synced) {
        kpSetError(error, movieError(d->path, QStringLiteral("The movie cannot be synced (%1)").arg(qt_error_string(errno))));
        return false;
    }
    return true;
}
