/*
 * Turns a fractional threshold into text by scaling it to the chosen unit, rounding and adding the
 * unit's suffix. transformedValue() reads the unit from one shared atomic at each call, so text
 * made before setUnit() keeps the old unit until it is transformed again.
 */
#include "app/shell/KXClippingValueTransformer.h"

#include "platform/core/KPFormat.h"
#include "platform/core/KPValue.h"

#include <atomic>
#include <cmath>

namespace {
std::atomic<int> gKXClippingUnit{0};

struct KXClippingScale
{
    double factor;
    const char* suffix;
};

KXClippingScale kxClippingScale(int unit)
{
    switch (unit) {
    case 1:
        return {255.0, "/8bit"};
    case 2:
        return {1023.0, "/10bit"};
    case 3:
        return {4095.0, "/12bit"};
    case 4:
        return {16383.0, "/14bit"};
    case 5:
        return {65535.0, "/16bit"};
    default:
        return {100.0, "%"};
    }
}
} // namespace

int KXClippingValueTransformer::unit()
{
    return gKXClippingUnit.load();
}

void KXClippingValueTransformer::setUnit(int unit)
{
    gKXClippingUnit.store(unit);
}

QString KXClippingValueTransformer::textForValue(double value, int unit)
{
    // For example 0.5 in unit 2 gives 0.5 * 1023 = 511.5, printed as "512/10bit"; in unit 0 it
    // gives "50%".
    const KXClippingScale scale = kxClippingScale(unit);
    // std::round rounds halves away from zero.
    return kpFormat("%i%@", int(std::round(value * scale.factor)), QString::fromLatin1(scale.suffix));
}

QVariant KXClippingValueTransformer::transformedValue(const QVariant& value) const
{
    if (!kpIsNumber(value))
        return {};
    // The threshold is taken as a float, as the player holds it.
    return textForValue(double(value.toFloat()), unit());
}
