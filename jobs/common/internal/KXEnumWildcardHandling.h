#pragma once

#include "utilities/values/KUEnum.h"

#include <vector>

// How files that are not clips (sidecars, residual files) are named: by the metadata of the
// clips they belong to (the default) or always below the pattern's fixed part with the source
// folder structure.
class KXEnumWildcardHandling : public KUEnum
{
    KP_OBJECT(KXEnumWildcardHandling)
public:
    static std::vector<KUEnumElementRef> classElements();
    static KUEnumElementRef classDefaultElement();
    std::vector<KUEnumElementRef> elements() const override { return classElements(); }
    KUEnumElementRef defaultElement() const override { return classDefaultElement(); }
};

// "com.korvane.wildcards.documents.inherit", "Inherit Metadata from Clips", "inherit".
const KUEnumElementRef& KXEnumWildcardHandlingInheritMetadata();
// "com.korvane.wildcards.documents.preserve", "Always Preserve Folder Structure", "preserve".
const KUEnumElementRef& KXEnumWildcardHandlingPreserveStructure();
