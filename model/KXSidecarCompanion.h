#pragma once

#include "model/KXModelForward.h"

// KXResourceOwner(KXAttributesExtension): YES for a sidecar whose companionSidecar flag is set.
// The folder tree and the reports leave such owners out.
namespace KXAttributesExtension {
bool isSidecarCompanion(const KXResourceOwner* owner);
} // namespace KXAttributesExtension
