/*
 * Encodes float RGBA frames into a MOV file and interleaves PCM sound with them. The factory opens
 * the encoder, then the sound, and writes the header once both tracks exist. Each appended frame
 * is converted to YUV in one reused frame and sent to the encoder; the packets that come out are
 * muxed, each followed by the sound up to its end. Finishing drains the encoder, tops up the
 * sound, writes the trailer and syncs the file, so it must follow the last frame. The calls share
 * Impl's state without a lock, so one writer must not be used from two threads at once.
 */
#include "platform/rendering/KRMovieWriter.h"

#include "platform/rendering/sources/KRFFmpegFrames.h"

#include <QFile>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What a codec needs from libavcodec: the encoder's name, its "profile" option (null for none) and
// the pixel format that frames are converted to before encoding.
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
    // H.264 leaves the switch for the return below it, which also gives a value outside the enum a
    // usable result.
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

// libavcodec numbers its PCM codecs in one block that starts at the first audio id and ends before
// the ADPCM ids, so a range test covers the sample layouts without listing them.
bool isPCM(AVCodecID codec)
{
    return codec >= AV_CODEC_ID_FIRST_AUDIO && codec < AV_CODEC_ID_ADPCM_IMA_QT;
}

// Float RGB (clamped to 0…1, bottom row first, rows of bufferWidth pixels) to the limited-range
// BT.709 YUV of a planar frame, its top row first; each chroma sample is the mean of the luma
// samples it covers (centred between them, as the frame sources read chroma back). Alpha, where
// the format has it, is full range.
template <typename Sample>
void movieWriteYuv(const float* source, int bufferWidth, int bufferHeight, AVFrame& frame, const AVPixFmtDescriptor& descriptor)
{
    // The BT.709 luma weights. Green is the remainder, so the three add up to 1 and white gets the
    // full luma value.
    constexpr float kr = 0.2126f, kb = 0.0722f, kg = 1.0f - kr - kb;
    const int width = frame.width, height = frame.height;
    const int cw = descriptor.log2_chroma_w, ch = descriptor.log2_chroma_h;
    // Shifting the negated size rounds the chroma size up, so an odd edge still gets a sample:
    // width 5 with a shift of 1 gives -((-5) >> 1) = 3, where 5 >> 1 would give 2.
    const int chromaWidth = -((-width) >> cw), chromaHeight = -((-height) >> ch);
    const bool hasAlpha = descriptor.nb_components == 4;
    const int depth = descriptor.comp[0].depth;
    // Scales the 8-bit levels to the sample depth. At 10 bits unit is 4, so luma runs from 16 × 4
    // = 64 to 64 + 219 × 4 = 940 and maximum is 1023. The 0.5 in the offsets rounds to nearest,
    // since the cast to Sample truncates.
    const float unit = float(1 << (depth - 8)), maximum = float((1 << depth) - 1);
    const float lumaScale = 219.0f * unit, lumaOffset = 16.0f * unit + 0.5f;
    const float chromaScale = 224.0f * unit, chromaOffset = 128.0f * unit + 0.5f;
    auto quantise = [maximum](float value) { return Sample(std::clamp(value, 0.0f, maximum)); };
    // linesize counts bytes, so the row offset is added to the byte pointer before the cast to
    // Sample.
    auto plane = [&frame](int index, int row) {
        return reinterpret_cast<Sample*>(frame.data[index] + qsizetype(row) * frame.linesize[index]);
    };
    // The work is split by chroma row, not luma row: a chroma row and the luma rows it covers stay
    // in one block, so no two blocks write the same row or add to the same sums.
    KRFFmpegFrames::parallelRows(chromaHeight, [&](int first, int end) {
        std::vector<float> sums(size_t(chromaWidth) * 4);
        for (int cy = first; cy < end; ++cy) {
            std::fill(sums.begin(), sums.end(), 0.0f);
            // With a vertical shift of 1, chroma row 3 covers luma rows 6 and 7; with 0 it covers
            // row 3 alone. The minimum stops the last group at the picture's edge.
            const int top = cy << ch, bottom = std::min(top + (1 << ch), height);
            for (int row = top; row < bottom; ++row) {
                // Flips the picture: in a buffer of 1080 rows, movie row 0 reads buffer row 1079.
                // The step is the buffer's width, not the movie's, so the extra pixels of a wider
                // buffer are skipped; those of a taller one lie in its first rows, which are not
                // reached.
                const float* in = source + qsizetype(bufferHeight - 1 - row) * bufferWidth * 4;
                Sample* luma = plane(0, row);
                Sample* alpha = hasAlpha ? plane(3, row) : nullptr;
                for (int x = 0; x < width; ++x, in += 4) {
                    const float r = std::clamp(in[0], 0.0f, 1.0f), g = std::clamp(in[1], 0.0f, 1.0f),
                                b = std::clamp(in[2], 0.0f, 1.0f);
                    luma[x] = quantise((kr * r + kg * g + kb * b) * lumaScale + lumaOffset);
                    if (alpha)
                        alpha[x] = quantise(std::clamp(in[3], 0.0f, 1.0f) * maximum + 0.5f);
                    // Red, green, blue and a count for one chroma sample. Dividing by the count
                    // rather than a fixed 2 or 4 keeps the mean right where an edge group is
                    // incomplete.
                    float* sum = &sums[size_t(x >> cw) * 4];
                    sum[0] += r;
                    sum[1] += g;
                    sum[2] += b;
                    sum[3] += 1.0f;
                }
            }
            Sample* cb = plane(1, cy);
            Sample* cr = plane(2, cy);
            for (int x = 0; x < chromaWidth; ++x) {
                const float* sum = &sums[size_t(x) * 4];
                const float r = sum[0] / sum[3], g = sum[1] / sum[3], b = sum[2] / sum[3];
                const float y = kr * r + kg * g + kb * b;
                // b − y lies within ±(1 − kb), so the division brings it to ±0.5. Pure blue has y
                // = 0.0722, giving 0.9278 / 1.8556 = 0.5, which at 8 bits becomes 0.5 × 224 + 128
                // = 240. The red difference works the same way with kr.
                cb[x] = quantise((b - y) / (2.0f * (1.0f - kb)) * chromaScale + chromaOffset);
                cr[x] = quantise((r - y) / (2.0f * (1.0f - kr)) * chromaScale + chromaOffset);
            }
        }
    });
}

} // namespace

