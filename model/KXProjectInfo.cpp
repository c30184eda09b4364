/*
 * Registers KXProjectInfo in the class registry, with KPManagedObject rather than KDManagedObject
 * given as the second class.
 */
#include "model/KXProjectInfo.h"

#include "model/KXActivityJob.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXProductionInfo.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderPreset.h"
#include "model/KXTapeSet.h"
#include "model/KXVolume.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXProjectInfo, KPManagedObject);
