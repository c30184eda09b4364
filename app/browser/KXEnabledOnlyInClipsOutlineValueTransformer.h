#pragma once

#include "utilities/timecode/KUValueTransformer.h"

// Enabled only while the centre browser shows its clip table (tab index 1): a number whose
// integer value is 1 gives true; any other number and anything that is no number give false.
// Bindings find it by its class name.
class KXEnabledOnlyInClipsOutlineValueTransformer : public KUValueTransformer
{
    KP_OBJECT(KXEnabledOnlyInClipsOutlineValueTransformer)
public:
    QMetaType transformedValueClass() const override { return QMetaType::fromType<bool>(); }
    bool allowsReverseTransformation() const override { return false; }
    QVariant transformedValue(const QVariant& value) const override;
};
