/*
 * Checks and stores the rules of a timecode. The constructor compares drop flags before it stores
 * anything, while the setters store what they get without comparing. The mutex guards the rate
 * pointer alone; the flags are plain members.
 */
#include "quicktime/64/KQTimecodeDefinition.h"

#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"

KQTimecodeDefinition::KQTimecodeDefinition(KQFrameRateRef frameRate, bool dropFrame, bool twentyFourHoursMax,
                                           bool negativeTimesOK)
{
    // The check works one way: a drop rate with dropFrame false raises, but a non-drop rate with
    // dropFrame true passes. A null rate skips it.
    if (frameRate && frameRate->drop() && !dropFrame)
        KPException::raise(KPInvalidArgumentException,
                           QStringLiteral("Frame rate and timecode definition drop values must match"));
    mFrameRate = std::move(frameRate);
    mDropFrame = dropFrame;
    mTwentyFourHoursMax = twentyFourHoursMax;
    mNegativeTimesOK = negativeTimesOK;
}

KQFrameRateRef KQTimecodeDefinition::frameRate() const
{
    std::lock_guard guard(mLock);
    return mFrameRate;
}

void KQTimecodeDefinition::setFrameRate(KQFrameRateRef rate)
{
    std::lock_guard guard(mLock);
    mFrameRate = std::move(rate);
}

QString KQTimecodeDefinition::description() const
{
    return KPObject::description() + kpFormat("dropFrame: %d, twentyFourHoursMax: %d, negativeTimesOK: %d, isCounter: %d",
                                              int(mDropFrame), int(mTwentyFourHoursMax), int(mNegativeTimesOK),
                                              int(mIsCounter));
}
