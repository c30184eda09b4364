/*
 * Declares a class that adds only KP_OBJECT to what KXRenderConfigurationProperties provides.
 */
#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXRenderConfigurationProperties.h"

// The library entity "RenderConfiguration".
class KXRenderConfiguration : public KXRenderConfigurationProperties
{
    KP_OBJECT(KXRenderConfiguration)
};
