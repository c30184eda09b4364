#pragma once

#include "utilities/timecode/KUValueTransformer.h"

// Byte counts and speeds to their human-readable texts; anything but a number gives nothing.
class KUByteCountToHumanReadableStringValueTransformer : public KUValueTransformer
{
    KP_OBJECT(KUByteCountToHumanReadableStringValueTransformer)
public:
    QMetaType transformedValueClass() const override { return QMetaType::fromType<QString>(); }
    QVariant transformedValue(const QVariant& value) const override;
};

class KUBytesPerSecondToHumanReadableStringValueTransformer : public KUValueTransformer
{
    KP_OBJECT(KUBytesPerSecondToHumanReadableStringValueTransformer)
public:
    QMetaType transformedValueClass() const override { return QMetaType::fromType<QString>(); }
    QVariant transformedValue(const QVariant& value) const override;
};

// A number of seconds (read as a 32-bit float) to its short duration text; anything but a number
// gives nothing.
class KUTimeIntervalToHumanReadableStringValueTransformer : public KUValueTransformer
{
    KP_OBJECT(KUTimeIntervalToHumanReadableStringValueTransformer)
public:
    QMetaType transformedValueClass() const override { return QMetaType::fromType<QString>(); }
    QVariant transformedValue(const QVariant& value) const override;
};

// A date to its human-readable text ("Today 10:00", ...); nothing gives nothing, and any other
// value raises an invalid-argument exception.
class KUDateToHumanReadableStringValueTransformer : public KUValueTransformer
{
    KP_OBJECT(KUDateToHumanReadableStringValueTransformer)
public:
    QMetaType transformedValueClass() const override { return QMetaType::fromType<QString>(); }
    QVariant transformedValue(const QVariant& value) const override;
};

// Comparisons of a number's 32-bit integer value (fractions cut off) to a bound, as a boolean;
// anything but a number gives nothing.
class KUIntegerComparisonValueTransformer : public KUValueTransformer
{
public:
    QMetaType transformedValueClass() const override { return QMetaType::fromType<bool>(); }
    QVariant transformedValue(const QVariant& value) const override;

protected:
    virtual bool compare(qint32 value) const = 0;
};

#define KU_COMPARISON_TRANSFORMER(Class, expression)                                                       \
    class Class : public KUIntegerComparisonValueTransformer                                               \
    {                                                                                                      \
        KP_OBJECT(Class)                                                                                   \
    protected:                                                                                             \
        bool compare(qint32 value) const override { return expression; }                                  \
    };

KU_COMPARISON_TRANSFORMER(KUGreaterThanZeroValueTransformer, value > 0)
KU_COMPARISON_TRANSFORMER(KUGreaterThanOneValueTransformer, value > 1)
KU_COMPARISON_TRANSFORMER(KUGreaterThanTwoValueTransformer, value > 2)
KU_COMPARISON_TRANSFORMER(KULessThanZeroValueTransformer, value < 0)
KU_COMPARISON_TRANSFORMER(KULessThanOneValueTransformer, value < 1)
KU_COMPARISON_TRANSFORMER(KULessThanTwoValueTransformer, value < 2)

#undef KU_COMPARISON_TRANSFORMER

// 1024 to 65535 (the full integer value); anything but a number is no port.
class KUIsValidPortNumberValueTransformer : public KUValueTransformer
{
    KP_OBJECT(KUIsValidPortNumberValueTransformer)
public:
    QMetaType transformedValueClass() const override { return QMetaType::fromType<bool>(); }
    QVariant transformedValue(const QVariant& value) const override;
};

// An ordered set's elements as an array in order, and an array back to an ordered set of its
// elements (later duplicates dropped); any other value gives no value.
class KUOrderedSetToArrayValueTransformer : public KUValueTransformer
{
    KP_OBJECT(KUOrderedSetToArrayValueTransformer)
public:
    QMetaType transformedValueClass() const override { return QMetaType::fromType<QVariantList>(); }
    bool allowsReverseTransformation() const override { return true; }
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

// A number's 32-bit float value as fixed-decimal text, and such text back to a number.
class KUFloatTextValueTransformer : public KUValueTransformer
{
public:
    QMetaType transformedValueClass() const override { return QMetaType::fromType<QString>(); }
    bool allowsReverseTransformation() const override { return true; }
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;

protected:
    virtual const char* format() const = 0;
};

#define KU_FLOAT_TEXT_TRANSFORMER(Class, text)                                                             \
    class Class : public KUFloatTextValueTransformer                                                       \
    {                                                                                                      \
        KP_OBJECT(Class)                                                                                   \
    protected:                                                                                             \
        const char* format() const override { return text; }                                              \
    };

KU_FLOAT_TEXT_TRANSFORMER(KUPlusMinusThreeDigitsFloat, "%+.3f")
KU_FLOAT_TEXT_TRANSFORMER(KUThreeDigitsFloat, "%.3f")
KU_FLOAT_TEXT_TRANSFORMER(KUInteger, "%.0f")
KU_FLOAT_TEXT_TRANSFORMER(KUPlusMinusInteger, "%+.0f")

#undef KU_FLOAT_TEXT_TRANSFORMER
