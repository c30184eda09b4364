/*
 * Registers KXRenderConfiguration in the class registry under KDManagedObject.
 */
#include "model/KXRenderConfiguration.h"

#include "model/KXDestinationPath.h"
#include "model/KXProjectInfo.h"
#include "model/KXRenderJob.h"
#include "model/KXRenderPreset.h"
#include "model/KXRenderTask.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXRenderConfiguration, KDManagedObject);
