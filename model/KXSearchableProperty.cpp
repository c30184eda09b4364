/*
 * Registers KXSearchableProperty with the class registry, with KPManagedObject named as its
 * parent.
 */
#include "model/KXSearchableProperty.h"

#include "model/KXSearchablePropertyKey.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXSearchableProperty, KPManagedObject);
