#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXSearchablePropertyKeyProperties.h"

// The library entity "SearchablePropertyKey".
class KXSearchablePropertyKey : public KXSearchablePropertyKeyProperties
{
    KP_OBJECT(KXSearchablePropertyKey)
public:
    KXSearchablePropertyTemplateRef propertyTemplate() const;
    void setTemplate(const KXSearchablePropertyTemplateRef& value);

    // Adds an allowed value numbered after the key's others (counting from 1).
    KXSearchablePropertyEnumValueRef addEnumValue(const QString& value);
    // Orders keys by index: negative, 0 or positive.
    int compare(const KXSearchablePropertyKey& other) const;
};
