/*
 * Registers the bundle writing interface as an abstract class below KPObject.
 */
#include "jobs/engine/KXRenderBundleProviding.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_ABSTRACT_CLASS(KXRenderBundleProviding, KPObject);
