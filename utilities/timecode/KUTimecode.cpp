#include "utilities/timecode/KUTimecode.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPScanner.h"
#include "utilities/timecode/KUCalc.h"
#include "utilities/timecode/KUTimecodeText.h"

#include <cmath>

KP_REGISTER_CLASS(KUTimecode, KPObject);


KUTimecode::KUTimecode(qint64 frame, float fps, bool drop) : mFrame(frame), mFps(fps), mDrop(drop) {}

KUTimecode::KUTimecode(qint32 hours, qint32 minutes, qint32 seconds, qint32 frames, float fps, bool drop)
    : mFps(fps), mDrop(drop)
{
    const double wholeSeconds = (double(hours) * 60 + minutes) * 60 + seconds;
    const qint64 count = kpSaturatingInteger(wholeSeconds * std::round(double(fps)));
    if (__builtin_add_overflow(count, qint64(frames), &mFrame))
        mFrame = count;
}

namespace {

// "HH:MM:SS.FF" and nothing else: the form movie files and the metadata service give. The
// calculator's grammar reads such a text as one timestamp, so it can be counted without
// running the grammar.
bool kuIsPlainTimecodeText(const QString& string)
{
    if (string.size() != 11)
        return false;
    for (qsizetype i = 0; i < 11; ++i) {
        const char16_t c = string.at(i).unicode();
        const bool ok = i == 2 || i == 5 ? c == u':' : i == 8 ? c == u'.' : c >= u'0' && c <= u'9';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

KUTimecode::KUTimecode(const QString& string, float fps, bool drop) : mFps(fps), mDrop(drop)
{
    KUCalc& calc = sharedCalc();
    // The rate and the evaluation belong together: another thread must not change the rate
    // in between.
    std::lock_guard<std::recursive_mutex> guard(calc.lock());
    calc.setFrameRate(fps, drop);
    if (kuIsPlainTimecodeText(string)) {
        mFrame = kpSaturatingInteger(calc.framecountPFFromString(string));
        return;
    }
    const QVariant result = calc.evalPFToFrames(string);
    if (!result.isValid())
        mFrame = 0;
    else if (result.typeId() == QMetaType::QString)
        mFrame = kpSaturatingInteger(KUTimecodeText::leadingDouble(result.toString()));
    else
        mFrame = kpSaturatingInteger(result.toDouble());
}

std::shared_ptr<KUTimecode> KUTimecode::timecodeWithFrame(qint64 frame, float fps, bool drop)
{
    return std::make_shared<KUTimecode>(frame, fps, drop);
}

std::shared_ptr<KUTimecode> KUTimecode::timecodeWithString(const QString& string, float fps, bool drop)
{
    return std::make_shared<KUTimecode>(string, fps, drop);
}

std::shared_ptr<KUTimecode> KUTimecode::timecodeByAddingTimecode(const KUTimecode& other, bool preservingTime,
                                                                 float fps, bool drop) const
{
    if (mDrop)
        KPException::raise(QStringLiteral("KUUnsupportedParameter"),
                           QStringLiteral("Drop frames are not supported by KUTimecode yet"));
    qint64 frame;
    if (preservingTime) {
        const float count = (float(other.mFrame) / other.mFps + float(mFrame) / mFps) * fps;
        if (!std::isfinite(count) || std::fabs(count) >= 9.2e18f)
            return nullptr;
        frame = qint64(count);
    } else {
        if (__builtin_add_overflow(mFrame, other.mFrame, &frame))
            return nullptr;
    }
    return std::make_shared<KUTimecode>(frame, fps, drop);
}

KUCalc& KUTimecode::sharedCalc()
{
    static KUCalc* calc = new KUCalc;
    return *calc;
}

QString KUTimecode::timecodeString() const
{
    double (*dropConvert)(double) = nullptr;
    if (mDrop && std::fabs(mFps - 23.98f) < 0.01f)
        dropConvert = &KUCalc::dropFCfrom23realFC;
    else if (mDrop && std::fabs(mFps - 29.97f) < 0.01f)
        dropConvert = &KUCalc::dropFCfrom29realFC;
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
