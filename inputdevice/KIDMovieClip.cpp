/*
 * Builds movie clips whose rate, frame count, size and codec come from one media probe, run the
 * first time a getter needs it. The getters go through probed(), which fills the cached result and
 * the clip's header info together under one mutex. The header info then answers from its stored
 * metadata alone, and derives the start and end timecodes from it. A clip without a usable probe
 * result reports a duration of 0 and invalid or empty values.
 */
#include "inputdevice/KIDMovieClip.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/media/KPMediaProbe.h"
#include "utilities/timecode/KUTimecode.h"
#include "utilities/timecode/KUTimecodeText.h"

#include <QFileInfo>
#include <cmath>

KP_REGISTER_CLASS(KIDMovieClip, XBMovieClip);
KP_REGISTER_CLASS(KIDProbedMovieHeaderInfo, XBMovieHeaderInfo);
XB_REGISTER_HEADER_INFO(KIDProbedMovieHeaderInfo);

KIDMovieClip::KIDMovieClip() = default;
KIDMovieClip::~KIDMovieClip() = default;

std::shared_ptr<KIDMovieClip> KIDMovieClip::clipWithPath(const QString& path, const QStringList& spans, bool probe,
                                                         FrameCounter frameCounter)
{
    auto clip = std::make_shared<KIDMovieClip>();
    clip->mSpans = spans;
    clip->mProbe = probe;
    clip->mFrameCounter = std::move(frameCounter);
    if (!clip->initWithPath(path))
        return nullptr;
    return clip;
}

// An empty span list stands for a single-file clip, so callers get at least one path and need no
// case of their own.
QStringList KIDMovieClip::spanPaths() const
{
    return mSpans.isEmpty() ? QStringList{path()} : mSpans;
}

quint64 KIDMovieClip::clipSize() const
{
    quint64 size = 0;
    // A negative size is raised to 0 before the cast, since as an unsigned number it would become
    // enormous.
    for (const QString& span : spanPaths())
        size += quint64(std::max<qint64>(0, QFileInfo(span).size()));
    return size;
}

std::shared_ptr<KUTimecode> KIDProbedMovieHeaderInfo::startTimecode() const
{
    const QString text = metadataValue(QStringLiteral("timecode")).toString();
    const float fps = metadataValue(QStringLiteral("fps")).toFloat();
    // Without a positive, finite rate the text can't be turned into frames. The text check must
    // also come first because the next step reads a fixed position in it.
    if (!KUTimecodeText::isPlainTimecode(text) || !(fps > 0) || !std::isfinite(fps))
        return nullptr;
    // Position 8 is the separator before the frames: "01:00:00;00" has ";" there and counts as
    // drop frame, "01:00:00:00" does not.
    const bool drop = text.at(8) == QLatin1Char(';');
    return std::make_shared<KUTimecode>(text, fps, drop);
}

std::shared_ptr<KUTimecode> KIDProbedMovieHeaderInfo::endTimecodeInclusive() const
{
    const std::shared_ptr<KUTimecode> start = startTimecode();
    const qint64 frames = metadataValue(QStringLiteral("frameCount")).toLongLong();
    if (!start || frames <= 0)
        return nullptr;
    // The end is the last frame itself, hence the minus one: 100 frames from frame 0 end at frame
    // 99.
    return KUTimecode::timecodeWithFrame(start->frame() + frames - 1, start->fps(), start->drop());
}

QStringList KIDMovieClip::relatedFiles() const
{
    return spanPaths();
}

// The returned pointer belongs to the clip. The result is set at most once, so it stays valid for
// the clip's lifetime without the lock. Null means no probing, a failed probe or a file without
// video.
const KPMediaProbeResult* KIDMovieClip::probed() const
{
    const QString file = path();
    std::lock_guard<std::mutex> lock(mProbeMutex);
    if (!mProbeDone && mProbe) {
        // Set before the probe runs, so a file that fails is not probed again by each getter.
        mProbeDone = true;
        if (auto result = kpProbeMediaFile(file); result && result->hasVideo) {
            // The counter must run before the result is copied and the values are built, so that
            // both carry its count. When it gives no count, the probe's stays.
            if (mFrameCounter)
                if (const std::optional<qint64> frames = mFrameCounter(spanPaths()))
                    result->frameCount = *frames;
            mProbeResult = std::make_shared<KPMediaProbeResult>(*result);
            QVariantMap values = {{QStringLiteral("frameCount"), qlonglong(result->frameCount)}};
            if (result->frameRate > 0)
                values.insert(QStringLiteral("fps"), float(result->frameRate));
            if (result->width > 0 && result->height > 0) {
                values.insert(QStringLiteral("pixelWidth"), result->width);
                values.insert(QStringLiteral("pixelHeight"), result->height);
            }
            if (result->codecTag)
                values.insert(QStringLiteral("codec"), codecText(result->codecTag));
            if (!result->reelName.isEmpty())
                values.insert(QStringLiteral("reelName"), result->reelName);
            if (!result->timecode.isEmpty())
                values.insert(QStringLiteral("timecode"), result->timecode);
            // The header info is part of what the probe fills in once, under its own lock.
            const_cast<KIDMovieClip*>(this)->setHeaderInfo(
                XBHeaderInfo::headerInfoWithDictionary<KIDProbedMovieHeaderInfo>(values));
        }
    }
    return mProbeResult.get();
}

qint32 KIDMovieClip::duration() const
{
    const auto* result = probed();
    // The 64-bit count is limited to what 32 bits hold, so a huge count gives the maximum and a
    // negative one 0.
    return result ? qint32(std::clamp<qint64>(result->frameCount, 0, INT32_MAX)) : 0;
}

QVariant KIDMovieClip::frameCount() const
{
    const auto* result = probed();
    return result ? QVariant(qlonglong(result->frameCount)) : QVariant();
}

QVariant KIDMovieClip::fps() const
{
    const auto* result = probed();
    return result && result->frameRate > 0 ? QVariant(float(result->frameRate)) : QVariant();
}

QVariant KIDMovieClip::pixelWidth() const
{
    const auto* result = probed();
    return result && result->width > 0 ? QVariant(result->width) : QVariant();
}

QVariant KIDMovieClip::pixelHeight() const
{
    const auto* result = probed();
    return result && result->height > 0 ? QVariant(result->height) : QVariant();
}

// Takes the tag's bytes from the highest to the lowest: 0x61766331 gives "avc1".
QString KIDMovieClip::codecText(quint32 tag)
{
    QString code;
    for (int shift = 24; shift >= 0; shift -= 8)
        code.append(QChar(char((tag >> shift) & 0xFF)));
    return code;
}

QString KIDMovieClip::codec() const
{
    const auto* result = probed();
    return result && result->codecTag ? codecText(result->codecTag) : QString();
}
