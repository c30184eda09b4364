/*
 * Declares a grade entity that adds no members to those of KXAlexaLookGradeProperties.
 */
#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXAlexaLookGradeProperties.h"

// The library entity "AlexaLookGrade".
class KXAlexaLookGrade : public KXAlexaLookGradeProperties
{
    KP_OBJECT(KXAlexaLookGrade)
};
