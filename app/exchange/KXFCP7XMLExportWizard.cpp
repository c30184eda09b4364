/*
 * Runs the two-step export: notes the current folder, lets the panel lead through clips and
 * options, and on finish builds the document, writes it and, in open mode, starts the configured
 * program on it. startWizard calls prepareWizard, which makes the panel and the steps and sets the
 * wizard as the panel's delegate; the title, finish and close methods serve that role.
 * mTemporaryFile carries the cleanup state: while it is not empty, the wizard still has to delete
 * that file.
 */
#include "app/exchange/KXFCP7XMLExportWizard.h"

#include "app/exchange/KXExchangeWizardSupport.h"
#include "app/exchange/KXFCP7XMLExportOptionsWizardStep.h"
#include "app/exchange/formats/KXFCP7XMLExporter.h"
#include "app/shell/KXFxPlugBundleInstaller.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "app/wizards/KXVideoResourceSelectionWizardStep.h"
#include "app/wizards/KXWizardOutputs.h"
#include "app/wizards/KXWizardPanelController.h"
#include "datastore/KDManagedObjectContext.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "extensions/strings/KUStringSequenceCompare.h"
#include "logging/KLUsageLogger.h"
#include "logging/KULogger.h"
#include "model/KXFolder.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPError.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ipc/KPTask.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

KP_REGISTER_CLASS(KXFCP7XMLExportWizard, KXWizard);

namespace {
// The value is never read; initialising it runs the lambda at program start, which registers the
// wizard's start function under its class name and action name.
const bool kxFCP7XMLExportWizardStartRegistered = [] {
    KXXandorackActionTarget::registerStartFunction(QStringLiteral("KXFCP7XMLExportWizard"), QStringLiteral("startWizard:"),
                                                   [](KPObject& object, QObject* sender) {
                                                       if (auto* wizard = dynamic_cast<KXFCP7XMLExportWizard*>(&object))
                                                           wizard->startWizard(sender);
                                                   });
    return true;
}();

void kxShowCouldNotStartFinalCutPro()
{
    KXExchangeWizardSupport::showCriticalAlert(QStringLiteral("Could not start Final Cut Pro 7"),
                                               QStringLiteral("Make sure Final Cut Pro 7 is installed on your system"));
}
} // namespace

KXFCP7XMLExportWizard::KXFCP7XMLExportWizard() : KXFCP7XMLExportWizard(nullptr) {}

KXFCP7XMLExportWizard::KXFCP7XMLExportWizard(std::shared_ptr<KXSelectionController> selection)
    : mSelection(std::move(selection))
{
}

// The panel is shared through wizardPanelController() and can outlive the wizard, so it must lose
// its delegate here. The file removal covers a wizard that goes away without wizardWillClose.
KXFCP7XMLExportWizard::~KXFCP7XMLExportWizard()
{
    if (mPanel)
        mPanel->setDelegate(nullptr);
    if (!mTemporaryFile.isEmpty())
        QFile::remove(mTemporaryFile);
}

KXSelectionController& KXFCP7XMLExportWizard::selection() const
{
    return mSelection ? *mSelection : *KXSelectionController::sharedController();
}

void KXFCP7XMLExportWizard::checkInstalledFxPlugs()
{
    KXFxPlugBundleInstaller().runInstaller();
}

void KXFCP7XMLExportWizard::startWizard(QObject* sender)
{
    (void)sender;
    // Runs before the selection is looked at, so it happens even when prepareWizard then returns
    // false.
    checkInstalledFxPlugs();
    if (prepareWizard())
        mPanel->showPanel();
}

bool KXFCP7XMLExportWizard::prepareWizard()
{
    const std::optional<KXExchangeWizardSupport::ExportSelection> source =
        KXExchangeWizardSupport::exportSelection(selection());
    if (!source)
        return false;
    // Kept as members because the subtitle, the save panel and the export need them later. They
    // stay those of the start even if the selection changes before the wizard finishes.
    mParentFolderType = source->folderType;
    mBinName = source->binName;
    mMediaBinObjectID = source->mediaBinObjectID;

    mPanel = KXWizardPanelController::create();
    mResourceStep = KXVideoResourceSelectionWizardStep::create();
    mOptionsStep = KXFCP7XMLExportOptionsWizardStep::create();
    if (!mPanel || !mResourceStep || !mOptionsStep)
        return false;
    // shared_from_this needs the wizard to be held by a shared_ptr already; a wizard on the stack
    // fails here.
    mPanel->setDelegate(std::static_pointer_cast<KXFCP7XMLExportWizard>(shared_from_this()));
    KXExchangeWizardSupport::addResourceStep(*mPanel, mResourceStep, videoVersionFilterPredicate(),
                                             QStringLiteral("suitable for Final Cut Pro XML export"), *source);
    // Holds until the options step runs updateStepButton, as it does on becoming active; the
    // import mode then decides the title.
    mOptionsStep->setFinishButtonTitle(QStringLiteral("Save FCP 7 XML…"));
    mPanel->addStepController(mOptionsStep);
    return true;
}