// The libav objects and counters of one movie. Pointers start as null and are filled step by step
// during set-up, so the destructor can release a writer that got only part of the way.
struct KRMovieWriter::Impl
{
    QString path;
    AVFormatContext* output = nullptr;
    AVCodecContext* encoder = nullptr;
    AVStream* video = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Frames accepted by the encoder; also the timestamp of the next one, as the encoder's time
    // base is one frame per tick.
    std::int64_t frames = 0;
    AVRational rate{24, 1};
    bool headerWritten = false;
    // Set as soon as finishing begins, even if it then fails, so neither appending nor a second
    // finish can follow.
    bool finished = false;

    // The sound file, read packet by packet as the video advances.
    AVFormatContext* sound = nullptr;
    int soundIndex = -1;
    AVStream* audio = nullptr;
    AVPacket* soundPacket = nullptr;
    // Bytes of one sample across all channels, for example 4 for 16-bit stereo. Sound is cut only
    // at multiples of this, otherwise the channels would shift.
    int bytesPerSampleFrame = 0;
    // Counted in sample frames, not bytes; it is also the start time of the next sound packet.
    std::int64_t samplesWritten = 0;
    bool soundEnded = false;
    // The samples of the last packet read that the frames written so far did not reach.
    std::vector<std::uint8_t> pendingSound;
    // Byte position in pendingSound of the first sample not yet written.
    size_t pendingOffset = 0;

    // Closes the output file before freeing its context, because freeing the context does not
    // close it. After a successful finish pb is already null and this step is skipped. No trailer
    // is written here, so a movie dropped before finishing has no index.
    ~Impl()
    {
        if (output) {
            if (output->pb)
                avio_closep(&output->pb);
            avformat_free_context(output);
        }
        avcodec_free_context(&encoder);
        av_frame_free(&frame);
        av_packet_free(&packet);
        av_packet_free(&soundPacket);
        avformat_close_input(&sound);
    }

