/*
 * Declares a class that adds only KP_OBJECT to what KXOffloadJobProperties provides.
 */
#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXOffloadJobProperties.h"

// The library entity "OffloadJob".
class KXOffloadJob : public KXOffloadJobProperties
{
    KP_OBJECT(KXOffloadJob)
};
