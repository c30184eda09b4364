/*
 * Collects basic facts about a media file through libavformat: the first real video stream,
 * whether there is audio, timecode, reel name and format tags. One pass over the streams fills the
 * result, then the format's own tags complete it. All text is copied into Qt strings before the
 * context is closed, because the tags belong to the context.
 */
#include "platform/media/KPMediaProbe.h"

#include <QDateTime>
#include <QFile>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace {

// A missing tag gives an empty string, which the caller takes as a sign to go on looking.
QString kpProbeTag(const AVDictionary* tags, const char* key)
{
    const AVDictionaryEntry* entry = av_dict_get(tags, key, nullptr, 0);
    return entry && entry->value ? QString::fromUtf8(entry->value) : QString();
}

// 'avc1' arrives as 0x31637661 and leaves as 0x61766331.
quint32 kpProbeSwappedTag(quint32 avTag)
{
    // libavformat keeps the first character in the least significant byte.
    return ((avTag & 0xFF) << 24) | ((avTag & 0xFF00) << 8) | ((avTag >> 8) & 0xFF00) | (avTag >> 24);
}

} // namespace

std::optional<KPMediaProbeResult> kpProbeMediaFile(const QString& path, QString* reason)
{
    auto fail = [&](const QString& text) -> std::optional<KPMediaProbeResult> {
        if (reason)
            *reason = text;
        return std::nullopt;
    };
    AVFormatContext* context = nullptr;
    const QByteArray encoded = QFile::encodeName(path);
    char errorText[128] = {};
    int r = avformat_open_input(&context, encoded.constData(), nullptr, nullptr);
    // A failed avformat_open_input frees the context itself, so only the later exits have to close
    // it.
    if (r < 0) {
        av_strerror(r, errorText, sizeof errorText);
        return fail(QString::fromUtf8(errorText));
    }
    r = avformat_find_stream_info(context, nullptr);
    if (r < 0 || context->nb_streams == 0) {
        avformat_close_input(&context);
        return fail(QStringLiteral("no streams"));
    }
    KPMediaProbeResult result;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        const AVCodecParameters* par = stream->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO)
            result.hasAudio = true;
        // Cover art is also a video stream, so attached pictures are passed over. hasVideo makes
        // the first real stream win.
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && !result.hasVideo &&
            !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            result.hasVideo = true;
            result.width = par->width;
            result.height = par->height;
            result.codecTag = kpProbeSwappedTag(par->codec_tag);
            if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
                result.frameRate = av_q2d(stream->avg_frame_rate);
            result.frameCount = stream->nb_frames;
            // Many containers give no frame count, so it is estimated from the length: 48000 ticks
            // of 1/24000 s at 24 frames per second make 48 frames.
            if (result.frameCount <= 0 && result.frameRate > 0 && stream->duration > 0)
                result.frameCount = qint64(std::llround(double(stream->duration) * av_q2d(stream->time_base) *
                                                        result.frameRate));
        }
        // Outside the video test on purpose, since a separate timecode stream may carry the tag.
        // The first stream that has it wins.
        if (result.timecode.isEmpty())
            result.timecode = kpProbeTag(stream->metadata, "timecode");
        if (result.reelName.isEmpty())
            result.reelName = kpProbeTag(stream->metadata, "reel_name");
    }
    if (result.timecode.isEmpty())
        result.timecode = kpProbeTag(context->metadata, "timecode");
    const AVDictionaryEntry* entry = nullptr;
    // Passing the previous entry back in makes av_dict_get go on to the next tag until it returns
    // null.
    while ((entry = av_dict_get(context->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
        result.formatTags.insert(QString::fromUtf8(entry->key), QString::fromUtf8(entry->value));
    const QString created = result.formatTags.value(QStringLiteral("creation_time"));
    if (!created.isEmpty()) {
        const QDateTime when = QDateTime::fromString(created, Qt::ISODateWithMs);
        // A date that can't be parsed leaves creationTime unset, though its text stays in
        // formatTags.
        if (when.isValid())
            result.creationTime = when.toSecsSinceEpoch();
    }
    avformat_close_input(&context);
    return result;
}