    // Opens the sound file and adds a matching track to the output, to which the samples are later
    // copied without re-encoding. It must run before the header is written, as tracks cannot be
    // added after that. On failure, what was opened is left to the destructor.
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
        // The rate and block size are checked here because later code divides by the block size
        // and builds a time base from the rate.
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
        // The tag read from the source belongs to that container; 0 lets the MOV muxer choose its
        // own for the codec.
        audio->codecpar->codec_tag = 0;
        audio->time_base = AVRational{1, parameters->sample_rate};
        return true;
    }

    // The number of sound sample frames that lie within the first `videoFrames` frames.
    std::int64_t soundSamplesFor(std::int64_t videoFrames) const
    {
        const int sampleRate = sound->streams[soundIndex]->codecpar->sample_rate;
        // Works from the total frame count each time, so rounding does not add up. At 48000 Hz and
        // 30000/1001 frames per second one frame holds 1601.6 samples: the limit is 1601 after one
        // frame and 3203 after two. Rounding down keeps the sound within the video.
        return av_rescale_rnd(videoFrames, std::int64_t(sampleRate) * rate.den, rate.num, AV_ROUND_DOWN);
    }

    // Sound packets until the samples reach the limit or the file ends. A packet that reaches past the
    // limit is cut there and its remainder kept for the next call, so no sample is lost at a frame's end.
    bool writeSoundUpTo(std::int64_t limit, KPError* error)
    {
        // Without a sound track the loop does not run; the 1 merely avoids reading the null sound
        // context.
        const AVRational sampleBase{1, audio ? sound->streams[soundIndex]->codecpar->sample_rate : 1};
        while (audio && samplesWritten < limit) {
            if (pendingSound.empty()) {
                if (soundEnded)
                    break;
                const int result = av_read_frame(sound, soundPacket);
                // The end of the file is no error: sound shorter than the video simply ends its
                // track earlier, and soundEnded stops further reads.
                if (result == AVERROR_EOF) {
                    soundEnded = true;
                    break;
                }
                if (result < 0) {
                    kpSetError(error, ffmpegError(path, QStringLiteral("The sound file cannot be read"), result));
                    return false;
                }
                // Packets of other streams, or with less than one sample frame, are dropped. So
                // are odd bytes at a packet's end: 4098 bytes at 4 per sample frame keep 4096.
                if (soundPacket->stream_index == soundIndex && soundPacket->size >= bytesPerSampleFrame) {
                    const int whole = soundPacket->size / bytesPerSampleFrame * bytesPerSampleFrame;
                    pendingSound.assign(soundPacket->data, soundPacket->data + whole);
                    pendingOffset = 0;
                }
                av_packet_unref(soundPacket);
                continue;
            }
            const std::int64_t available = std::int64_t(pendingSound.size() - pendingOffset) / bytesPerSampleFrame;
            // With packets of 1024 samples and a limit of 2002, the first is written whole and the
            // second gives 978; its other 46 stay pending for the next call.
            const std::int64_t samples = std::min(available, limit - samplesWritten);
            AVPacket* out = av_packet_alloc();
            // The samples are copied into a packet of their own because the muxer may hold it back
            // for interleaving, while pendingSound is refilled by later reads.
            if (!out || av_new_packet(out, int(samples * bytesPerSampleFrame)) < 0) {
                av_packet_free(&out);
                kpSetError(error, movieError(path, QStringLiteral("The sound cannot be written")));
                return false;
            }
            std::memcpy(out->data, pendingSound.data() + pendingOffset, size_t(samples * bytesPerSampleFrame));
            pendingOffset += size_t(samples * bytesPerSampleFrame);
            if (pendingOffset >= pendingSound.size()) {
                pendingSound.clear();
                pendingOffset = 0;
            }
            out->stream_index = audio->index;
            // PCM is not reordered, so both timestamps are equal. They are converted to the
            // track's time base because the muxer may have changed it when writing the header.
            out->pts = out->dts = av_rescale_q(samplesWritten, sampleBase, audio->time_base);
            out->duration = av_rescale_q(samples, sampleBase, audio->time_base);
            out->pos = -1;
            // Each PCM packet can be decoded by itself, so each is marked as a key packet.
            out->flags |= AV_PKT_FLAG_KEY;
            samplesWritten += samples;
            const int written = av_interleaved_write_frame(output, out);
            av_packet_free(&out);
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
            // EAGAIN means the encoder wants more frames first, and EOF that draining is complete.
            // Both are normal ends, so a call that writes no packet still succeeds.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0) {
                kpSetError(error, ffmpegError(path, QStringLiteral("The frame cannot be encoded"), result));
                return false;
            }
            // Computed before the rescale, while pts counts frames: a packet at 9 with duration 1
            // ends at 10. A missing duration counts as one frame. If packets come out of display
            // order, a smaller end just adds no sound, as samplesWritten is already past its
            // limit.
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
        // Compares with the exact fraction: 24000 / 1001 is about 23.97602, so both 23.976 and
        // 23.98 match, while 24 is 0.024 away and goes on to the whole-number case.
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
    // Other rates are rounded to thousandths and reduced: 12.5 becomes 12500/1000 and then 25/2.
    // Zero and negative rates are raised to 1/1000, and a rate that is not finite becomes 24. The
    // upper bound of 1e9 keeps the numerator within an int.
    const double thousandths = std::isfinite(fps) ? std::clamp(std::round(fps * 1000.0), 1.0, 1e9) : 24000.0;
    AVRational reduced;
    av_reduce(&reduced.num, &reduced.den, std::int64_t(thousandths), 1000, INT32_MAX);
    *numerator = reduced.num;
    *denominator = reduced.den;
}

