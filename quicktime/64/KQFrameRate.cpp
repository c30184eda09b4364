/*
 * Turns a frame rate, given as a float or as an index into a table of presets, into a frame count,
 * a time scale and a frame duration. frameRateWithType stores the type and loadValues fills in the
 * rate and the drop flag from it. The getters derive their values at each call, but a positive
 * stored time scale or frame duration takes precedence.
 */
#include "quicktime/64/KQFrameRate.h"

#include "platform/core/KPFormat.h"
#include "quicktime/64/KQNumeric.h"

namespace {

struct KQFrameRateRow
{
    float framesPerSecond;
    bool drop;
};

// The type is the index, so the order of the rows matters: type 1 is 25 fps without drop.
const KQFrameRateRow kqFrameRateTable[] = {
    {24.0f, false},   {25.0f, false},   {30.0f, false},  {60.0f, false},  {23.976f, true},
    {29.97f, true},   {23.976f, false}, {29.97f, false}, {59.94f, true},  {59.94f, false},
};

struct KQDerivedRate
{
    quint8 frames;
    qint32 timeScale;
    qint64 frameDuration;
};

// The ordered tests on the rate; the first that holds decides.
KQDerivedRate kqDeriveRate(float r)
{
    if (r == 60.0f)
        return {60, 60, 1};
    if (r > 59.9f && r < 60.0f)
        return {60, 5994, 100};
    if (r == 50.0f)
        return {50, 50, 1};
    if (r == 30.0f)
        return {30, 30, 1};
    // 29.97f lands here: 30 counted frames, each lasting 1001 units of 1/30000 s.
    if (r > 29.9f && r < 30.0f)
        return {30, 30000, 1001};
    if (r == 25.0f)
        return {25, 25, 1};
    if (r == 24.0f)
        return {24, 24, 1};
    if (r > 23.9f && r < 24.0f)
        return {24, 23976, 1000};
    // 48.0f, for example, gives 48 frames, a time scale of 48 and a duration of 1.
    return {kqSaturatingRound<quint8>(r), kqSaturatingRound<qint32>(r), 1};
}

} // namespace

KQFrameRate::KQFrameRate(float framesPerSecond, bool drop)
    : mFramesPerSecond(framesPerSecond), mDrop(drop), mType(KQFrameRateTypeCustom)
{
}

std::shared_ptr<KQFrameRate> KQFrameRate::frameRateWithType(qint32 type)
{
    if (type == KQFrameRateTypeCustom)
        return nullptr;
    std::shared_ptr<KQFrameRate> rate(new KQFrameRate);
    rate->mType = type;
    rate->loadValues();
    return rate;
}

void KQFrameRate::loadValues()
{
    // A type outside the table keeps the rate and drop flag the object was constructed with.
    if (mType < 0 || mType >= qint32(std::size(kqFrameRateTable)))
        return;
    mFramesPerSecond = kqFrameRateTable[mType].framesPerSecond;
    mDrop = kqFrameRateTable[mType].drop;
}

quint8 KQFrameRate::numberOfFrames() const
{
    return kqDeriveRate(mFramesPerSecond).frames;
}

qint32 KQFrameRate::coreMediaTimeScale() const
{
    if (mTimeScale > 0)
        return mTimeScale;
    return kqDeriveRate(mFramesPerSecond).timeScale;
}

qint64 KQFrameRate::coreMediaFrameDuration() const
{
    if (mFrameDuration > 0)
        return mFrameDuration;
    return kqDeriveRate(mFramesPerSecond).frameDuration;
}

QString KQFrameRate::description() const
{
    return KPObject::description() + kpFormat("fps: %.3f, drop:%d", double(mFramesPerSecond), int(mDrop));
}
