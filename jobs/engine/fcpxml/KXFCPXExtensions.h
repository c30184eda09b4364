#pragma once

#include "model/KXModelForward.h"

#include <QString>
#include <QtGlobal>
#include <optional>

class KXVideoVersion;
class KXVideoClip;
class KXTimecodeRange;
class KXCuePoint;

// The FCP X time and format values of library entities: times as rational seconds ("a/bs"),
// frame durations and format identifiers. Every writer of FCP X XML uses these, so that the
// arithmetic is the same everywhere. Products are formed in 64 bits: at NTSC rates 32 bits would
// overflow after about 20 hours of frames.
namespace KXFCPXExtensions {

// One frame-rate class: a frame lasts numerator / denominator seconds.
struct KXFCPXRate
{
    quint32 numerator = 100;
    quint32 denominator = 2400;
    quint32 rateCode = 24;
    QString frameDuration;
};

// The class of a rate: the three NTSC bands (strict bounds), else the rounded rate over 100. An
// absent rate, 0, or one that rounds below 1 counts as 24.
KXFCPXRate fcpxRateForFps(std::optional<double> fps);
// "a/bs" with a = numerator × frames and b = denominator, both divided by 100 when both allow it.
QString fcpxRationalTime(const KXFCPXRate& rate, qint64 frames);
// The format identifier of a size and rate code; "FFVideoFormatRateUndefined" with one error log
// line when the table has no such format.
QString fcpxFormatNameForSize(qint64 width, qint64 height, quint32 rateCode);

// KXVideoVersion(FCPXExtension): the rate is the version's (its clip's) fps.
quint32 fcpxFrameDurationNumerator(const KXVideoVersion& version);
quint32 fcpxFrameDurationDenominator(const KXVideoVersion& version);
// The in point on the clip's timecode (the bare in point for Canon's plug-in); an unset in
// point (-1) is the clip's first frame.
QString fcpxInPoint(const KXVideoVersion& version);
// The in-to-out range, out − in + 1 frames; an unset in point is the first frame, an unset out
// point the clip's last.
QString fcpxInOutDuration(const KXVideoVersion& version);

// KXVideoClip(FCPXExtensions): the rate is the fps of the clip's timecode range.
// Scene, shot and take joined by "-", each only when not empty.
QString slateInfoString(const KXVideoClip& clip);
QString fcpxFrameDuration(const KXVideoClip& clip);
quint32 fcpxFps(const KXVideoClip& clip);
QString fcpxFormatName(const KXVideoClip& clip);

// KXTimecodeRange(FCPXExtensions)
quint32 fcpxFrameDurationNumerator(const KXTimecodeRange& range);
quint32 fcpxFrameDurationDenominator(const KXTimecodeRange& range);
QString fcpxStartFrame(const KXTimecodeRange& range);
QString fcpxTcDuration(const KXTimecodeRange& range);

// KXCuePoint(FCPXExtension): the rate is the fps of its clip's timecode range.
quint32 fcpxFrameDurationNumerator(const KXCuePoint& cuePoint);
quint32 fcpxFrameDurationDenominator(const KXCuePoint& cuePoint);
QString fcpxStartFrame(const KXCuePoint& cuePoint);
// A duration of 0 (or none) counts as one frame.
QString fcpxDuration(const KXCuePoint& cuePoint);

} // namespace KXFCPXExtensions
