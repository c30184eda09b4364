/*
 * Starts an offload on request: the one selector leads to a handler that logs the use, hides the
 * player and launches the wizard by its class name, so no wizard header is needed.
 */
#include "app/shell/KXActionTargetOffload.h"

#include "logging/KLUsageLogger.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXActionTargetOffload, KXXandorackActionTarget);

KXActionTargetOffload::KXActionTargetOffload()
{
    setSelectors({QStringLiteral("offload:")});
    setActionHandler(QStringLiteral("offload:"), [this](QObject* sender) { offload(sender); });
    setValid(true);
}

void KXActionTargetOffload::offload(QObject* sender)
{
    KLUsageLogger::sharedUsageLogger().logUsageForKey(QStringLiteral("offload.folder"));
    hideCentreBrowserPlayer();
    startObjectOfClass(QStringLiteral("KXOffloadMediaWizard"), QStringLiteral("startWizard:"), sender);
}
