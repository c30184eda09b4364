/*
 * Compares groups by name alone; null or an unrelated object is never equal.
 */
#include "logging/KULoggedGroup.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KULoggedGroup, KPObject);

bool KULoggedGroup::isEqual(const KPObject* other) const
{
    const auto* group = dynamic_cast<const KULoggedGroup*>(other);
    return group && group->mName == mName;
}
