/*
 * Declares a grade entity that adds no members to those of KXCDLGradeProperties.
 */
#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXCDLGradeProperties.h"

// The library entity "CDLGrade".
class KXCDLGrade : public KXCDLGradeProperties
{
    KP_OBJECT(KXCDLGrade)
};
