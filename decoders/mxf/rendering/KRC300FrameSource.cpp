/*
 * Plays a run of C300 stream files as one clip with random access by display position. open()
 * turns the reader's frame entries into tables from stored order to display order and back, then
 * decodes frame 0 for the picture size. A request goes through frameAtIndex(), which maps the
 * position to a stored frame, lets decodeStartFor() pick a starting point and calls feed() until
 * the wanted frame lands in fDecoded. fNextStored and fLastOutput record where the decoder stands,
 * so they must change together with it. The two operations read and decode a single frame without
 * that state.
 */
#include "decoders/mxf/rendering/KRC300FrameSource.h"

#include "decoders/mxf/KvnMXFFileC300.h"
#include "decoders/mxf/KvnMXFStreamFiles.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/rendering/KRFrameSourceRegistry.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/sources/KRFFmpegFrames.h"

#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
}

KP_REGISTER_CLASS(KRMXFFrameExtractOperation, KPOperation);
KP_REGISTER_CLASS(KRFrameDecompressOperation, KPOperation);

namespace {

KPError c300Error(const QString& path, const QString& reason)
{
    return KRFFmpegFrames::frameError(path, reason);
}

// The caller owns the context and must free it. A missing codec and one that fails to open both
// give null, because avcodec_free_context also clears the pointer.
AVCodecContext* newMPEG2Decoder()
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (context && avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
    }
    return context;
}

// Sends one packet of the bytes with its display position; hands every frame that comes out to take.
template <typename Take>
int sendPacket(AVCodecContext* codec, const QByteArray* data, std::int64_t pts, std::int64_t dts, const Take& take)
{
    AVPacket* packet = av_packet_alloc();
    int status = 0;
    // Null data marks the end of the stream: the null packet sent below starts draining, so the
    // decoder gives up the frames it holds for reordering.
    if (data) {
        status = av_new_packet(packet, int(data->size()));
        if (status == 0) {
            // The bytes are copied because av_new_packet adds the zeroed padding that libavcodec
            // may read past the end of the data.
            std::memcpy(packet->data, data->constData(), std::size_t(data->size()));
            packet->pts = pts;
            packet->dts = dts;
        }
    }
    if (status == 0) {
        status = avcodec_send_packet(codec, data ? packet : nullptr);
    }
    av_packet_free(&packet);
    // AVERROR_EOF answers a send to a decoder that is already draining. It is let through, and the
    // loop below then ends with 0.
    if (status < 0 && status != AVERROR_EOF) {
        return status;
    }
    // One packet can give no frame or several. Receiving until EAGAIN also leaves the decoder
    // ready for the next packet, so the send above needs no retry.
    for (;;) {
        AVFrame* frame = av_frame_alloc();
        const int received = avcodec_receive_frame(codec, frame);
        if (received < 0) {
            av_frame_free(&frame);
            return received == AVERROR(EAGAIN) || received == AVERROR_EOF ? 0 : received;
        }
        // From here take owns the frame and must keep it or free it.
        take(frame);
    }
}

} // namespace

bool KRC300FrameSource::takesPlayable(const KRPlayable& playable)
{
    const QString name = QFileInfo(playable.movieFilePath).fileName();
    // The naming rule runs over a listing that holds just this name, so the decision needs no look
    // at the folder.
    return playable.playingCateogory == 1 && name.endsWith(QStringLiteral("01.MXF")) &&
           kvnC300StreamFileNames(name, {name}) == QStringList{name};
}

