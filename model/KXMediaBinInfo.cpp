/*
 * Registers KXMediaBinInfo in the class registry under KDManagedObject.
 */
#include "model/KXMediaBinInfo.h"

#include "model/KXFolder.h"
#include "model/KXVersion.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXMediaBinInfo, KDManagedObject);
