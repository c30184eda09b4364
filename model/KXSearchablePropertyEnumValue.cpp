/*
 * Registers KXSearchablePropertyEnumValue with the class registry, naming KPManagedObject as its
 * parent.
 */
#include "model/KXSearchablePropertyEnumValue.h"

#include "model/KXSearchablePropertyKey.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXSearchablePropertyEnumValue, KPManagedObject);
