/*
 * Enters KXInputDeviceCopyOptionsBlob into the class registry, with KPManagedObject named beside
 * it.
 */
#include "model/KXInputDeviceCopyOptionsBlob.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXInputDeviceCopyOptionsBlob, KPManagedObject);
