/*
 * Registers KXRelinkTask in the class registry under KXActivityTask.
 */
#include "model/KXRelinkTask.h"

#include "model/KXDestinationPath.h"
#include "model/KXResourceOwner.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXRelinkTask, KXActivityTask);
