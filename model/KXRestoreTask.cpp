/*
 * Registers KXRestoreTask with the class registry, paired with KXActivityTask as its parent.
 */
#include "model/KXRestoreTask.h"

#include "model/KXArchive.h"
#include "model/KXDestinationPath.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXRestoreTask, KXActivityTask);
