/*
 * Declares a grade entity that adds only KP_OBJECT to its generated base.
 */
#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXTarnwickGradeProperties.h"

// The library entity "TarnwickGrade".
class KXTarnwickGrade : public KXTarnwickGradeProperties
{
    KP_OBJECT(KXTarnwickGrade)
};
