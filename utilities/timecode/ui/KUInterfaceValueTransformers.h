#pragma once

#include "utilities/timecode/KUValueTransformer.h"

// The transformers whose values are interface types (colours, images), found by class name.
// The colours: black is white 0, dark grey white 1/3, the red device RGB (0.8 in single
// precision, 0, 0).
class KXEnabledStateToTextColorValueTransformer : public KUValueTransformer
{
    KP_OBJECT(KXEnabledStateToTextColorValueTransformer)
public:
    QMetaType transformedValueClass() const override;
    // A true boolean value: black; anything else: dark grey.
    QVariant transformedValue(const QVariant& value) const override;
};

class KXDisabledStateToTextColorValueTransformer : public KUValueTransformer
{
    KP_OBJECT(KXDisabledStateToTextColorValueTransformer)
public:
    QMetaType transformedValueClass() const override;
    // A true boolean value: dark grey; anything else: black.
    QVariant transformedValue(const QVariant& value) const override;
};

class KXEnabledStateToRedTextColorValueTransformer : public KUValueTransformer
{
    KP_OBJECT(KXEnabledStateToRedTextColorValueTransformer)
public:
    QMetaType transformedValueClass() const override;
    // A true boolean value: the red; anything else: black.
    QVariant transformedValue(const QVariant& value) const override;
};

class KUImageNameToImageValueTransformer : public KUValueTransformer
{
    KP_OBJECT(KUImageNameToImageValueTransformer)
public:
    QMetaType transformedValueClass() const override;
    // A text: the application's named image (registered, else a resource of the main bundle),
    // null when there is none; anything else: null.
    QVariant transformedValue(const QVariant& value) const override;
};
