#pragma once

#include "platform/core/KPObject.h"

#include <atomic>
#include <memory>

// A mutable pair of single-precision numbers, such as a position in the colour square or a
// pair of grade parameters. "X" and "Y" are observable.
class KUTuple : public KPObject
{
    KP_OBJECT(KUTuple)

public:
    explicit KUTuple(float x = 0, float y = 0) : mX(x), mY(y) {}
    static std::shared_ptr<KUTuple> tupleWithXY(float x, float y) { return std::make_shared<KUTuple>(x, y); }

    float X() const { return mX.load(std::memory_order_relaxed); }
    void setX(float x);
    float Y() const { return mY.load(std::memory_order_relaxed); }
    void setY(float y);

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

private:
    std::atomic<float> mX;
    std::atomic<float> mY;
};
