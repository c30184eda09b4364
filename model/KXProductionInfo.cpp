/*
 * Registers KXProductionInfo in the class registry under KDManagedObject.
 */
#include "model/KXProductionInfo.h"

#include "model/KXProjectInfo.h"
#include "model/KXVideoClip.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXProductionInfo, KDManagedObject);
