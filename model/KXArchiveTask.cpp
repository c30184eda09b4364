/*
 * Registers KXArchiveTask in the class registry with KXActivityTask as its parent.
 */
#include "model/KXArchiveTask.h"

#include "model/KXArchive.h"
#include "model/KXTapeSet.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXArchiveTask, KXActivityTask);
