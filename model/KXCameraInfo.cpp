/*
 * Registers KXCameraInfo in the class registry with KPManagedObject as its parent.
 */
#include "model/KXCameraInfo.h"

#include "model/KXVideoClip.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXCameraInfo, KPManagedObject);
