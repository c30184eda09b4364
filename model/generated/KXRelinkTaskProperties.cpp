// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXRelinkTaskProperties.h"

#include "model/KXDestinationPath.h"
#include "model/KXResourceOwner.h"
#include "model/KXVideoResource.h"

// Gives typed access to the values a relink task keeps under string keys. The flag travels as a
// QVariant, while related objects are fetched as generic references and narrowed with a dynamic
// cast. The class has no fields of its own, so a getter and its setter are tied together by the
// key string they share.
std::optional<bool> KXRelinkTaskProperties::replaceMissing() const
{
    const QVariant v = valueForKey(QStringLiteral("replaceMissing"));
    return kxOptionalBool(v);
}

void KXRelinkTaskProperties::setReplaceMissing(std::optional<bool> value)
{
    // The optional is converted whole, so the caller's unset state reaches the conversion instead
    // of being flattened to false.
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("replaceMissing"));
}

KXVideoResourceRef KXRelinkTaskProperties::verifyResource() const
{
    return std::dynamic_pointer_cast<KXVideoResource>(objectForKey(QStringLiteral("verifyResource")));
}

void KXRelinkTaskProperties::setVerifyResource(const KXVideoResourceRef& value)
{
    setObjectForKey(value, QStringLiteral("verifyResource"));
}

KXVideoResourceRef KXRelinkTaskProperties::createdResource() const
{
    // Same type as verifyResource, so the compiler cannot catch a mix-up of the two keys.
    return std::dynamic_pointer_cast<KXVideoResource>(objectForKey(QStringLiteral("createdResource")));
}

void KXRelinkTaskProperties::setCreatedResource(const KXVideoResourceRef& value)
{
    setObjectForKey(value, QStringLiteral("createdResource"));
}

KXDestinationPathRef KXRelinkTaskProperties::verifyPath() const
{
    return std::dynamic_pointer_cast<KXDestinationPath>(objectForKey(QStringLiteral("verifyPath")));
}

void KXRelinkTaskProperties::setVerifyPath(const KXDestinationPathRef& value)
{
    setObjectForKey(value, QStringLiteral("verifyPath"));
}

KXResourceOwnerRef KXRelinkTaskProperties::resourceOwner() const
{
    // The cast also accepts subclasses of KXResourceOwner, such as KXResidualProperties; an object
    // of an unrelated class comes back as null.
    return std::dynamic_pointer_cast<KXResourceOwner>(objectForKey(QStringLiteral("resourceOwner")));
}

void KXRelinkTaskProperties::setResourceOwner(const KXResourceOwnerRef& value)
{
    setObjectForKey(value, QStringLiteral("resourceOwner"));
}