// Sets up the tracks before the path is opened, so a refused size, codec or sound file leaves an
// existing file there untouched. An early return destroys the partly built writer, and Impl's
// destructor releases what it holds.
std::unique_ptr<KRMovieWriter> KRMovieWriter::movieWriterAtPath(const QString& path, const Settings& settings, KPError* error)
{
    std::unique_ptr<KRMovieWriter> writer(new KRMovieWriter());
    Impl& d = *writer->d;
    d.path = path;
    // Clears the lowest bit, so 1921 becomes 1920: 4:2:0 chroma halves both sides and the H.264
    // encoder needs them even.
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
    // The inverse of the frame rate, such as 1001/24000 of a second, makes one tick one frame.
    // appendFrame and writePackets both count on this.
    encoder->time_base = AVRational{d.rate.den, d.rate.num};
    encoder->framerate = d.rate;
    encoder->sample_aspect_ratio = AVRational{1, 1};
    encoder->color_primaries = AVCOL_PRI_BT709;
    encoder->color_trc = AVCOL_TRC_BT709;
    encoder->colorspace = AVCOL_SPC_BT709;
    encoder->color_range = AVCOL_RANGE_MPEG;
    encoder->thread_count = settings.threads;
    // MOV keeps the codec's set-up data in its header rather than in the packets, and the encoder
    // must be told so before it is opened.
    if (d.output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (choice.profile)
        av_dict_set(&options, "profile", choice.profile, 0);
    // Megabits become bits: 12.5 gives 12,500,000 per second. For ProRes the value is ignored.
    if (settings.codec == Codec::H264 && settings.bitrateMbps > 0)
        encoder->bit_rate = std::int64_t(settings.bitrateMbps * 1e6);
    result = avcodec_open2(encoder, codec, &options);
    av_dict_free(&options);
    if (result < 0) {
        kpSetError(error, ffmpegError(path, QStringLiteral("The encoder cannot be opened"), result));
        return nullptr;
    }
    // Copied after opening, because opening is what fills in the encoder's set-up data that the
    // muxer needs.
    result = avcodec_parameters_from_context(d.video->codecpar, encoder);
    // Only a suggestion to the muxer, which may pick another time base in the header; this is why
    // writePackets rescales each packet.
    d.video->time_base = encoder->time_base;
    d.video->avg_frame_rate = d.rate;
    d.video->r_frame_rate = d.rate;
    d.video->sample_aspect_ratio = encoder->sample_aspect_ratio;

    // The format and size must be set before av_frame_get_buffer, which works out the planes from
    // them.
    d.frame->format = encoder->pix_fmt;
    d.frame->width = width;
    d.frame->height = height;
    if (result >= 0)
        result = av_frame_get_buffer(d.frame, 0);
    if (result < 0) {
        kpSetError(error, ffmpegError(path, QStringLiteral("The encoder cannot be set up"), result));
        return nullptr;
    }
    if (!settings.soundFilePath.isEmpty() && !d.openSound(settings.soundFilePath, error))
        return nullptr;

    const QByteArray name = QFile::encodeName(path);
    // From here on the file at the path is emptied. The header comes after the sound track was
    // added, because it fixes the list of tracks.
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
    // A pixel is four 4-byte floats, 16 bytes, so 1920 × 1080 needs 33,177,600 bytes. The product
    // is taken in qsizetype, as large sizes would overflow an int.
    if (d->finished || size.width() < width || size.height() < height ||
        pixels.size() < qsizetype(size.width()) * size.height() * 16) {
        kpSetError(
            error,
            movieError(
                d->path,
                QStringLiteral("A frame of %1 × %2 pixels does not fill the movie").arg(size.width()).arg(size.height())));
        return false;
    }
    // The encoder may still hold a reference to the previous picture. In that case this gives the
    // frame new buffers, so the conversion does not overwrite a picture waiting to be encoded.
    int result = av_frame_make_writable(d->frame);
    if (result < 0) {
        kpSetError(error, ffmpegError(d->path, QStringLiteral("The frame cannot be encoded"), result));
        return false;
    }
    // Row r of the movie is row (rows − 1 − r) of the buffer.
    const auto* source = reinterpret_cast<const float*>(pixels.constData());
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(d->frame->format));
    // Depths over 8 bits are stored in two bytes per sample, so the depth chooses the sample type.
    if (descriptor->comp[0].depth > 8)
        movieWriteYuv<quint16>(source, size.width(), size.height(), *d->frame, *descriptor);
    else
        movieWriteYuv<quint8>(source, size.width(), size.height(), *d->frame, *descriptor);
    d->frame->pts = d->frames;
    d->frame->color_range = AVCOL_RANGE_MPEG;
    d->frame->colorspace = AVCOL_SPC_BT709;
    d->frame->color_primaries = AVCOL_PRI_BT709;
    d->frame->color_trc = AVCOL_TRC_BT709;
    // writePackets emptied the encoder after the previous frame, so it has room for this one.
    result = avcodec_send_frame(d->encoder, d->frame);
    if (result < 0) {
        kpSetError(error, ffmpegError(d->path, QStringLiteral("The frame cannot be encoded"), result));
        return false;
    }
    // Counted once the encoder has accepted the frame, even if writing its packets fails
    // afterwards.
    ++d->frames;
    return d->writePackets(error);
}

