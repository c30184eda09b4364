/*
 * Declares a class that adds only KP_OBJECT to what KXProjectInfoProperties provides.
 */
#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXProjectInfoProperties.h"

// The library entity "ProjectInfo".
class KXProjectInfo : public KXProjectInfoProperties
{
    KP_OBJECT(KXProjectInfo)
};
