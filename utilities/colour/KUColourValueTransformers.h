#pragma once

#include "utilities/timecode/KUValueTransformer.h"

// The colour views of stored grade values: each transformer is reversible and answers nothing
// for nothing or for a value of another class. The five triple-to-triple transformers are
// registered by class name, which bindings name them by.

// Base of the transformers of this file: reversible, triples in and out as objects.
class KUColourValueTransformer : public KUValueTransformer
{
public:
    QMetaType transformedValueClass() const override { return QMetaType::fromType<KPObjectRef>(); }
    bool allowsReverseTransformation() const override { return true; }
};

// Base of the number transformers: a number in (read as a float), a float number out.
class KUColourNumberValueTransformer : public KUColourValueTransformer
{
public:
    QMetaType transformedValueClass() const override { return QMetaType::fromType<float>(); }
    virtual float transformedFloat(float value) const = 0;
    virtual float reverseTransformedFloat(float value) const = 0;
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

// The mirror a' = shift − a modulo 360, the same both ways (one 360 subtracted at most).
class KXAngleShiftValueTransformer : public KUColourNumberValueTransformer
{
    KP_OBJECT(KXAngleShiftValueTransformer)
public:
    explicit KXAngleShiftValueTransformer(float angleShift = 0.0f) : mAngleShift(angleShift) {}
    float angleShift() const { return mAngleShift; }
    void setAngleShift(float angleShift) { mAngleShift = angleShift; }
    float transformedFloat(float angle) const override;
    float reverseTransformedFloat(float angle) const override;

private:
    float mAngleShift;
};

// RGB to ARL with a linear level and a doubled radius.
class KURGBToARLTripleValueTransformer : public KUColourValueTransformer
{
    KP_OBJECT(KURGBToARLTripleValueTransformer)
public:
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

// RGB to ARL with a base-10 logarithmic level.
class KURGBToLogarithmicARLTripleValueTransformer : public KUColourValueTransformer
{
    KP_OBJECT(KURGBToLogarithmicARLTripleValueTransformer)
public:
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

// As the logarithmic one, then the level negated and the angle turned by 180 degrees.
class KURGBFlippedToLogarithmicARLTripleValueTransformer : public KUColourValueTransformer
{
    KP_OBJECT(KURGBFlippedToLogarithmicARLTripleValueTransformer)
public:
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

class KURGBToTTLTripleValueTransformer : public KUColourValueTransformer
{
    KP_OBJECT(KURGBToTTLTripleValueTransformer)
public:
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

// log10 of each component forward, 10 to the power back; the answer has the input's class.
class KULog10TripleValueTransformer : public KUColourValueTransformer
{
    KP_OBJECT(KULog10TripleValueTransformer)
public:
    float transformedFloat(float value) const;
    float reverseTransformedFloat(float value) const;
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

class KULog10ValueTransformer : public KUColourNumberValueTransformer
{
    KP_OBJECT(KULog10ValueTransformer)
public:
    float transformedFloat(float value) const override;
    float reverseTransformedFloat(float value) const override;
};

// The reciprocal of each component, both ways.
class KURGBFlippedToRGBTripleValue : public KUColourValueTransformer
{
    KP_OBJECT(KURGBFlippedToRGBTripleValue)
public:
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override { return transformedValue(value); }
};

class KXMultiplyByTwoValueTransformer : public KUColourNumberValueTransformer
{
    KP_OBJECT(KXMultiplyByTwoValueTransformer)
public:
    float transformedFloat(float value) const override { return float(double(value) * 2.0); }
    float reverseTransformedFloat(float value) const override { return float(double(value) / 2.0); }
};
