/*
 * Registers KXAlexaLookGrade in the class registry with KXGrade as its parent.
 */
#include "model/KXAlexaLookGrade.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXAlexaLookGrade, KXGrade);
