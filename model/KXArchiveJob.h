/*
 * Declares a job entity that adds no members to those of KXArchiveJobProperties.
 */
#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXArchiveJobProperties.h"

// The library entity "ArchiveJob".
class KXArchiveJob : public KXArchiveJobProperties
{
    KP_OBJECT(KXArchiveJob)
};
