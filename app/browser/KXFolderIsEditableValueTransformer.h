#pragma once

#include "utilities/timecode/KUValueTransformer.h"

// Whether a folder's name may be edited: true for a project, a folder, a bin, a camera roll and
// a smart folder, false for other folders, nothing for anything that is no folder. Layouts find
// it by its class name.
class KXFolderIsEditableValueTransformer : public KUValueTransformer
{
    KP_OBJECT(KXFolderIsEditableValueTransformer)
public:
    QMetaType transformedValueClass() const override { return QMetaType::fromType<bool>(); }
    bool allowsReverseTransformation() const override { return false; }
    QVariant transformedValue(const QVariant& value) const override;
    static bool isEditableFolderType(qint64 type);
};
