#pragma once

#include "platform/ui/KPValueTransformer.h"

// The tape views' transformers of LTO types and fill levels, found by bindings under their class
// names. Types 1 to 8 stand for LTO-1 to LTO-8, 0 for a type not yet known.

// A number to "LTO 1" … "LTO 8" or "Unknown" (0); reverse: those texts to their numbers, any
// other text to 0, a non-text to none.
class KXTapeSetTypeValueTransformer : public KPValueTransformer
{
public:
    QVariant transformedValue(const QVariant& value) const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

// A set's type to "LTO3set.png", "LTO4set.png" or "LTO5set.png"; none for any other.
class KXTapeSetTypeImageValueTransformer : public KPValueTransformer
{
public:
    static QString imageNameForValue(const QVariant& value);
    QVariant transformedValue(const QVariant& value) const override;
};

// A tape's type to "LTO3.png", "LTO4.png" or "LTO5.png"; none for any other.
class KXTapeTypeImageValueTransformer : public KPValueTransformer
{
public:
    static QString imageNameForValue(const QVariant& value);
    QVariant transformedValue(const QVariant& value) const override;
};

// A KXTape or KXTapeSet to its type's image ("LTOunknown.png" for 0 and for the generations
// without an image of their own, 6 to 8); none for 1, 2 and anything else.
class KXTapeImageValueTransformer : public KPValueTransformer
{
public:
    static QString imageNameForValue(const QVariant& value);
    QVariant transformedValue(const QVariant& value) const override;
};

// A fill level (1.0 full) to whole tenths, at least 1 for any level above 0.
class KXFillLevelValueTransformer : public KPValueTransformer
{
public:
    QVariant transformedValue(const QVariant& value) const override;
};