std::unique_ptr<KRC300FrameSource> KRC300FrameSource::open(const KRPlayable& playable, KPError* error)
{
    std::unique_ptr<KRC300FrameSource> source(new KRC300FrameSource);
    source->fPath = playable.movieFilePath;
    source->fReader = std::make_unique<KvnMXFFileC300>(playable.movieFilePath);
    // This must come before duration(), which is 0 until the offsets are prepared.
    source->fReader->prepareFrameOffsets();
    const std::int32_t duration = source->fReader->duration();
    if (duration <= 0) {
        kpSetError(error, c300Error(source->fPath, QStringLiteral("The C300 clip has no frames")));
        return nullptr;
    }
    source->fFrameCount = std::uint32_t(duration);
    source->fKeyFrameInterval = int(playable.keyFrameInterval.value_or(0) > 0 ? *playable.keyFrameInterval : 12);
    source->fRate.framesPerSecond = playable.fps.value_or(0) > 0 ? *playable.fps : 25.0;
    // Display positions over the clip: each stream file's own, after the frames of the files before it.
    std::int64_t fileStart = 0;
    for (const auto& info : source->fReader->streamInfos()) {
        // A file without entries adds no frames and leaves fileStart alone, so the next file
        // follows directly on the one before.
        if (!info->frameEntries()) {
            continue;
        }
        for (const KvnMXFFrameEntry& entry : *info->frameEntries()) {
            // With 60 frames in the first file, display position 0 of the second becomes 60.
            source->fDisplay.push_back(fileStart + entry.displayPosition);
            source->fKey.push_back(entry.keyFrame);
            source->fIndexHasKeyFrames = source->fIndexHasKeyFrames || entry.keyFrame;
        }
        fileStart += std::int64_t(info->frameCount());
    }
    // The count may not exceed the tables, since fDisplay and fKey are later indexed by stored
    // frames below it.
    source->fFrameCount = std::min<std::uint32_t>(source->fFrameCount, std::uint32_t(source->fDisplay.size()));
    source->fStoredOfDisplay.assign(source->fFrameCount, std::uint32_t(-1));
    // Inverts the table: stored frames shown at 0, 3, 1, 2 give 0, 2, 3, 1. A position that no
    // stored frame claims keeps -1, which frameAtIndex() refuses.
    for (std::uint32_t s = 0; s < source->fFrameCount; ++s) {
        const std::int64_t d = source->fDisplay[s];
        if (d >= 0 && d < std::int64_t(source->fFrameCount)) {
            source->fStoredOfDisplay[std::size_t(d)] = s;
        }
    }
    source->fCodec = newMPEG2Decoder();
    if (!source->fCodec) {
        kpSetError(error, c300Error(source->fPath, QStringLiteral("No MPEG-2 decoder")));
        return nullptr;
    }
    // The frame stays in fDecoded, so a first request for frame 0 costs no more decoding.
    const AVFrame* first = source->frameAtIndex(0, error);
    if (!first) {
        return nullptr;
    }
    source->fSize = QSizeF(first->width, first->height);
    return source;
}

KRC300FrameSource::~KRC300FrameSource()
{
    // This comes before the context is freed, because reset() still flushes the codec. It also
    // frees the cached frames, which are raw pointers.
    reset();
    avcodec_free_context(&fCodec);
}

void KRC300FrameSource::reset()
{
    for (auto& [pts, frame] : fDecoded) {
        av_frame_free(&frame);
    }
    fDecoded.clear();
    if (fCodec) {
        avcodec_flush_buffers(fCodec);
    }
    fNextStored.reset();
    // -1 lies below every index, so after a reset no position counts as already given.
    fLastOutput = -1;
}

std::uint32_t KRC300FrameSource::decodeStartFor(std::uint32_t stored, std::int64_t display) const
{
    // Without marked key frames the interval decides: stored frame 30 with an interval of 12
    // starts at 24. With marks, the walk back stops at 0 even if that frame has none.
    const auto keyAtOrBefore = [this](std::uint32_t s) -> std::uint32_t {
        if (!fIndexHasKeyFrames) {
            return s - s % std::uint32_t(fKeyFrameInterval);
        }
        while (s > 0 && !fKey[s]) {
            --s;
        }
        return s;
    };
    // With key frames stored at 0 and 10 and shown at 0 and 12, stored frame 12 shown at 11 first
    // finds key 10. As 11 is before 12, it goes back to key 0.
    std::uint32_t key = keyAtOrBefore(stored);
    // A frame shown before its key frame (a leading B-frame of an open GOP) needs the GOP before.
    if (display < fDisplay[key] && key > 0) {
        key = keyAtOrBefore(key - 1);
    }
    return key;
}

bool KRC300FrameSource::feed(std::uint32_t stored, KPError* error)
{
    const QByteArray* data = nullptr;
    std::optional<QByteArray> bytes;
    // A stored number at or past the frame count reads nothing and drains the decoder instead.
    if (stored < fFrameCount) {
        bytes = fReader->videoDataForIndex(stored);
        if (!bytes) {
            kpSetError(error, c300Error(fPath, QStringLiteral("Frame %1 cannot be read").arg(stored)));
            return false;
        }
        data = &*bytes;
    }
    ++fPacketsFed;
    // The display position travels as the packet's pts and comes back on the decoded frame. That
    // is how output is matched to a request although packets go in by stored order.
    const int status = sendPacket(fCodec, data, data ? fDisplay[stored] : 0, std::int64_t(stored), [this](AVFrame* frame) {
        const std::int64_t pts = frame->pts;
        fLastOutput = std::max(fLastOutput, pts);
        auto [it, inserted] = fDecoded.emplace(pts, frame);
        // A position given twice keeps the newer frame, and the older one is freed here because
        // the map was its only owner.
        if (!inserted) {
            av_frame_free(&it->second);
            it->second = frame;
        }
    });
    if (status < 0) {
        kpSetError(error, c300Error(fPath, KRFFmpegFrames::errorText(status)));
        return false;
    }
    fNextStored = stored + 1;
    return true;
}

