/*
 * Declares a class that adds only KP_OBJECT to what KXRelinkJobProperties provides.
 */
#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXRelinkJobProperties.h"

// The library entity "RelinkJob".
class KXRelinkJob : public KXRelinkJobProperties
{
    KP_OBJECT(KXRelinkJob)
};
