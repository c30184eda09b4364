/*
 * Registers the render bundle provider as an abstract class below KPObject.
 */
#include "jobs/engine/internal/KXRenderBundleProvider.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_ABSTRACT_CLASS(KXRenderBundleProvider, KPObject);
