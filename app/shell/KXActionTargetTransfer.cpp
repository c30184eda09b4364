#include "app/shell/KXActionTargetTransfer.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXActionTargetTransfer, KXAbstractActionTargetSelectedVideoVersions);

KXActionTargetTransfer::KXActionTargetTransfer()
{
    QStringList selectors;
    for (const auto& [name, wizard] : {std::pair{"exportFCP7XML:", "KXFCP7XMLExportWizard"},
                                       {"exportFCPXXML:", "KXFCPXXMLExportWizard"},
                                       {"exportALE:", "KXALEExportWizard"},
                                       {"exportREDCineXLuaScript:", "KXREDCineXExportWizard"},
                                       {"exportIRCP:", "KXIRCPExportWizard"}}) {
        const QString action = QString::fromLatin1(name);
        const QString wizardClass = QString::fromLatin1(wizard);
        selectors.append(action);
        setActionHandler(action, [wizardClass](QObject* sender) {
            startObjectOfClass(wizardClass, QStringLiteral("startWizard:"), sender);
        });
    }
    setSelectors(selectors);
}
