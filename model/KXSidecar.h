/*
 * Declares a thin class over its generated properties base, adding only the KP_OBJECT line.
 */
#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXSidecarProperties.h"

// The library entity "Sidecar".
class KXSidecar : public KXSidecarProperties
{
    KP_OBJECT(KXSidecar)
};