// The returned frame still belongs to fDecoded, and a later call may free it, so callers use it at
// once and don't keep it.
const AVFrame* KRC300FrameSource::frameAtIndex(std::uint32_t index, KPError* error)
{
    if (index >= fFrameCount || fStoredOfDisplay[index] == std::uint32_t(-1)) {
        kpSetError(error, c300Error(fPath, QStringLiteral("Frame %1: no such frame").arg(index)));
        return nullptr;
    }
    if (auto it = fDecoded.find(index); it != fDecoded.end()) {
        return it->second;
    }
    const std::uint32_t stored = fStoredOfDisplay[index];
    const std::uint32_t start = decodeStartFor(stored, std::int64_t(index));
    // Playing on: keep feeding from where the decoder is; anywhere else starts at the key frame.
    // The decoder gives frames in display order: one shown at or before the last it gave is gone.
    if (!fNextStored || *fNextStored < start || std::int64_t(index) <= fLastOutput ||
        stored > *fNextStored + 2 * std::uint32_t(fKeyFrameInterval)) {
        // The flush drops the reference pictures of the old place, which must not be used for the
        // frames after the new start.
        reset();
        fNextStored = start;
    }
    // Frames shown before the one asked for are no longer needed.
    for (auto it = fDecoded.begin(); it != fDecoded.end() && it->first < std::int64_t(index);) {
        av_frame_free(&it->second);
        it = fDecoded.erase(it);
    }
    bool drained = false;
    // A seek also caches the frames it passes: asking for 11 from a start at 0 leaves the earlier
    // ones in fDecoded until the next request that isn't cached.
    while (fDecoded.find(index) == fDecoded.end()) {
        if (*fNextStored >= fFrameCount) {
            if (drained) {
                break;
            }
            // The end of the clip: the decoder gives back the frames it holds.
            if (!feed(fFrameCount, error)) {
                return nullptr;
            }
            drained = true;
            continue;
        }
        if (!feed(*fNextStored, error)) {
            // With the state dropped, the next request starts again from a key frame.
            reset();
            return nullptr;
        }
    }
    if (drained) {
        // A drained decoder takes no more packets until it is flushed.
        avcodec_flush_buffers(fCodec);
        // The frames from the drain stay cached, so the last positions need no more decoding. The
        // empty fNextStored sends the next uncached request through reset().
        fNextStored.reset();
    }
    auto it = fDecoded.find(index);
    if (it == fDecoded.end()) {
        kpSetError(error, c300Error(fPath, QStringLiteral("Frame %1 did not decode").arg(index)));
        return nullptr;
    }
    return it->second;
}

std::shared_ptr<KPImage> KRC300FrameSource::imageForFrameAtIndex(std::uint32_t index, KPError* error)
{
    const AVFrame* frame = frameAtIndex(index, error);
    return frame ? KRFFmpegFrames::imageOfFrame(*frame, false, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, error)
                 : nullptr;
}

QByteArray KRC300FrameSource::planesMD5ForFrameAtIndex(std::uint32_t index, KPError* error)
{
    // Shares the cache with imageForFrameAtIndex(), so asking for both at one index decodes it
    // once.
    const AVFrame* frame = frameAtIndex(index, error);
    return frame ? KRFFmpegFrames::md5OfFramePlanes(*frame) : QByteArray();
}

void KRMXFFrameExtractOperation::main()
{
    // A missing reader gives the same null bytes as a missing frame. The reader's offsets are not
    // prepared here; that is left to whoever sets it.
    fData = fReader ? fReader->videoDataForIndex(fIndex).value_or(QByteArray()) : QByteArray();
}

void KRFrameDecompressOperation::main()
{
    AVCodecContext* codec = newMPEG2Decoder();
    if (!codec) {
        fError = c300Error(QString(), QStringLiteral("No MPEG-2 decoder"));
        return;
    }
    AVFrame* decoded = nullptr;
    const auto take = [&decoded](AVFrame* frame) {
        // The first frame out is the result; later ones are freed, since sendPacket() has handed
        // over their ownership.
        if (decoded) {
            av_frame_free(&frame);
        } else {
            decoded = frame;
        }
    };
    int status = sendPacket(codec, &fData, 0, 0, take);
    if (status >= 0) {
        // The decoder may hold a lone picture back for reordering, so it is drained to get it out.
        status = sendPacket(codec, nullptr, 0, 0, take);
    }
    if (decoded) {
        fImage = KRFFmpegFrames::imageOfFrame(*decoded, false, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, &fError);
        av_frame_free(&decoded);
    } else {
        fError =
            c300Error(QString(), status < 0 ? KRFFmpegFrames::errorText(status) : QStringLiteral("The frame did not decode"));
    }
    avcodec_free_context(&codec);
}

void kvRegisterC300FrameSource()
{
    KRFrameSourceRegistry& registry = KRFrameSourceRegistry::shared();
    // Calling this again leaves the registry as it is.
    if (registry.formatNames().contains(QStringLiteral("C300"))) {
        return;
    }
    registry.registerFormat({QStringLiteral("C300"), KRC300FrameSource::takesPlayable,
                             [](const KRPlayable& playable, const std::shared_ptr<KRImportSettings>&, KPError* error)
                                 -> std::unique_ptr<KRFrameSource> { return KRC300FrameSource::open(playable, error); }});
}
