/*
 * Turns frame rates, frame positions and picture sizes into the numbers and strings that FCP X XML
 * expects. Each public function that deals in rates finds an fps value, from the clip itself or
 * from a timecode range, and maps it through fcpxRateForFps to a fraction. Times then multiply
 * that fraction by a frame count in fcpxRationalTime. Missing clips, ranges and points fall back
 * to defaults instead of reporting an error. The constant format table is the one thing the calls
 * share.
 */
#include "jobs/engine/fcpxml/KXFCPXExtensions.h"

#include "jobs/common/internal/KXJobsLog.h"
#include "logging/KULogger.h"
#include "model/KXCuePoint.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPFormat.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Clips that carry this identifier get no timecode start added in fcpxFrameOnClipTimecode.
const QString kFCPXCanonPluginIdentifier = QStringLiteral("com.korvane.importPlugin.canon");

// One picture size and the rate codes it exists with. The prefix lacks its ending:
// fcpxFormatNameForSize appends "p" and the rate code.
struct KXFCPXFormatRow
{
    qint64 width;
    qint64 height;
    const char* prefix;
    std::vector<quint32> rateCodes;
};

// NTSC rates are written as fps times 100 (23.98 is 2398), whole rates as they are. The codes must
// be those fcpxRateForFps produces, because the lookup compares them exactly.
const std::vector<quint32> kFCPXAllRates{2398, 24, 25, 2997, 30, 50, 5994, 60};

const std::vector<KXFCPXFormatRow>& fcpxFormatRows()
{
    // Built once, on the first call. A size may stand in one row only, since the lookup stops at
    // the first row of that size.
    static const std::vector<KXFCPXFormatRow> rows{
        {1920, 1080, "FFVideoFormat1080", kFCPXAllRates},
        {1280, 1080, "FFVideoFormat1280x1080", {2398, 24, 2997, 30, 5994, 60}},
        {1440, 1080, "FFVideoFormat1440x1080", kFCPXAllRates},
        {2048, 1024, "FFVideoFormat2048x1024", kFCPXAllRates},
        {2048, 1080, "FFVideoFormat2048x1080", kFCPXAllRates},
        {2048, 1152, "FFVideoFormat2048x1152", kFCPXAllRates},
        {2048, 1556, "FFVideoFormat2048x1556", kFCPXAllRates},
        {4096, 2048, "FFVideoFormat4096x2048", kFCPXAllRates},
        {4096, 2160, "FFVideoFormat4096x2160", kFCPXAllRates},
        {4096, 2304, "FFVideoFormat4096x2304", kFCPXAllRates},
        {4096, 3112, "FFVideoFormat4096x3112", kFCPXAllRates},
        {640, 480, "FFVideoFormat640x480", {2398, 24, 25, 2997, 30}},
        {1280, 720, "FFVideoFormat1280x720", kFCPXAllRates},
        {720, 486, "FFVideoFormat720x486", {2398, 2997}},
        {720, 576, "FFVideoFormat720x576", {25}},
        {960, 540, "FFVideoFormat960x540", {2398, 24, 25, 2997, 30}},
        {960, 720, "FFVideoFormat960x720", kFCPXAllRates},
        {720, 480, "FFVideoFormatDV720x480", {2398, 2997}},
    };
    return rows;
}

// A missing range and a range without fps both come back empty, and fcpxRateForFps then counts
// them as 24.
std::optional<double> fcpxTimecodeRangeFps(const KXVideoClip& clip)
{
    const KXTimecodeRangeRef range = clip.timecodeRange();
    return range ? range->fps() : std::nullopt;
}

qint64 fcpxTimecodeStart(const KXVideoClip* clip)
{
    // A null clip, a missing range and an unset start frame all give 0, so callers can add their
    // offset without checks.
    if (!clip)
        return 0;
    const KXTimecodeRangeRef range = clip->timecodeRange();
    return range ? range->startFrame().value_or(0) : 0;
}

// A frame offset into the clip on the clip's timecode; Canon's plug-in keeps bare offsets.
qint64 fcpxFrameOnClipTimecode(const KXVideoClip* clip, qint64 offset)
{
    // With a timecode start of 86400, offset 10 becomes frame 86410; for a Canon clip it stays 10.
    if (clip && clip->importPluginIdentifier() == kFCPXCanonPluginIdentifier)
        return offset;
    return fcpxTimecodeStart(clip) + offset;
}

