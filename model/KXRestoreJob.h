/*
 * Declares a class with no members of its own beyond what KP_OBJECT adds to its generated
 * properties base.
 */
#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXRestoreJobProperties.h"

// The library entity "RestoreJob".
class KXRestoreJob : public KXRestoreJobProperties
{
    KP_OBJECT(KXRestoreJob)
};
