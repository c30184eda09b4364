#include "app/shell/KXActionTargetTranscode.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXActionTargetTranscode, KXAbstractActionTargetSelectedVideoVersions);

KXActionTargetTranscode::KXActionTargetTranscode()
{
    setSelectors({QStringLiteral("transcodeSelectedVersions:")});
    setActionHandler(QStringLiteral("transcodeSelectedVersions:"), [](QObject* sender) {
        startObjectOfClass(QStringLiteral("KXRenderJobCreationWizard"), QStringLiteral("startWizard:"), sender);
    });
}
