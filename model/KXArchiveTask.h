/*
 * Declares a task entity that adds no members to those of KXArchiveTaskProperties.
 */
#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXArchiveTaskProperties.h"

// The library entity "ArchiveTask".
class KXArchiveTask : public KXArchiveTaskProperties
{
    KP_OBJECT(KXArchiveTask)
};
