#pragma once

#include "platform/ui/KPValueTransformer.h"

// The file selection step's status column: a placeholder to the image of its import state, none
// when the state does not apply; found by bindings under their class names, one way only.

// A file placeholder (or subclass) that the library may already hold (probability above 0) to
// "file_import_duplicate.png".
class KXImportStatusFileDuplicateImageValueTransformer : public KPValueTransformer
{
public:
    static QString imageNameForValue(const QVariant& value);
    QVariant transformedValue(const QVariant& value) const override;
};

// A clip placeholder whose media are missing but which sidecars name (at least one child) to
// "file_import_missing.png".
class KXImportStatusFileMissingImageValueTransformer : public KPValueTransformer
{
public:
    static QString imageNameForValue(const QVariant& value);
    QVariant transformedValue(const QVariant& value) const override;
};

// A clip placeholder with at least one child (sidecars reference it) to "file_import_ok.png".
class KXImportStatusReferencedBySidecarImageValueTransformer : public KPValueTransformer
{
public:
    static QString imageNameForValue(const QVariant& value);
    QVariant transformedValue(const QVariant& value) const override;
};

// The file selection step's images by name ("file_import_ok.png", "outline_icon_references.png",
// …), drawn from the program's artwork; null for an unknown name.
QImage kxFileSelectionImageNamed(const QString& name);
