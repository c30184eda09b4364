#include "app/shell/KXActionTargetWizards.h"

#include "app/browser/KXMainActionServices.h"
#include "app/exchange/KXImportEDLController.h"
#include "app/wizards/KXArchiveWizard.h"
#include "app/wizards/KXBackupWizard.h"
#include "app/wizards/KXOffloadMediaWizard.h"
#include "app/wizards/KXRestoreWizard.h"
#include "logging/KLUsageLogger.h"
#include "model/KXFolder.h"
#include "platform/core/KPClassRegistry.h"
#include "shared/library/KXSelectionController.h"

KP_REGISTER_CLASS(KXActionTargetWizards, KXXandorackActionTarget);

namespace {
struct KXWizardCommand
{
    const char* action;
    const char* usageKey; // none: not counted
    bool hidesPlayer;
    bool gated;
    const char* wizardClass;
    const char* startAction;
};

const KXWizardCommand kxWizardCommands[] = {
    {"backup:", "copy.open", true, true, "KXBackupWizard", "startCopyBinWizard:"},
    {"relink:", "relink.open", true, true, "KXRelinkWizard", "startWizard:"},
    {"importEDL:", nullptr, false, false, "KXEDLImportWizard", "startWizard:"},
    {"archive:", nullptr, false, false, "KXArchiveWizard", "startArchiveBinWizard:"},
    {"restore:", nullptr, false, false, "KXRestoreWizard", "startRestoreBinWizard:"},
    {"appendTimecode:", nullptr, false, false, "KXTimecodeTrackWizard", "startWizard:"},
    {"createRenderJob:", nullptr, false, false, "KXRenderJobCreationWizard", "startWizard:"},
    {"importQTakeXML:", nullptr, false, true, "KXQTakeXMLImportWizard", "startWizard:"},
    {"importMovieSlateXML:", nullptr, false, true, "KXMovieSlateXMLImportWizard", "startWizard:"},
};

// The wizards whose start messages are plain methods, not responder actions.
const bool kxWizardStartFunctionsRegistered = [] {
    KXXandorackActionTarget::registerStartFunction(
        QStringLiteral("KXArchiveWizard"), QStringLiteral("startArchiveBinWizard:"), [](KPObject& object, QObject* sender) {
            if (auto* wizard = dynamic_cast<KXArchiveWizard*>(&object))
                wizard->startArchiveBinWizard(sender);
        });
    KXXandorackActionTarget::registerStartFunction(
        QStringLiteral("KXRestoreWizard"), QStringLiteral("startRestoreBinWizard:"), [](KPObject& object, QObject* sender) {
            if (auto* wizard = dynamic_cast<KXRestoreWizard*>(&object))
                wizard->startRestoreBinWizard(sender);
        });
    KXXandorackActionTarget::registerStartFunction(QStringLiteral("KXBackupWizard"), QStringLiteral("startCopyBinWizard:"),
                                                   [](KPObject& object, QObject* sender) {
                                                       if (auto* wizard = dynamic_cast<KXBackupWizard*>(&object))
                                                           wizard->startCopyBinWizard(sender);
                                                   });
    KXXandorackActionTarget::registerStartFunction(QStringLiteral("KXOffloadMediaWizard"), QStringLiteral("startWizard:"),
                                                   [](KPObject& object, QObject* sender) {
                                                       if (auto* wizard = dynamic_cast<KXOffloadMediaWizard*>(&object))
                                                           wizard->startWizard(sender);
                                                   });
    return true;
}();
} // namespace

KXActionTargetWizards::KXActionTargetWizards()
{
    QStringList selectors;
    for (const KXWizardCommand& command : kxWizardCommands) {
        const QString action = QString::fromLatin1(command.action);
        if (command.gated)
            selectors.append(action);
        setActionHandler(action, [command](QObject* sender) {
            if (command.usageKey)
                KLUsageLogger::sharedUsageLogger().logUsageForKey(QString::fromLatin1(command.usageKey));
            if (command.hidesPlayer)
                hideCentreBrowserPlayer();
            startObjectOfClass(QString::fromLatin1(command.wizardClass), QString::fromLatin1(command.startAction), sender);
        });
    }
    selectors.append(QStringLiteral("importEDLWithHandles:"));
    setActionHandler(QStringLiteral("importEDLWithHandles:"), [this](QObject* sender) {
        if (!mImportEDLController)
            mImportEDLController = KXNIBController::create<KXImportEDLController>();
        if (mImportEDLController)
            mImportEDLController->importEDL(sender);
    });
    setSelectors(selectors);
    mFolderObservation =
        kpObserve(KXMainActionServices::selectionController().get(), KXSelectionControllerCurrentFolder,
                  KPKeyValueObservingOptionInitial, [this](const QString&, KPObject* object, const KPKeyValueChange&) {
                      auto* selection = dynamic_cast<KXSelectionController*>(object);
                      const KXFolderRef folder = selection ? selection->currentFolder() : nullptr;
                      setValid(folder && isWizardFolderType(folder->folderType().value_or(0)));
                  });
}

KXActionTargetWizards::~KXActionTargetWizards()
{
    mFolderObservation.reset();
    mImportEDLController.reset();
}

bool KXActionTargetWizards::isWizardFolderType(qint64 folderType)
{
    switch (folderType) {
    case KXFolderTypeProject:
    case KXFolderTypeSimpleFolder:
    case KXFolderTypeMediaBin:
    case KXFolderTypeCameraRoll:
    case KXFolderTypeCameraRollRoot:
    case KXFolderTypeSmartFolder:
        return true;
    default:
        return false;
    }
}
