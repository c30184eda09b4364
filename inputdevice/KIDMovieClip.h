#pragma once

#include "mediafiles/XBHeaderInfo.h"
#include "mediafiles/XBMovieClip.h"

#include <QStringList>
#include <functional>
#include <optional>

struct KPMediaProbeResult;

// The probe's values of a movie as its header info: "fps", "frameCount", "pixelWidth",
// "pixelHeight", "codec", "reelName" and "timecode", kept as its metadata (and stored with the
// clip).
class KIDProbedMovieHeaderInfo : public XBMovieHeaderInfo
{
    KP_OBJECT(KIDProbedMovieHeaderInfo)
public:
    static QString subclassName() { return staticClassName(); }
    QString instanceSubclassName() const override { return subclassName(); }
    QVariant clipFps() const override { return metadataValue(QStringLiteral("fps")); }
    QVariant frameCount() const override { return metadataValue(QStringLiteral("frameCount")); }
    QVariant pixelWidth() const override { return metadataValue(QStringLiteral("pixelWidth")); }
    QVariant pixelHeight() const override { return metadataValue(QStringLiteral("pixelHeight")); }
    QVariant codec() const override { return metadataValue(QStringLiteral("codec")); }
    QVariant reelName() const override { return metadataValue(QStringLiteral("reelName")); }
    // The file's own timecode ("timecode", ";" before the frames with drop frame) at the clip's
    // rate, over its frames; none without one.
    std::shared_ptr<KUTimecode> startTimecode() const override;
    std::shared_ptr<KUTimecode> endTimecodeInclusive() const override;
};

// A movie clip of a camera layout: one file, or the first of a run of spanned files that make
// one recording. Its rate, frame count, size and codec come from the media probe, asked once on
// first use (never during the scan); a clip made without probing (raw formats the probe does
// not read) has none. The probe's values become the clip's header info. A layout whose own
// reader counts the frames of a run of spans (C300 stream files) gives a frame counter, asked
// at the same time; its count replaces the probe's, which sees the first file only.
class KIDMovieClip : public XBMovieClip
{
    KP_OBJECT(KIDMovieClip)
public:
    KIDMovieClip();
    ~KIDMovieClip() override;

    using FrameCounter = std::function<std::optional<qint64>(const QStringList& spans)>;
    static std::shared_ptr<KIDMovieClip> clipWithPath(const QString& path, const QStringList& spans, bool probe,
                                                      FrameCounter frameCounter = {});

    // Every span, the first included; the clip's own path alone when it has no spans.
    QStringList spanPaths() const;
    quint64 clipSize() const override;
    QStringList relatedFiles() const override;
    qint32 duration() const override;
    QVariant frameCount() const override;
    QVariant fps() const override;
    QVariant pixelWidth() const override;
    QVariant pixelHeight() const override;
    QString codec() const override;

private:
    const KPMediaProbeResult* probed() const;
    static QString codecText(quint32 tag);

    QStringList mSpans;
    bool mProbe = true;
    FrameCounter mFrameCounter;
    mutable std::mutex mProbeMutex;
    mutable bool mProbeDone = false;
    mutable std::shared_ptr<KPMediaProbeResult> mProbeResult;
};
