/*
 * Converts between frame indexes and times for a video track, and picks video and timecode tracks
 * out of a movie. Both conversions take the frame rate from one helper that answers 0 when no rate
 * can be worked out, and they turn that 0 into a logged error and a zero result. The track lookups
 * rest on KUTrackAccess_64bit; the source timecode track is then chosen by its label.
 */
#include "quicktime/32/KUTrackAccess_32bit.h"

#include "platform/media/KPMedia.h"
#include "platform/media/KPMovie.h"
#include "platform/media/KPTrack.h"
#include "quicktime/64/KQLog.h"
#include "quicktime/64/KQNumeric.h"
#include "quicktime/64/KUTrackAccess_64bit.h"
#include "quicktime/32/KUTrackExtensions_32bit.h"

#include <cmath>

namespace {

// The rate of a video track in single precision; 0 when it has no samples, duration or scale.
float kqVideoTrackRate(const std::shared_ptr<KPTrack>& track)
{
    const std::shared_ptr<KPMedia> media = track ? track->media() : nullptr;
    if (!media)
        return 0;
    const float samples = float(media->sampleCount());
    const float scale = float(media->timeScale());
    const float duration = float(media->displayDuration());
    if (samples <= 0 || scale <= 0 || duration <= 0)
        return 0;
    // 300 samples lasting 300300 units at scale 30000 give 300 × 30000 / 300300 = 29.97.
    const float rate = samples * scale / duration;
    return std::isfinite(rate) && rate > 0 ? rate : 0;
}

} // namespace

KPTime KUTrackAccess_32bit::quickTimeTimeFromFrameIndex(quint32 frameIndex, const std::shared_ptr<KPTrack>& videoTrack)
{
    const std::shared_ptr<KPMovie> movie = videoTrack ? videoTrack->movie() : nullptr;
    const KPTime now = movie ? movie->currentTime() : KPTime{};
    const float rate = kqVideoTrackRate(videoTrack);
    if (rate == 0) {
        KQ_LOG_ERROR_FOR(videoTrack.get(), QStringLiteral("couldn't find the frame rate of the video track"));
        return kpMakeTime(0, now.timeScale);
    }
    // One frame is rounded to whole ticks before the multiplication: at scale 600 and rate 29.97,
    // 20.02 becomes 20, so frame 100 lies at 2000.
    const qint64 frameDuration = kqSaturatingRound<qint64>(float(now.timeScale) / rate);
    // A 32-bit index times a 64-bit duration can exceed 64 bits, hence the 128-bit product.
    const __int128 value = __int128(frameIndex) * frameDuration;
    return kpMakeTime(kqSaturatingRound<qint64>(double(value)), now.timeScale);
}

quint32 KUTrackAccess_32bit::frameIndexFromQTTime(const KPTime& time, const std::shared_ptr<KPTrack>& videoTrack)
{
    const float rate = kqVideoTrackRate(videoTrack);
    if (rate == 0 || time.timeScale == 0) {
        KQ_LOG_ERROR_FOR(videoTrack.get(), QStringLiteral("couldn't find the frame rate of the video track"));
        return 0;
    }
    // The frame length stays fractional here: 2000 at scale 600 gives 2000 / 20.02 = 99.9, which
    // rounds to 100.
    const float index = float(time.timeValue) / (float(time.timeScale) / rate);
    return quint32(kqSaturatingRound<qint64>(index));
}

std::shared_ptr<KPTrack> KUTrackAccess_32bit::quickTimeVideoTrackAtIndex(const std::shared_ptr<KPMovie>& movie,
                                                                         quint32 index)
{
    return KUTrackAccess_64bit::QTVideoTrackAtIndex(movie, index);
}

std::shared_ptr<KPTrack> KUTrackAccess_32bit::firstVideoTrack(const std::shared_ptr<KPMovie>& movie)
{
    return quickTimeVideoTrackAtIndex(movie, 0);
}

std::shared_ptr<KPTrack> KUTrackAccess_32bit::firstQuickTimeVideoTrack(const std::shared_ptr<KPMovie>& movie)
{
    return quickTimeVideoTrackAtIndex(movie, 0);
}

std::shared_ptr<KPTrack> KUTrackAccess_32bit::sourceTimecodeTrack(const std::shared_ptr<KPMovie>& movie)
{
    // A track without a label yields an empty optional, which equals no string, so the search
    // moves on.
    for (const std::shared_ptr<KPTrack>& track : KUTrackAccess_64bit::timecodeTracks(movie))
        if (KUExtensions_32bit::timecodeType(track) == QStringLiteral("sourceTC"))
            return track;
    return nullptr;
}
