#include "platform/rendering/sources/KRMovieFrameSource.h"

#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/sources/KRFFmpegFrames.h"

#include <QFile>
#include <QList>
#include <cmath>
#include <deque>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace {

const char* const kKRMovieDemuxers[] = {"mov", "mp4", "mxf", "avi"};
const AVCodecID kKRMovieDecoders[] = {AV_CODEC_ID_PRORES,     AV_CODEC_ID_DNXHD,   AV_CODEC_ID_H264, AV_CODEC_ID_HEVC,
                                      AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MJPEG,   AV_CODEC_ID_CFHD, AV_CODEC_ID_MPEG4,
                                      AV_CODEC_ID_RAWVIDEO,   AV_CODEC_ID_DVVIDEO, AV_CODEC_ID_V210, AV_CODEC_ID_QTRLE};
// At most this many steps back (1, 2, 4, … frames) before a request gives up.
constexpr int kKRMaximumSeekRetries = 12;
// How far ahead a frame of a long-GOP stream is decoded to rather than sought (a seek decodes from
// the key frame before it); intra-only streams seek for anything but the next frame.
constexpr std::int64_t kKRForwardWithoutSeek = 12;
constexpr size_t kKRKeptFrames = 4;

bool krDemuxerTaken(const char* names)
{
    const QStringList list = QString::fromLatin1(names).split(u',');
    for (const char* name : kKRMovieDemuxers) {
        if (list.contains(QLatin1String(name)))
            return true;
    }
    return false;
}

struct KRKeptFrame
{
    std::uint32_t index;
    AVFrame* frame;
};

} // namespace

struct KRMovieFrameSource::Impl
{
    QString path;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    int stream = -1;
    AVRational timeBase{1, 1};
    AVRational rate{24, 1};
    int64_t start = 0;
    double ticksPerFrame = 1.0;
    std::uint32_t count = 0;
    bool fullRange = false;
    QString timecodeText;
    std::deque<KRKeptFrame> kept;
    // The index of the last frame the decoder gave, when it is positioned to give the next.
    std::int64_t lastIndex = -1;
    bool draining = false;
    bool intraOnly = false;
    quint64 decoded = 0;
    // A container that gives its packets no presentation times (AVI) stores them in decode order, one
    // frame each: the decoder's output order is then the frames' order, counted from the first frame
    // after a seek (see counted()). Each packet is given its decode index as its time, which the
    // decoder hands on to the frame made from it.
    bool countsOutput = false;
    bool calibrating = true;
    std::int64_t nextOutputIndex = 0;
    std::int64_t lastSentIndex = -1;
    std::deque<AVFrame*> pendingOutput;
    std::deque<AVFrame*> countedOutput;

    void dropCounting()
    {
        for (AVFrame*& f : pendingOutput)
            av_frame_free(&f);
        for (AVFrame*& f : countedOutput)
            av_frame_free(&f);
        pendingOutput.clear();
        countedOutput.clear();
        calibrating = true;
    }
    // Decoding errors since the last frame the decoder gave.
    std::int64_t failedInRow = 0;
    // The frame asked for: frames shown before it that no other frame refers to are not decoded
    // on the way to it (a player skipping late frames, a seek decoding from its key frame).
    std::int64_t wanted = -1;

