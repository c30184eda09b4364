/*
 * Gives the CopyJob entity its class, with its members inherited from the generated base.
 */
#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXCopyJobProperties.h"

// The library entity "CopyJob".
class KXCopyJob : public KXCopyJobProperties
{
    KP_OBJECT(KXCopyJob)
};
