#pragma once

#include "utilities/timecode/KUValueTransformer.h"

// A volume's playback priority as a word, translated through the application's table with the
// English text as source: none "Unknown", 0 "Don't use", 1 "Low", 2 "Medium", 3 "High"; any
// other value gives none. One way only; bindings find it by its class name.
class KXVolumePlaybackPriorityValueTransformer : public KUValueTransformer
{
    KP_OBJECT(KXVolumePlaybackPriorityValueTransformer)
public:
    QMetaType transformedValueClass() const override { return QMetaType::fromType<QString>(); }
    bool allowsReverseTransformation() const override { return false; }
    QVariant transformedValue(const QVariant& value) const override;
};
