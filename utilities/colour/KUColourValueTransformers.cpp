/*
 * Converts numbers and colour triples to another form and back. A number is checked, read as a
 * float and passed to the subclass's transformedFloat or its reverse; a triple is unpacked from
 * the QVariant, converted and packed again. The RGB to ARL conversions share one idea: the colour
 * is shifted so that its maximum is 0.5 before HSV is computed, and the real maximum is then put
 * back as the value. Their reverses take the level out, rebuild the colour at 0.5 and shift it
 * back.
 */
#include "utilities/colour/KUColourValueTransformers.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPValue.h"
#include "utilities/colour/KUTriple.h"

#include <cmath>

namespace {

template <typename T> std::shared_ptr<T> colourTransformerInput(const QVariant& value)
{
    return kpObjectFromValue<T>(value);
}

QVariant colourTransformerAnswer(const std::shared_ptr<KUTriple>& triple)
{
    return kpObjectValue(triple);
}

// With the maximum at 0.5, HSV saturation is twice the spread of the components, whatever the
// brightness. For (0.8, 0.6, 0.4) the shift is 0.3, giving (0.5, 0.3, 0.1) and saturation 0.4 /
// 0.5 = 0.8; the value 0.5 is then replaced by 0.8.
std::shared_ptr<KUARLTriple> colourLogarithmicARLFromRGB(const KURGBTriple& rgb)
{
    const float largest = rgb.maximum();
    const float subtrahend = float(double(largest) - 0.5);
    const auto shifted = kuTripleAs<KURGBTriple>(rgb.tripleBySubstracting(subtrahend));
    return shifted->hsvTriple()->tripleWithValue(largest)->arlTripleWithLogarithmicLevel(true);
}

// For a level of 0.8 the colour is rebuilt at value 0.5, say as (0.5, 0.3, 0.1), and adding 0.3 to
// each component restores (0.8, 0.6, 0.4).
std::shared_ptr<KURGBTriple> colourRGBFromLogarithmicARL(const KUARLTriple& arl)
{
    const auto hsv = arl.hsvTripleWithExponentialValue(true);
    const float level = hsv->value();
    return kuTripleAs<KURGBTriple>(hsv->tripleWithValue(0.5f)->rgbTriple()->tripleByAdding(level - 0.5f));
}

float colourTurnAngleHalfway(float angle)
{
    angle += 180.0f;
    // An angle of exactly 360 is kept, so 0 turned twice comes back as 360. One subtraction is
    // enough for inputs up to 540.
    if (angle > 360.0f)
        angle -= 360.0f;
    return angle;
}

} // namespace

// The triple transformers that bindings name (the colour controls' combos).
KP_REGISTER_CLASS(KURGBToARLTripleValueTransformer, KUValueTransformer);
KP_REGISTER_CLASS(KURGBToLogarithmicARLTripleValueTransformer, KUValueTransformer);
KP_REGISTER_CLASS(KURGBFlippedToLogarithmicARLTripleValueTransformer, KUValueTransformer);
KP_REGISTER_CLASS(KURGBToTTLTripleValueTransformer, KUValueTransformer);
KP_REGISTER_CLASS(KURGBFlippedToRGBTripleValue, KUValueTransformer);

QVariant KUColourNumberValueTransformer::transformedValue(const QVariant& value) const
{
    // QVariant::toFloat gives 0 for what it cannot convert, which would pass for a real number, so
    // other values are turned away first.
    if (!kpIsNumber(value))
        return {};
    return transformedFloat(value.toFloat());
}

QVariant KUColourNumberValueTransformer::reverseTransformedValue(const QVariant& value) const
{
    if (!kpIsNumber(value))
        return {};
    return reverseTransformedFloat(value.toFloat());
}

// With a shift of 30, angle 100 gives 360 - 70 = 290, and 20 gives 370, which wraps to 10. The
// result is at least 0 and below 360 as long as angle minus shift is above -360 and at most 360.
float KXAngleShiftValueTransformer::transformedFloat(float angle) const
{
    const float turned = angle - mAngleShift;
    double mirrored = 360.0 - double(turned);
    if (mirrored >= 360.0)
        mirrored -= 360.0;
    return float(mirrored);
}

float KXAngleShiftValueTransformer::reverseTransformedFloat(float angle) const
{
    // With the same shift of 30, 290 comes back as 360 - 290 + 30 = 100.
    double mirrored = 360.0 - double(angle) + double(mAngleShift);
    if (mirrored >= 360.0)
        mirrored -= 360.0;
    return float(mirrored);
}

QVariant KURGBToARLTripleValueTransformer::transformedValue(const QVariant& value) const
{
    const auto rgb = colourTransformerInput<KURGBTriple>(value);
    if (!rgb)
        return {};
    // The same shift as in colourLogarithmicARLFromRGB, but the saturation is doubled as well:
    // (0.8, 0.6, 0.4) goes into ARL with saturation 1.6 and value 0.8.
    const float largest = rgb->maximum();
    const auto shifted = kuTripleAs<KURGBTriple>(rgb->tripleBySubstracting(largest - 0.5f));
    const auto hsv = shifted->hsvTriple()->tripleWithValue(largest);
    return colourTransformerAnswer(
        hsv->tripleWithSaturation(hsv->saturation() * 2.0f)->arlTripleWithLogarithmicLevel(false));
}

