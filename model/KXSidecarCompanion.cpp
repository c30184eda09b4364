/*
 * Answers false for a null owner, a non-sidecar owner or an unset flag.
 */
#include "model/KXSidecarCompanion.h"

#include "model/KXSidecar.h"

bool KXAttributesExtension::isSidecarCompanion(const KXResourceOwner* owner)
{
    const auto* sidecar = dynamic_cast<const KXSidecar*>(owner);
    return sidecar && sidecar->companionSidecar().value_or(false);
}
