#pragma once

#include "platform/core/KPObject.h"
#include "platform/rendering/KRFrameRate.h"

#include <memory>

// A frame rate from the table of types 0 to 9, or a custom rate (type 10). The nominal frames,
// time scale and frame duration are derived from framesPerSecond alone, on every call.
class KQFrameRate : public KPObject
{
    KP_OBJECT(KQFrameRate)
public:
    static constexpr qint32 KQFrameRateTypeCustom = 10;

    // Custom rate: type 10, the rate and the drop flag as passed.
    KQFrameRate(float framesPerSecond, bool drop);
    // None for type 10 (a custom rate needs its value); a type outside 0 to 10 is stored with
    // rate 0 and no drop.
    static std::shared_ptr<KQFrameRate> frameRateWithType(qint32 type);
    static std::shared_ptr<KQFrameRate> initWithType(qint32 type) { return frameRateWithType(type); }

    // Rate and drop flag from the type's table row; nothing for type 10 or an unknown type.
    void loadValues();

    quint8 numberOfFrames() const;
    qint32 coreMediaTimeScale() const;
    qint64 coreMediaFrameDuration() const;

    // A time scale and frame duration of the caller's in place of the derived ones (0: derived).
    void setCoreMediaTiming(qint32 timeScale, qint64 frameDuration)
    {
        mTimeScale = timeScale;
        mFrameDuration = frameDuration;
    }

    QString description() const override;

    float framesPerSecond() const { return mFramesPerSecond; }
    void setFramesPerSecond(float value) { mFramesPerSecond = value; }
    bool drop() const { return mDrop; }
    void setDrop(bool value) { mDrop = value; }
    qint32 type() const { return mType; }
    void setType(qint32 value) { mType = value; }

    // The rendering layer's value of this rate (the float rate widened exactly), and a custom
    // rate made from one (the render settings' frame rate of a movie).
    KRFrameRate renderingFrameRate() const { return {double(mFramesPerSecond), mDrop}; }
    static std::shared_ptr<KQFrameRate> frameRateWithRenderingFrameRate(const KRFrameRate& rate)
    {
        return std::make_shared<KQFrameRate>(float(rate.framesPerSecond), rate.dropFrame);
    }

private:
    KQFrameRate() = default;
    float mFramesPerSecond = 0;
    bool mDrop = false;
    qint32 mType = 0;
    qint32 mTimeScale = 0;
    qint64 mFrameDuration = 0;
};
using KQFrameRateRef = std::shared_ptr<KQFrameRate>;
