/*
 * Registers KXResidual in the class registry under KXResourceOwner.
 */
#include "model/KXResidual.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXResidual, KXResourceOwner);
