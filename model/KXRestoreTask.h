/*
 * Declares a class that takes its accessors from the generated properties base and adds only the
 * KP_OBJECT line.
 */
#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXRestoreTaskProperties.h"

// The library entity "RestoreTask".
class KXRestoreTask : public KXRestoreTaskProperties
{
    KP_OBJECT(KXRestoreTask)
};
