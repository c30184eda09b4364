#pragma once

#include "mediafiles/XBMovieClip.h"

#include <QStringList>
#include <optional>

struct KPMediaProbeResult;

// A movie clip of a camera layout: one file, or the first of a run of spanned files that make
// one recording. Its rate, frame count, size and codec come from the media probe, asked once on
// first use (never during the scan); a clip made without probing (raw formats the probe does
// not read) has none.
class KIDMovieClip : public XBMovieClip
{
    KP_OBJECT(KIDMovieClip)
public:
    KIDMovieClip();
    ~KIDMovieClip() override;

    static std::shared_ptr<KIDMovieClip> clipWithPath(const QString& path, const QStringList& spans, bool probe);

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

    QStringList mSpans;
    bool mProbe = true;
    mutable std::mutex mProbeMutex;
    mutable bool mProbeDone = false;
    mutable std::shared_ptr<KPMediaProbeResult> mProbeResult;
};
