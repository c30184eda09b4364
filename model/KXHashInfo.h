/*
 * Adds only the object macro to the generated properties class it inherits from.
 */
#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXHashInfoProperties.h"

// The library entity "HashInfo".
class KXHashInfo : public KXHashInfoProperties
{
    KP_OBJECT(KXHashInfo)
};
