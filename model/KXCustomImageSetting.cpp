/*
 * Registers the custom image setting class directly under KDManagedObject.
 */
#include "model/KXCustomImageSetting.h"

#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXCustomImageSetting, KDManagedObject);
