/*
 * Declares a class that adds only KP_OBJECT to what KXResidualProperties provides.
 */
#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXResidualProperties.h"

// The library entity "Residual".
class KXResidual : public KXResidualProperties
{
    KP_OBJECT(KXResidual)
};