// Can be called once: a further call returns false and leaves the error as it was.
bool KRMovieWriter::finish(KPError* error)
{
    if (d->finished)
        return false;
    d->finished = true;
    // A null frame tells the encoder that no more will come; writePackets then gets the delayed
    // packets until EOF.
    int result = avcodec_send_frame(d->encoder, nullptr);
    if (result < 0) {
        kpSetError(error, ffmpegError(d->path, QStringLiteral("The encoder cannot be drained"), result));
        return false;
    }
    if (!d->writePackets(error))
        return false;
    // Brings the sound to the end of the total frame count, whatever limit the last packet set.
    // With no frames the limit is 0 and nothing is added.
    if (d->audio && !d->writeSoundUpTo(d->soundSamplesFor(d->frames), error))
        return false;
    result = av_write_trailer(d->output);
    if (result >= 0)
        avio_flush(d->output->pb);
    // Closing reports write errors that were held back by buffering. It also sets pb to null, so
    // the destructor does not close it again.
    if (result >= 0)
        result = avio_closep(&d->output->pb);
    if (result < 0) {
        kpSetError(error, ffmpegError(d->path, QStringLiteral("The movie cannot be written"), result));
        return false;
    }
    // The file is opened again because the closed libav handle gave no descriptor to sync. fsync
    // acts on the file itself, so a read-only descriptor is enough to push out what was written
    // before.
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
