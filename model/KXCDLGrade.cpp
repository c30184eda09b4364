/*
 * Registers KXCDLGrade in the class registry with KXGrade as its parent.
 */
#include "model/KXCDLGrade.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXCDLGrade, KXGrade);
