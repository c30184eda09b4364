/*
 * Declares a class that adds only KP_OBJECT to what KXRelinkTaskProperties provides.
 */
#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXRelinkTaskProperties.h"

// The library entity "RelinkTask".
class KXRelinkTask : public KXRelinkTaskProperties
{
    KP_OBJECT(KXRelinkTask)
};
