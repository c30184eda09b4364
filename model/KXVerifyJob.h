/*
 * Declares a job entity that adds only KP_OBJECT to its generated properties.
 */
#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXVerifyJobProperties.h"

// The library entity "VerifyJob".
class KXVerifyJob : public KXVerifyJobProperties
{
    KP_OBJECT(KXVerifyJob)
};
