/*
 * Registers KXRestoreJob with the class registry, paired with KXActivityJob as its parent.
 */
#include "model/KXRestoreJob.h"

#include "model/KXArchive.h"
#include "model/KXDestinationPath.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXRestoreJob, KXActivityJob);