bool KXFCP7XMLExportWizard::respondsToWizardOperation(KXWizardDelegateOperation operation) const
{
    return operation == KXWizardDelegateOperation::ShouldFinish || operation == KXWizardDelegateOperation::WillClose ||
           KXWizard::respondsToWizardOperation(operation);
}

QString KXFCP7XMLExportWizard::wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step)
{
    (void)wizard;
    // The null test matters: before prepareWizard the step pointers are null, and a null step
    // would match them.
    if (step && step == mResourceStep.get())
        return QStringLiteral("Choose Clips and Media Files for FCP 7 XML Export");
    if (step && step == mOptionsStep.get())
        return QStringLiteral("Choose FCP 7 XML Export Options");
    return QString();
}

QString KXFCP7XMLExportWizard::wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step)
{
    (void)wizard;
    if (!step || step != mResourceStep.get())
        return QString();
    return KXExchangeWizardSupport::resourceStepSubtitle(*mResourceStep, mParentFolderType, mBinName);
}

void KXFCP7XMLExportWizard::wizardWillClose(KXWizardViewController& wizard)
{
    (void)wizard;
    // The name is empty once a program was started on the file. After a failed start it is still
    // set and the file goes here; clearing it keeps the destructor from deleting a second time.
    if (!mTemporaryFile.isEmpty())
        QFile::remove(mTemporaryFile);
    mTemporaryFile.clear();
}

// Returns true only when the file is written and, in open mode, the program has been started. The
// document is built before a path is asked for, so an export that fails does not bring up the save
// panel.
bool KXFCP7XMLExportWizard::wizardShouldFinish(KXWizardViewController& wizard)
{
    (void)wizard;
    if (!mResourceStep || !mOptionsStep)
        return false;
    const QVariantMap options = mOptionsStep->output();
    const QVariantMap output = mResourceStep->output();
    KXFCP7XMLExporter exporter;
    exporter.setManagedObjectContext(selection().mainContext());
    const std::optional<QString> document = exporter.fcpXmlForVideoVersionIDs(
        KXExchangeWizardSupport::permanentIDs(
            kxObjectsOfOutput<KPManagedObject>(output, KXVideoResourceSelectionWizardStep::videoVersionsKey)),
        KXExchangeWizardSupport::permanentIDs(
            kxObjectsOfOutput<KPManagedObject>(output, KXVideoResourceSelectionWizardStep::videoResourcesKey)),
        mMediaBinObjectID, options);
    // Nothing to write is a failure the operator sees, not a silent success.
    if (!document) {
        KXExchangeWizardSupport::showCouldNotExport(exporter.lastErrorMessage());
        return false;
    }

    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // A missing or non-numeric value converts to 0 and so means open mode.
    const bool saves = options.value(QStringLiteral("importMode")).toLongLong() == 1;
    QString target;
    if (saves) {
        const std::optional<QString> path = KXExchangeWizardSupport::askForSavePath(
            QStringLiteral("Save FCP 7 XML File"), QStringLiteral("xml"), QStringLiteral("exportFCP7XMLPath"), mBinName,
            mPanel ? mPanel->panel() : nullptr);
        if (!path)
            return false;
        target = *path;
    } else {
        // A fresh name every time, in the user's private temporary folder.
        if (!mTemporaryFile.isEmpty())
            QFile::remove(mTemporaryFile);
        target =
            QDir(KPFolders::temporaryDirectory()).absoluteFilePath(KUStringSequenceCompare::UUID() + QStringLiteral(".xml"));
        // Noted before the write, so a file left by a failed write or a failed start is removed on
        // the next try in open mode, on close or in the destructor.
        mTemporaryFile = target;
    }
    QString error;
    if (!KXExchangeWizardSupport::writeAtomically(target, *document, &error)) {
        KXExchangeWizardSupport::showCriticalAlert(QStringLiteral("Could not save FCP 7 XML file"), error);
        return false;
    }
    if (saves) {
        KLUsageLogger::sharedUsageLogger().logUsageForKey(QStringLiteral("transfer.fcp7.saveFile"));
        return true;
    }
    const QStringList command = defaults.stringArrayForKey(QStringLiteral("fcp7XMLOpenCommand"));
    if (command.isEmpty() || command.first().isEmpty()) {
        kxShowCouldNotStartFinalCutPro();
        return false;
    }
    KPError startError;
    // The first entry is the program and the rest are its arguments: {"prog", "-a"} runs prog with
    // -a and the file path. The alert stays general, while the log gets the program and the error
    // text.
    if (!KPTask::spawnDetached(command.first(), command.mid(1) + QStringList{target}, &startError)) {
        KU_LOG_FUNCTION(0, "error", QStringLiteral("xandorack"),
                        QStringLiteral("Could not start %1: %2").arg(command.first(), startError.localizedDescription()));
        kxShowCouldNotStartFinalCutPro();
        return false;
    }
    // The program reads the file after the wizard has closed: it stays.
    mTemporaryFile.clear();
    KLUsageLogger::sharedUsageLogger().logUsageForKey(QStringLiteral("transfer.fcp7.openDirectly"));
    return true;
}
