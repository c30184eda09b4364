/*
 * Keeps a frame count with its rate and drop-frame flag, and converts it from and to text. Parsing
 * always ends in frameOfString(), which locks one calculator shared by the process, sets its rate
 * and then reads the text. Printing does not use that calculator: it picks a drop-frame conversion
 * by rate and passes it to the formatter. The stored count is in real frames, so drop-frame labels
 * appear only in text.
 */
#include "utilities/timecode/KUTimecode.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPScanner.h"
#include "utilities/timecode/KUCalc.h"
#include "utilities/timecode/KUTimecodeText.h"
#include "logging/KULogger.h"

#include <cmath>

KP_REGISTER_CLASS(KUTimecode, KPObject);


KUTimecode::KUTimecode(qint64 frame, float fps, bool drop) : mFrame(frame), mFps(fps), mDrop(drop) {}

KUTimecode::KUTimecode(qint32 hours, qint32 minutes, qint32 seconds, qint32 frames, float fps, bool drop)
    : mFps(fps), mDrop(drop)
{
    // Computed in double because large hours times 3600 would overflow 32 bits. One hour and 12
    // frames at 29.97 gives 3600 * 30 + 12 = 108012.
    const double wholeSeconds = (double(hours) * 60 + minutes) * 60 + seconds;
    const qint64 count = kpSaturatingInteger(wholeSeconds * std::round(double(fps)));
    // On overflow the builtin still writes the wrapped sum to mFrame, so the count without the
    // frames is put back.
    if (__builtin_add_overflow(count, qint64(frames), &mFrame))
        mFrame = count;
}

KUTimecode::KUTimecode(const QString& string, float fps, bool drop)
    : mFrame(frameOfString(string, fps, drop).value_or(0)), mFps(fps), mDrop(drop)
{
}

// The frames separator is rewritten to "." before counting, because the calculator finds the
// frames by it: "01:00:00:12" left as it is would be read as four base-60 fields, 216012 seconds.
std::optional<qint64> KUTimecode::frameOfString(const QString& string, float fps, bool drop)
{
    KUCalc& calc = sharedCalc();
    // The rate and the evaluation belong together: another thread must not change the rate
    // in between.
    std::lock_guard<std::recursive_mutex> guard(calc.lock());
    // Needed on every call, since the shared calculator still has the rate of whoever used it
    // last.
    calc.setFrameRate(fps, drop);
    // The form movie files, cameras and the metadata service give is one timestamp to the
    // grammar, so it is counted without running the grammar.
    if (KUTimecodeText::isPlainTimecode(string))
        return kpSaturatingInteger(calc.framecountPFFromString(KUTimecodeText::withFullStopFrames(string)));
    const QVariant result = calc.evalPFToFrames(string);
    if (!result.isValid()) {
        KU_LOG_FUNCTION(0, "error", QStringLiteral("KorvaneUtilities"),
                        kpFormat("Not a time code: \"%@\"", string));
        return std::nullopt;
    }
    // A lone number such as "12" comes back as text, not as a double.
    if (result.typeId() == QMetaType::QString)
        return kpSaturatingInteger(KUTimecodeText::leadingDouble(result.toString()));
    return kpSaturatingInteger(result.toDouble());
}

std::shared_ptr<KUTimecode> KUTimecode::timecodeWithFrame(qint64 frame, float fps, bool drop)
{
    return std::make_shared<KUTimecode>(frame, fps, drop);
}

std::shared_ptr<KUTimecode> KUTimecode::timecodeWithString(const QString& string, float fps, bool drop)
{
    // Parsed before anything is built, because the string constructor turns a failure into frame 0
    // and could not report it.
    const std::optional<qint64> frame = frameOfString(string, fps, drop);
    return frame ? std::make_shared<KUTimecode>(*frame, fps, drop) : nullptr;
}

std::shared_ptr<KUTimecode> KUTimecode::timecodeByAddingTimecode(const KUTimecode& other, bool preservingTime,
                                                                 float fps, bool drop) const
{
    if (mDrop)
        KPException::raise(QStringLiteral("KUUnsupportedParameter"),
                           QStringLiteral("Drop frames are not supported by KUTimecode yet"));
    qint64 frame;
    if (preservingTime) {
        // Both counts become seconds, then frames at the new rate: 48 at 24 plus 50 at 25 is 4
        // seconds, or 120 frames at 30. A rate of 0 gives infinity or NaN, caught below. The limit
        // lies just under 2^63, so the cast stays in range; it drops any fraction.
        const float count = (float(other.mFrame) / other.mFps + float(mFrame) / mFps) * fps;
        if (!std::isfinite(count) || std::fabs(count) >= 9.2e18f)
            return nullptr;
        frame = qint64(count);
    } else {
        // Adds the bare counts whatever their rates: 24 frames at 24 and 25 at 25 make 49.
        if (__builtin_add_overflow(mFrame, other.mFrame, &frame))
            return nullptr;
    }
    return std::make_shared<KUTimecode>(frame, fps, drop);
}

KUCalc& KUTimecode::sharedCalc()
{
    // Never deleted, so it stays usable while other static objects are destroyed at exit. Hold its
    // lock() from setting the rate until the result is read.
    static KUCalc* calc = new KUCalc;
    return *calc;
}

QString KUTimecode::timecodeString() const
{
    // The tolerance accepts both 23.976 and 23.98 but not 24. At 29.97 with drop set, frame 1800
    // becomes label 1802 and prints as "00:01:00.02". At other rates the flag has no effect on the
    // text.
    double (*dropConvert)(double) = nullptr;
    if (mDrop && std::fabs(mFps - 23.98f) < 0.01f)
        dropConvert = &KUCalc::dropFCfrom23realFC;
    else if (mDrop && std::fabs(mFps - 29.97f) < 0.01f)
        dropConvert = &KUCalc::dropFCfrom29realFC;
    else if (mDrop && std::fabs(mFps - 59.94f) < 0.01f)
        dropConvert = &KUCalc::dropFCfrom59realFC;
    return KUTimecodeText::format(double(mFrame), std::floor(double(mFps) + 0.5), dropConvert);
}

QString KUTimecode::description() const
{
    return kpFormat("%@ (%.2f, %i)", timecodeString(), mFps, mDrop ? 1 : 0);
}

bool KUTimecode::isEqual(const KPObject& other) const
{
    if (&other == this)
        return true;
    const auto* timecode = dynamic_cast<const KUTimecode*>(&other);
    if (!timecode)
        return false;
    // Rates are compared exactly, so 23.976 and 23.98 differ even where their text is the same.
    return timecode->mFps == mFps && timecode->mDrop == mDrop && timecode->mFrame == mFrame;
}

QVariant KUTimecode::valueForKey(const QString& key) const
{
    if (key == QLatin1String("frame"))
        return mFrame;
    if (key == QLatin1String("fps"))
        return double(mFps);
    if (key == QLatin1String("drop"))
        return mDrop;
    return KPObject::valueForKey(key);
}

// A value that cannot be converted sets its field to 0 or false. The rate is handed out as a
// double and narrowed here, which gives back the same float.
void KUTimecode::setValueForKey(const QVariant& value, const QString& key)
{
    if (key == QLatin1String("frame"))
        mFrame = value.toLongLong();
    else if (key == QLatin1String("fps"))
        mFps = value.toFloat();
    else if (key == QLatin1String("drop"))
        mDrop = value.toBool();
    else
        KPObject::setValueForKey(value, key);
}
