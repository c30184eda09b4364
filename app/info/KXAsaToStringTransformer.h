#pragma once

#include "utilities/timecode/KUValueTransformer.h"

// ASA values and their texts: no value is "No Value" and back; any other text gives its
// integer value, anything that is no text 0. Bindings find it by its class name.
class KXAsaToStringTransformer : public KUValueTransformer
{
    KP_OBJECT(KXAsaToStringTransformer)
public:
    QMetaType transformedValueClass() const override { return QMetaType::fromType<QString>(); }
    bool allowsReverseTransformation() const override { return true; }
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
};
