/*
 * Registers KXTarnwickGrade with the class registry, naming KXGrade beside it.
 */
#include "model/KXTarnwickGrade.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXTarnwickGrade, KXGrade);
