/*
 * Declares a thin class over its generated properties base; no behaviour is added here beyond the
 * KP_OBJECT line.
 */
#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXSearchablePropertyEnumValueProperties.h"

// The library entity "SearchablePropertyEnumValue".
class KXSearchablePropertyEnumValue : public KXSearchablePropertyEnumValueProperties
{
    KP_OBJECT(KXSearchablePropertyEnumValue)
};