QVariant KURGBToARLTripleValueTransformer::reverseTransformedValue(const QVariant& value) const
{
    const auto arl = colourTransformerInput<KUARLTriple>(value);
    if (!arl)
        return {};
    const auto hsv = arl->hsvTripleWithExponentialValue(false);
    // Read before the value is replaced by 0.5, since the final shift needs it.
    const float level = hsv->value();
    const auto centred = hsv->tripleWithValue(0.5f);
    return colourTransformerAnswer(
        centred->tripleWithSaturation(centred->saturation() * 0.5f)->rgbTriple()->tripleByAdding(level - 0.5f));
}

QVariant KURGBToLogarithmicARLTripleValueTransformer::transformedValue(const QVariant& value) const
{
    const auto rgb = colourTransformerInput<KURGBTriple>(value);
    return rgb ? colourTransformerAnswer(colourLogarithmicARLFromRGB(*rgb)) : QVariant();
}

QVariant KURGBToLogarithmicARLTripleValueTransformer::reverseTransformedValue(const QVariant& value) const
{
    const auto arl = colourTransformerInput<KUARLTriple>(value);
    return arl ? colourTransformerAnswer(colourRGBFromLogarithmicARL(*arl)) : QVariant();
}

QVariant KURGBFlippedToLogarithmicARLTripleValueTransformer::transformedValue(const QVariant& value) const
{
    const auto rgb = colourTransformerInput<KURGBTriple>(value);
    if (!rgb)
        return {};
    const auto arl = colourLogarithmicARLFromRGB(*rgb);
    // Negating a base-10 logarithm stands for the reciprocal: 2 has the logarithm 0.301, and
    // -0.301 belongs to 0.5.
    const auto negated = arl->tripleWithLevel(-arl->level());
    return colourTransformerAnswer(negated->tripleWithAngle(colourTurnAngleHalfway(negated->angle())));
}

QVariant KURGBFlippedToLogarithmicARLTripleValueTransformer::reverseTransformedValue(const QVariant& value) const
{
    const auto arl = colourTransformerInput<KUARLTriple>(value);
    if (!arl)
        return {};
    const auto turned = arl->tripleWithAngle(colourTurnAngleHalfway(arl->angle()));
    return colourTransformerAnswer(colourRGBFromLogarithmicARL(*turned->tripleWithLevel(-turned->level())));
}

QVariant KURGBToTTLTripleValueTransformer::transformedValue(const QVariant& value) const
{
    const auto rgb = colourTransformerInput<KURGBTriple>(value);
    return rgb ? colourTransformerAnswer(rgb->ttlTriple()) : QVariant();
}

QVariant KURGBToTTLTripleValueTransformer::reverseTransformedValue(const QVariant& value) const
{
    const auto ttl = colourTransformerInput<KUTTLTriple>(value);
    return ttl ? colourTransformerAnswer(ttl->rgbTriple()) : QVariant();
}

float KULog10TripleValueTransformer::transformedFloat(float value) const
{
    // Zero gives minus infinity, which the reverse turns back into 0; a negative value gives NaN.
    return std::log10(value);
}

float KULog10TripleValueTransformer::reverseTransformedFloat(float value) const
{
    return std::pow(10.0f, value);
}

QVariant KULog10TripleValueTransformer::transformedValue(const QVariant& value) const
{
    // Asks for the base class, so the components of any kind of triple are taken as they are.
    const auto triple = colourTransformerInput<KUTriple>(value);
    if (!triple)
        return {};
    return colourTransformerAnswer(triple->tripleOfSameClass(transformedFloat(triple->x()), transformedFloat(triple->y()),
                                                             transformedFloat(triple->z())));
}

QVariant KULog10TripleValueTransformer::reverseTransformedValue(const QVariant& value) const
{
    const auto triple = colourTransformerInput<KUTriple>(value);
    if (!triple)
        return {};
    return colourTransformerAnswer(triple->tripleOfSameClass(reverseTransformedFloat(triple->x()),
                                                             reverseTransformedFloat(triple->y()),
                                                             reverseTransformedFloat(triple->z())));
}

float KULog10ValueTransformer::transformedFloat(float value) const
{
    return std::log10(value);
}

float KULog10ValueTransformer::reverseTransformedFloat(float value) const
{
    return std::pow(10.0f, value);
}

QVariant KURGBFlippedToRGBTripleValue::transformedValue(const QVariant& value) const
{
    const auto rgb = colourTransformerInput<KURGBTriple>(value);
    if (!rgb)
        return {};
    // The reciprocal is its own inverse, 4 to 0.25 and back, so the reverse calls this same
    // method. A zero component becomes infinity, and infinity becomes 0 again.
    return colourTransformerAnswer(KURGBTriple::tripleWithRed(1.0f / rgb->red(), 1.0f / rgb->green(), 1.0f / rgb->blue()));
}
