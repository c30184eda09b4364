#pragma once

#include "utilities/timecode/KUValueTransformer.h"

// A job's read flag as the read-mark column's image: NO gives the unread marker
// "UnreadMarker.icns", YES or anything that is not a number gives none. One way only.
class KXReadFlagIconValueTransformer : public KUValueTransformer
{
    KP_OBJECT(KXReadFlagIconValueTransformer)
public:
    QMetaType transformedValueClass() const override;
    bool allowsReverseTransformation() const override { return false; }
    QVariant transformedValue(const QVariant& value) const override;
};
