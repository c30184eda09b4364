/*
 * Registers KXSidecar with the class registry, with KXResourceOwner as its parent.
 */
#include "model/KXSidecar.h"

#include "model/KXVideoClip.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXSidecar, KXResourceOwner);
