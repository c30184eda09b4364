/*
 * Registers KXVerifyJob in the class registry, with KXActivityJob named beside it.
 */
#include "model/KXVerifyJob.h"

#include "model/KXFolder.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXVerifyJob, KXActivityJob);
