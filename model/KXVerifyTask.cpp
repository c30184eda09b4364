/*
 * Registers the verify task and lets it restart only while an object stands under verifyResource.
 */
#include "model/KXVerifyTask.h"

#include "model/KXHashInfo.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXVerifyTask, KXActivityTask);

bool KXVerifyTask::isRestartable() const
{
    return bool(objectForKey(QStringLiteral("verifyResource")));
}
