#pragma once

#include "quicktime/64/KQFrameRate.h"

#include <mutex>

// The rules of a timecode: rate, drop frame, 24-hour wrap, negative times, counter mode.
class KQTimecodeDefinition : public KPObject
{
    KP_OBJECT(KQTimecodeDefinition)
public:
    // Raises an invalid-argument exception when the rate drops frames and dropFrame is NO.
    KQTimecodeDefinition(KQFrameRateRef frameRate, bool dropFrame, bool twentyFourHoursMax, bool negativeTimesOK);

    QString description() const override;

    bool dropFrame() const { return mDropFrame; }
    void setDropFrame(bool value) { mDropFrame = value; }
    bool twentyFourHoursMax() const { return mTwentyFourHoursMax; }
    void setTwentyFourHoursMax(bool value) { mTwentyFourHoursMax = value; }
    bool negativeTimesOK() const { return mNegativeTimesOK; }
    void setNegativeTimesOK(bool value) { mNegativeTimesOK = value; }
    bool isCounter() const { return mIsCounter; }
    void setIsCounter(bool value) { mIsCounter = value; }
    KQFrameRateRef frameRate() const;
    void setFrameRate(KQFrameRateRef rate);

private:
    bool mDropFrame = false;
    bool mTwentyFourHoursMax = false;
    bool mNegativeTimesOK = false;
    bool mIsCounter = false;
    mutable std::mutex mLock;
    KQFrameRateRef mFrameRate;
};
using KQTimecodeDefinitionRef = std::shared_ptr<KQTimecodeDefinition>;