KXFCPXExtensions::KXFCPXRate fcpxVersionRate(const KXVideoVersion& version)
{
    // The fps comes from the clip itself here, whereas the clip and cue point functions read it
    // from the clip's timecode range.
    const KXVideoClipRef clip = version.videoClip();
    return KXFCPXExtensions::fcpxRateForFps(clip ? clip->fps() : std::nullopt);
}

KXFCPXExtensions::KXFCPXRate fcpxCuePointRate(const KXCuePoint& cuePoint)
{
    const KXVideoClipRef clip = cuePoint.videoClip();
    return KXFCPXExtensions::fcpxRateForFps(clip ? fcpxTimecodeRangeFps(*clip) : std::nullopt);
}
} // namespace

namespace KXFCPXExtensions {

KXFCPXRate fcpxRateForFps(std::optional<double> fps)
{
    // An absent rate becomes 0, misses the three NTSC bands and ends as 24 further down.
    const float r = float(fps.value_or(0.0));
    KXFCPXRate rate;
    auto ntsc = [&rate](quint32 denominator, quint32 code) {
        rate.numerator = 1001;
        rate.denominator = denominator;
        rate.rateCode = code;
        rate.frameDuration = kpFormat(QStringLiteral("1001/%is"), qint64(denominator));
    };
    // The bounds are strict so that whole rates stay out: 23.976 gives 1001/24000s with code 2398,
    // while exactly 24 goes on to the rounded branch.
    if (r > 23.0f && r < 24.0f) {
        ntsc(24000, 2398);
        return rate;
    }
    if (r > 29.0f && r < 30.0f) {
        ntsc(30000, 2997);
        return rate;
    }
    if (r > 59.0f && r < 60.0f) {
        ntsc(60000, 5994);
        return rate;
    }
    // std::lround rounds halves away from zero. A rate that rounds below 1 would give a zero
    // denominator, so it counts as 24 as well.
    long rounded = std::isfinite(r) && r < 1.0e6f ? std::lround(r) : 0;
    // Rates that are not finite, or are a million and more, arrive here as 0 and so count as 24
    // too.
    if (rounded < 1)
        rounded = 24;
    // Example: 25 fps gives 100/2500s with code 25; 12.5 rounds to 13 and gives 100/1300s.
    rate.numerator = 100;
    rate.rateCode = quint32(rounded);
    rate.denominator = quint32(rounded) * 100;
    rate.frameDuration = kpFormat(QStringLiteral("100/%i00s"), qint64(rounded));
    return rate;
}

QString fcpxRationalTime(const KXFCPXRate& rate, qint64 frames)
{
    qint64 a = qint64(rate.numerator) * frames;
    qint64 b = qint64(rate.denominator);
    // Both parts are divided or neither, which keeps the value exact. 50 frames at 25 fps are
    // 5000/2500, written 50/25s; 10 frames at 23.976 stay 10010/24000s.
    if (a % 100 == 0 && b % 100 == 0) {
        a /= 100;
        b /= 100;
    }
    // Plain appends: a document holds thousands of these.
    return QString::number(a) + QLatin1Char('/') + QString::number(b) + QLatin1Char('s');
}

QString fcpxFormatNameForSize(qint64 width, qint64 height, quint32 rateCode)
{
    for (const KXFCPXFormatRow& row : fcpxFormatRows()) {
        if (row.width != width || row.height != height)
            continue;
        // 1920 by 1080 with code 2398 gives "FFVideoFormat1080p2398"; 1280 by 1080 with code 25
        // has a row but not the rate, so it ends as undefined.
        if (std::find(row.rateCodes.begin(), row.rateCodes.end(), rateCode) != row.rateCodes.end())
            return QString::fromLatin1(row.prefix) + QLatin1Char('p') + QString::number(rateCode);
        break;
    }
    KU_LOG_FUNCTION(0, "error", KXJobsModuleName,
                    kpFormat(QStringLiteral("Unknown video format for FCPXX transfer (FFVideoFormatRateUndefined): "
                                            "%ix%i %i interlaced: %i"),
                             width, height, qint64(rateCode), qint64(0)));
    return QStringLiteral("FFVideoFormatRateUndefined");
}

quint32 fcpxFrameDurationNumerator(const KXVideoVersion& version)
{
    // Numerator and denominator are fetched by separate calls and make sense only as a pair from
    // the same version.
    return fcpxVersionRate(version).numerator;
}

quint32 fcpxFrameDurationDenominator(const KXVideoVersion& version)
{
    return fcpxVersionRate(version).denominator;
}

QString fcpxInPoint(const KXVideoVersion& version)
{
    const KXVideoClipRef clip = version.videoClip();
    // An unset point may be absent or -1. Both must become 0 before the timecode start is added,
    // or the result would lie one frame before the clip.
    const qint64 in = std::max<qint64>(version.inPoint().value_or(0), 0);
    return fcpxRationalTime(fcpxVersionRate(version), fcpxFrameOnClipTimecode(clip.get(), in));
}

QString fcpxInOutDuration(const KXVideoVersion& version)
{
    const KXVideoClipRef clip = version.videoClip();
    const qint64 in = std::max<qint64>(version.inPoint().value_or(0), 0);
    // The out point is inclusive, so an unset one is the clip's duration minus 1. In 10 and out 19
    // give 10 frames; both unset in a clip of 100 frames give 0 to 99, thus 100.
    qint64 out = version.outPointInclusive().value_or(-1);
    if (out < 0)
        out = (clip ? clip->duration().value_or(0) : 0) - 1;
    // An out point before the in point gives a length of 0, not a negative one.
    return fcpxRationalTime(fcpxVersionRate(version), std::max<qint64>(out - in + 1, 0));
}

QString slateInfoString(const KXVideoClip& clip)
{
    // Scene 12, shot A and take 3 give "12-A-3"; without the shot it is "12-3". The result is not
    // escaped.
    QStringList parts;
    for (const QString& part : {clip.scene(), clip.shot(), clip.take()})
        if (!part.isEmpty())
            parts.append(part);
    return parts.join(QLatin1Char('-'));
}

QString fcpxFrameDuration(const KXVideoClip& clip)
{
    return fcpxRateForFps(fcpxTimecodeRangeFps(clip)).frameDuration;
}

quint32 fcpxFps(const KXVideoClip& clip)
{
    // This is the rate code and not the plain fps: 23.976 gives 2398.
    return fcpxRateForFps(fcpxTimecodeRangeFps(clip)).rateCode;
}

QString fcpxFormatName(const KXVideoClip& clip)
{
    // An unset width or height counts as 0, matches no row and so gives the undefined format with
    // its log line.
    return fcpxFormatNameForSize(clip.pixelWidth().value_or(0), clip.pixelHeight().value_or(0), fcpxFps(clip));
}

quint32 fcpxFrameDurationNumerator(const KXTimecodeRange& range)
{
    return fcpxRateForFps(range.fps()).numerator;
}

quint32 fcpxFrameDurationDenominator(const KXTimecodeRange& range)
{
    return fcpxRateForFps(range.fps()).denominator;
}

QString fcpxStartFrame(const KXTimecodeRange& range)
{
    // The range's start frame is already a timecode position, so no offset is added; an unset one
    // counts as 0.
    return fcpxRationalTime(fcpxRateForFps(range.fps()), range.startFrame().value_or(0));
}

QString fcpxTcDuration(const KXTimecodeRange& range)
{
    return fcpxRationalTime(fcpxRateForFps(range.fps()), range.tcDuration());
}

quint32 fcpxFrameDurationNumerator(const KXCuePoint& cuePoint)
{
    return fcpxCuePointRate(cuePoint).numerator;
}

quint32 fcpxFrameDurationDenominator(const KXCuePoint& cuePoint)
{
    return fcpxCuePointRate(cuePoint).denominator;
}

QString fcpxStartFrame(const KXCuePoint& cuePoint)
{
    const KXVideoClipRef clip = cuePoint.videoClip();
    // A cue point's position counts from the clip's start, so it is moved onto the timecode in the
    // same way as an in point.
    return fcpxRationalTime(fcpxCuePointRate(cuePoint),
                            fcpxFrameOnClipTimecode(clip.get(), cuePoint.framePosition().value_or(0)));
}

QString fcpxDuration(const KXCuePoint& cuePoint)
{
    const qint64 duration = cuePoint.duration().value_or(0);
    // At 25 fps a duration of 0 is therefore written as 1/25s.
    return fcpxRationalTime(fcpxCuePointRate(cuePoint), duration == 0 ? 1 : duration);
}

} // namespace KXFCPXExtensions
