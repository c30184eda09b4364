/*
 * Enters KXGradeBinInfo into the class registry, with KPManagedObject named beside it.
 */
#include "model/KXGradeBinInfo.h"

#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXGradeBinInfo, KPManagedObject);
