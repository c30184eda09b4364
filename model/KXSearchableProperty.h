/*
 * Declares a thin class over its generated properties base, with KP_OBJECT as the only addition.
 */
#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXSearchablePropertyProperties.h"

// The library entity "SearchableProperty".
class KXSearchableProperty : public KXSearchablePropertyProperties
{
    KP_OBJECT(KXSearchableProperty)
};
