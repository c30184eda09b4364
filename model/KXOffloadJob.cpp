/*
 * Registers KXOffloadJob in the class registry under KXActivityJob.
 */
#include "model/KXOffloadJob.h"

#include "model/KXDestinationPath.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXOffloadJob, KXActivityJob);
