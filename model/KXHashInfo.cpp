/*
 * Enters KXHashInfo into the class registry, with KDManagedObject named beside it.
 */
#include "model/KXHashInfo.h"

#include "model/KXResourceOwner.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXHashInfo, KDManagedObject);