    ~Impl()
    {
        dropCounting();
        for (KRKeptFrame& k : kept)
            av_frame_free(&k.frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    std::int64_t indexOfTimestamp(int64_t pts) const { return std::llround(double(pts - start) / ticksPerFrame); }

    int64_t timestampOfIndex(std::uint32_t index) const
    {
        return start + int64_t(std::llround(double(index) * ticksPerFrame));
    }

    void keep(std::uint32_t index, AVFrame* frame)
    {
        for (KRKeptFrame& k : kept) {
            if (k.index == index) {
                av_frame_free(&k.frame);
                k.frame = frame;
                return;
            }
        }
        kept.push_back({index, frame});
        if (kept.size() > kKRKeptFrames) {
            av_frame_free(&kept.front().frame);
            kept.pop_front();
        }
    }

    const AVFrame* keptFrame(std::uint32_t index) const
    {
        for (const KRKeptFrame& k : kept) {
            if (k.index == index)
                return k.frame;
        }
        return nullptr;
    }

    bool seekTo(std::uint32_t index, KPError* error)
    {
        const int result = av_seek_frame(format, stream, timestampOfIndex(index), AVSEEK_FLAG_BACKWARD);
        if (result < 0 && av_seek_frame(format, stream, start, AVSEEK_FLAG_BACKWARD) < 0) {
            kpSetError(error, KRFFmpegFrames::frameError(path, QStringLiteral("The movie cannot seek to frame %1: %2")
                                                                   .arg(index)
                                                                   .arg(KRFFmpegFrames::errorText(result))));
            return false;
        }
        avcodec_flush_buffers(codec);
        lastIndex = -1;
        draining = false;
        dropCounting();
        return true;
    }

    // The next decoded frame with its index; null at the end of the stream or on an error.
    AVFrame* nextFrame(std::int64_t& index, KPError* error)
    {
        if (!countsOutput)
            return decodedFrame(index, error);
        return counted(index, error);
    }

    // The decoder's next frame in counted order. After a seek to a key frame the decoder drops the
    // frames that show before the key frame but need the one before it (an open group of pictures):
    // the key frame shows that many frames after its decode index. They lie between the key frame and
    // the next reference frame in decode order, which comes out after the B-frames that show before
    // it, so the first frames after a seek wait until that reference frame is out.
    AVFrame* counted(std::int64_t& index, KPError* error)
    {
        while (countedOutput.empty()) {
            std::int64_t ignored = 0;
            AVFrame* frame = decodedFrame(ignored, error);
            if (!frame && pendingOutput.empty())
                return nullptr;
            if (frame)
                pendingOutput.push_back(frame);
            const bool reference = frame && pendingOutput.size() > 1 && frame->pict_type != AV_PICTURE_TYPE_B;
            if (calibrating && !(reference || !frame || pendingOutput.size() >= 32))
                continue;
            if (calibrating) {
                const AVFrame* first = pendingOutput.front();
                const std::int64_t key = first->pts != AV_NOPTS_VALUE ? indexOfTimestamp(first->pts) : 0;
                std::int64_t dropped = 0;
                if (reference && first->pict_type == AV_PICTURE_TYPE_I && frame->pts != AV_NOPTS_VALUE)
                    dropped = std::max<std::int64_t>(0, indexOfTimestamp(frame->pts) - key - 1);
                // At the stream's end every packet is in: what did not come out was dropped.
                else if (!frame)
                    dropped = std::max<std::int64_t>(0, lastSentIndex - key + 1 - std::int64_t(pendingOutput.size()));
                nextOutputIndex = key + dropped;
                calibrating = false;
            }
            countedOutput.insert(countedOutput.end(), pendingOutput.begin(), pendingOutput.end());
            pendingOutput.clear();
        }
        AVFrame* frame = countedOutput.front();
        countedOutput.pop_front();
        index = nextOutputIndex++;
        return frame;
    }

    AVFrame* decodedFrame(std::int64_t& index, KPError* error)
    {
        AVFrame* frame = av_frame_alloc();
        while (true) {
            const int received = avcodec_receive_frame(codec, frame);
            if (received == 0) {
                ++decoded;
                failedInRow = 0;
                const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
                index = pts == AV_NOPTS_VALUE ? lastIndex + 1 : indexOfTimestamp(pts);
                return frame;
            }
            if (received == AVERROR_EOF) {
                av_frame_free(&frame);
                return nullptr;
            }
            if (received != AVERROR(EAGAIN)) {
                // A damaged sample fails its own frame (and those decoded from it) only: the
                // decoder goes on with the next packet. Only a decoder that gives nothing but
                // errors ends the request.
                if (++failedInRow > std::int64_t(count) + 64) {
                    kpSetError(error, KRFFmpegFrames::frameError(path, QStringLiteral("The movie cannot be decoded: %1")
                                                                           .arg(KRFFmpegFrames::errorText(received))));
                    av_frame_free(&frame);
                    return nullptr;
                }
                continue;
            }
            if (draining) {
                av_frame_free(&frame);
                return nullptr;
            }
            const int read = av_read_frame(format, packet);
            if (read < 0) {
                draining = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            // An empty sample (a damaged sample table) is no frame; sent, it would end the stream.
            if (packet->stream_index == stream && packet->size > 0) {
                if (countsOutput) {
                    packet->pts = packet->dts;
                    if (packet->dts != AV_NOPTS_VALUE)
                        lastSentIndex = indexOfTimestamp(packet->dts);
                }
                if (!countsOutput && !intraOnly) {
                    const bool passed = wanted >= 0 && packet->pts != AV_NOPTS_VALUE && !(packet->flags & AV_PKT_FLAG_KEY) &&
                                        indexOfTimestamp(packet->pts) < wanted;
                    codec->skip_frame = passed ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
                }
                const int sent = avcodec_send_packet(codec, packet);
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                    av_packet_unref(packet);
                    kpSetError(
                        error,
                        KRFFmpegFrames::frameError(
                            path, QStringLiteral("The movie cannot be decoded: %1").arg(KRFFmpegFrames::errorText(sent))));
                    av_frame_free(&frame);
                    return nullptr;
                }
            }
            av_packet_unref(packet);
        }
    }

    // The frame index of the last key frame at or before the frame in the container's index; -1
    // where the index does not say.
    std::int64_t keyFrameAtOrBefore(std::uint32_t index) const
    {
        AVStream* video = format->streams[stream];
        const int entry = av_index_search_timestamp(video, timestampOfIndex(index), AVSEEK_FLAG_BACKWARD);
        const AVIndexEntry* found = entry >= 0 ? avformat_index_get_entry(video, entry) : nullptr;
        return found ? indexOfTimestamp(found->timestamp) : std::numeric_limits<std::int64_t>::max();
    }

    enum class Outcome { Found, Overshot, Missed, Failed };

    // Decodes forward from the decoder's position until frame index; with checkFirst a first
    // frame already past it reports Overshot.
    Outcome decodeUntil(std::uint32_t index, bool checkFirst, const AVFrame*& found, KPError* error)
    {
        bool first = true;
        while (true) {
            std::int64_t frameIndex = -1;
            KPError decodeError;
            AVFrame* frame = nextFrame(frameIndex, &decodeError);
            if (!frame) {
                lastIndex = -1;
                if (decodeError) {
                    kpSetError(error, decodeError);
                    return Outcome::Failed;
                }
                return Outcome::Missed;
            }
            lastIndex = frameIndex;
            if (first && checkFirst && frameIndex > std::int64_t(index)) {
                av_frame_free(&frame);
                return Outcome::Overshot;
            }
            first = false;
            if (frameIndex < 0 || frameIndex >= std::int64_t(count)) {
                av_frame_free(&frame);
                continue;
            }
            keep(std::uint32_t(frameIndex), frame);
            if (frameIndex == std::int64_t(index)) {
                found = frame;
                return Outcome::Found;
            }
            if (frameIndex > std::int64_t(index))
                return Outcome::Missed;
        }
    }

    const AVFrame* frameAtIndex(std::uint32_t index, KPError* error)
    {
        if (index >= count) {
            kpSetError(error, KRFFmpegFrames::frameError(
                                  path, QStringLiteral("Frame %1 is past the movie's %2 frames").arg(index).arg(count)));
            return nullptr;
        }
        if (const AVFrame* frame = keptFrame(index))
            return frame;
        struct Wanted
        {
            std::int64_t& wanted;
            ~Wanted() { wanted = -1; }
        } clearWanted{wanted};
        wanted = index;
        const AVFrame* found = nullptr;
        // The next frame in order, or one a little ahead (a player that skips late frames), needs no
        // seek; nor does one whose key frame the decoder has passed (a seek would decode from there).
        const std::int64_t ahead = std::int64_t(index) - lastIndex;
        const bool keyPassed = !intraOnly && !countsOutput && lastIndex >= 0 && keyFrameAtOrBefore(index) <= lastIndex;
        if (lastIndex >= 0 && ahead > 0 && (ahead <= (intraOnly ? 1 : kKRForwardWithoutSeek) || keyPassed)) {
            const Outcome outcome = decodeUntil(index, false, found, error);
            if (outcome == Outcome::Found)
                return found;
            if (outcome == Outcome::Failed)
                return nullptr;
        }
        std::uint32_t seekIndex = index;
        std::uint32_t back = 1;
        for (int attempt = 0; attempt <= kKRMaximumSeekRetries; ++attempt) {
            if (!seekTo(seekIndex, error))
                return nullptr;
            const Outcome outcome = decodeUntil(index, true, found, error);
            if (outcome == Outcome::Found)
                return found;
            if (outcome == Outcome::Failed || outcome == Outcome::Missed || seekIndex == 0)
                break;
            // The first frame was past the one asked for: start one key frame earlier.
            seekIndex = seekIndex > back ? seekIndex - back : 0;
            back *= 2;
        }
        kpSetError(error,
                   KRFFmpegFrames::frameError(path, QStringLiteral("Frame %1 of the movie cannot be decoded").arg(index)));
        return nullptr;
    }
};

KRMovieFrameSource::KRMovieFrameSource() : d(std::make_unique<Impl>()) {}
KRMovieFrameSource::~KRMovieFrameSource() = default;

bool KRMovieFrameSource::takesPlayable(const KRPlayable& playable)
{
    return playable.playingCateogory == 1 && !playable.movieFilePath.isEmpty();
}

std::unique_ptr<KRFrameSource> KRMovieFrameSource::open(const KRPlayable& playable, KPError* error)
{
    std::unique_ptr<KRMovieFrameSource> source(new KRMovieFrameSource);
    Impl& d = *source->d;
    d.path = playable.movieFilePath;
    const QByteArray native = QFile::encodeName(d.path);
    int result = avformat_open_input(&d.format, native.constData(), nullptr, nullptr);
    if (result < 0) {
        kpSetError(error,
                   KRFFmpegFrames::frameError(
                       d.path, QStringLiteral("The movie cannot be opened: %1").arg(KRFFmpegFrames::errorText(result))));
        return nullptr;
    }
    if (!krDemuxerTaken(d.format->iformat->name)) {
        kpSetError(error, krRenderingError(KRRenderingErrorNoDecoder, QStringLiteral("No decoder for %1").arg(d.path)));
        return nullptr;
    }
    result = avformat_find_stream_info(d.format, nullptr);
    const AVCodec* decoder = nullptr;
    d.stream = result < 0 ? result : av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (d.stream < 0) {
        kpSetError(error, KRFFmpegFrames::frameError(d.path, QStringLiteral("The movie has no readable video track")));
        return nullptr;
    }
    const AVStream* stream = d.format->streams[d.stream];
    if (!decoder ||
        std::find(std::begin(kKRMovieDecoders), std::end(kKRMovieDecoders), decoder->id) == std::end(kKRMovieDecoders)) {
        kpSetError(error, krRenderingError(KRRenderingErrorNoDecoder, QStringLiteral("No decoder for %1").arg(d.path)));
        return nullptr;
    }
    d.codec = avcodec_alloc_context3(decoder);
    d.packet = av_packet_alloc();
    avcodec_parameters_to_context(d.codec, stream->codecpar);
    d.codec->max_pixels = 1 << 28;
    d.codec->thread_count = 0;
    // An intra-only stream is decoded a frame at a time on every core (slices): frame threads would
    // hold frames in flight, and a player passing over late frames seeks, which drops them all
    // decoded in vain (two of three frames on two cores).
    const AVCodecDescriptor* codecDescriptor = avcodec_descriptor_get(decoder->id);
    if (codecDescriptor && (codecDescriptor->props & AV_CODEC_PROP_INTRA_ONLY) &&
        (decoder->capabilities & AV_CODEC_CAP_SLICE_THREADS))
        d.codec->thread_type = FF_THREAD_SLICE;
    result = avcodec_open2(d.codec, decoder, nullptr);
    if (result < 0) {
        kpSetError(error,
                   KRFFmpegFrames::frameError(
                       d.path, QStringLiteral("The movie's decoder cannot start: %1").arg(KRFFmpegFrames::errorText(result))));
        return nullptr;
    }
    d.timeBase = stream->time_base;
    d.rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (d.rate.num <= 0 || d.rate.den <= 0 || d.timeBase.num <= 0) {
        kpSetError(error, KRFFmpegFrames::frameError(d.path, QStringLiteral("The movie has no frame rate")));
        return nullptr;
    }
    d.ticksPerFrame = double(d.timeBase.den) * d.rate.den / (double(d.timeBase.num) * d.rate.num);
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(decoder->id);
    d.intraOnly = descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY);
    d.start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    d.fullRange = decoder->id == AV_CODEC_ID_MJPEG;
    if (const AVDictionaryEntry* tc = av_dict_get(stream->metadata, "timecode", nullptr, 0))
        d.timecodeText = QString::fromUtf8(tc->value);
    else if (const AVDictionaryEntry* tc = av_dict_get(d.format->metadata, "timecode", nullptr, 0))
        d.timecodeText = QString::fromUtf8(tc->value);

    // Whether the container times its packets: the first packet of the stream tells.
    while (av_read_frame(d.format, d.packet) >= 0) {
        const bool ours = d.packet->stream_index == d.stream;
        if (ours)
            d.countsOutput = d.packet->pts == AV_NOPTS_VALUE && d.packet->dts != AV_NOPTS_VALUE;
        av_packet_unref(d.packet);
        if (ours)
            break;
    }
    av_seek_frame(d.format, d.stream, d.start, AVSEEK_FLAG_BACKWARD);

    // The frames of the stream: its count where the container says it, else its packets.
    if (stream->nb_frames > 0) {
        d.count = std::uint32_t(std::min<int64_t>(stream->nb_frames, 2147483646));
    } else {
        std::uint64_t packets = 0;
        while (av_read_frame(d.format, d.packet) >= 0) {
            if (d.packet->stream_index == d.stream)
                ++packets;
            av_packet_unref(d.packet);
        }
        d.count = std::uint32_t(std::min<std::uint64_t>(packets, 2147483646));
        av_seek_frame(d.format, d.stream, d.start, AVSEEK_FLAG_BACKWARD);
    }
    return source;
}

std::uint32_t KRMovieFrameSource::frameCount() const
{
    return d->count;
}
QSizeF KRMovieFrameSource::pixelSize() const
{
    return QSizeF(d->codec->width, d->codec->height);
}

KRFrameRate KRMovieFrameSource::frameRate() const
{
    return {double(d->rate.num) / d->rate.den, d->timecodeText.contains(u';')};
}

QString KRMovieFrameSource::timecode() const
{
    return d->timecodeText;
}
quint64 KRMovieFrameSource::framesDecoded() const
{
    return d->decoded;
}

std::shared_ptr<KPImage> KRMovieFrameSource::imageForFrameAtIndex(std::uint32_t index, KPError* error)
{
    const AVFrame* frame = d->frameAtIndex(index, error);
    const AVCodecParameters* stream = d->format->streams[d->stream]->codecpar;
    return frame ? KRFFmpegFrames::imageOfFrame(*frame, d->fullRange, stream->color_space, stream->color_range, error)
                 : nullptr;
}

QByteArray KRMovieFrameSource::decodedPlanesMD5ForFrameAtIndex(std::uint32_t index, KPError* error)
{
    const AVFrame* frame = d->frameAtIndex(index, error);
    return frame ? KRFFmpegFrames::md5OfFramePlanes(*frame) : QByteArray();
}
