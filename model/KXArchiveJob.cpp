/*
 * Registers KXArchiveJob in the class registry with KXActivityJob as its parent.
 */
#include "model/KXArchiveJob.h"

#include "model/KXDestinationPath.h"
#include "model/KXTapeSet.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXArchiveJob, KXActivityJob);
