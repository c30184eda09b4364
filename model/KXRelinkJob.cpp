/*
 * Registers KXRelinkJob in the class registry under KXActivityJob.
 */
#include "model/KXRelinkJob.h"

#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXRelinkJob, KXActivityJob);
