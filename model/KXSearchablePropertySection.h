#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXSearchablePropertySectionProperties.h"

// The library entity "SearchablePropertySection".
class KXSearchablePropertySection : public KXSearchablePropertySectionProperties
{
    KP_OBJECT(KXSearchablePropertySection)
public:
    // The keys ordered by index.
    QList<KXSearchablePropertyKeyRef> sortedKeys() const;
};
