/*
 * Registers KXChecksumJob in the class registry with KXActivityJob as its parent.
 */
#include "model/KXChecksumJob.h"

#include "model/KXDestinationPath.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXChecksumJob, KXActivityJob);
