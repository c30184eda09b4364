/*
 * Declares a class that adds only KP_OBJECT to what KXRenderTaskProperties provides.
 */
#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXRenderTaskProperties.h"

// The library entity "RenderTask".
class KXRenderTask : public KXRenderTaskProperties
{
    KP_OBJECT(KXRenderTask)
};
