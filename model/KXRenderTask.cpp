/*
 * Registers KXRenderTask in the class registry under KXActivityTask.
 */
#include "model/KXRenderTask.h"

#include "model/KXRenderConfiguration.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXRenderTask, KXActivityTask);
