#include "model/KXVerifyTask.h"

#include "model/KXHashInfo.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXVerifyTask, KXActivityTask);

KXVideoResourceRef KXVerifyTask::verifyResource() const
{
    return std::dynamic_pointer_cast<KXVideoResource>(objectForKey(QStringLiteral("verifyResource")));
}

void KXVerifyTask::setVerifyResource(const KXVideoResourceRef& value)
{
    setObjectForKey(value, QStringLiteral("verifyResource"));
}

KXHashInfoRef KXVerifyTask::generatedHashInfo() const
{
    return std::dynamic_pointer_cast<KXHashInfo>(objectForKey(QStringLiteral("generatedHashInfo")));
}

void KXVerifyTask::setGeneratedHashInfo(const KXHashInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("generatedHashInfo"));
}

bool KXVerifyTask::isRestartable() const
{
    return bool(objectForKey(QStringLiteral("verifyResource")));
}
