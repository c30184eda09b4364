#include "model/KXRelinkTask.h"

#include "model/KXDestinationPath.h"
#include "model/KXResourceOwner.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXRelinkTask, KXActivityTask);

std::optional<bool> KXRelinkTask::replaceMissing() const
{
    const QVariant v = valueForKey(QStringLiteral("replaceMissing"));
    return kxOptionalBool(v);
}

void KXRelinkTask::setReplaceMissing(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("replaceMissing"));
}

KXVideoResourceRef KXRelinkTask::verifyResource() const
{
    return std::dynamic_pointer_cast<KXVideoResource>(objectForKey(QStringLiteral("verifyResource")));
}

void KXRelinkTask::setVerifyResource(const KXVideoResourceRef& value)
{
    setObjectForKey(value, QStringLiteral("verifyResource"));
}

KXVideoResourceRef KXRelinkTask::createdResource() const
{
    return std::dynamic_pointer_cast<KXVideoResource>(objectForKey(QStringLiteral("createdResource")));
}

void KXRelinkTask::setCreatedResource(const KXVideoResourceRef& value)
{
    setObjectForKey(value, QStringLiteral("createdResource"));
}

KXDestinationPathRef KXRelinkTask::verifyPath() const
{
    return std::dynamic_pointer_cast<KXDestinationPath>(objectForKey(QStringLiteral("verifyPath")));
}

void KXRelinkTask::setVerifyPath(const KXDestinationPathRef& value)
{
    setObjectForKey(value, QStringLiteral("verifyPath"));
}

KXResourceOwnerRef KXRelinkTask::resourceOwner() const
{
    return std::dynamic_pointer_cast<KXResourceOwner>(objectForKey(QStringLiteral("resourceOwner")));
}

void KXRelinkTask::setResourceOwner(const KXResourceOwnerRef& value)
{
    setObjectForKey(value, QStringLiteral("resourceOwner"));
}
