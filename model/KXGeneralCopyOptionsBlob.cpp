/*
 * Enters KXGeneralCopyOptionsBlob into the class registry, with KPManagedObject named beside it.
 */
#include "model/KXGeneralCopyOptionsBlob.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXGeneralCopyOptionsBlob, KPManagedObject);
