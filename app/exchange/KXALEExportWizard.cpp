/*
 * Runs the ALE export as the delegate of a wizard panel. Preparing reads the current selection,
 * keeps its folder type, bin name and media bin identifier, and builds the panel with two steps.
 * Finishing turns the first step's output into object identifiers, passes them to the exporter
 * with the second step's options, then asks for a path and writes the text. The bin is therefore
 * fixed at preparation, while the options are read at the finish. Usage is counted only after the
 * write has succeeded.
 */
#include "app/exchange/KXALEExportWizard.h"

#include "app/exchange/KXALEExportOptionsWizardStep.h"
#include "app/exchange/KXExchangeWizardSupport.h"
#include "app/exchange/formats/KXALEExporter.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "app/wizards/KXVideoResourceSelectionWizardStep.h"
#include "app/wizards/KXWizardOutputs.h"
#include "app/wizards/KXWizardPanelController.h"
#include "datastore/KDManagedObjectContext.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "logging/KLUsageLogger.h"
#include "model/KXFolder.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

#include <QFileInfo>

KP_REGISTER_CLASS(KXALEExportWizard, KXWizard);

namespace {
// The constant exists for its initialiser, which registers the start function before the program's
// main code runs. An object of another class is ignored by the cast.
const bool kxALEExportWizardStartRegistered = [] {
    KXXandorackActionTarget::registerStartFunction(QStringLiteral("KXALEExportWizard"), QStringLiteral("startWizard:"),
                                                   [](KPObject& object, QObject* sender) {
                                                       if (auto* wizard = dynamic_cast<KXALEExportWizard*>(&object))
                                                           wizard->startWizard(sender);
                                                   });
    return true;
}();

} // namespace

KXALEExportWizard::KXALEExportWizard() : KXALEExportWizard(nullptr) {}

KXALEExportWizard::KXALEExportWizard(std::shared_ptr<KXSelectionController> selection) : mSelection(std::move(selection)) {}

KXALEExportWizard::~KXALEExportWizard()
{
    // The panel is shared through wizardPanelController and may outlive the wizard, so it must not
    // go on with this delegate.
    if (mPanel)
        mPanel->setDelegate(nullptr);
}

KXSelectionController& KXALEExportWizard::selection() const
{
    // The shared controller is looked up on each call and not stored, so mSelection stays null for
    // a wizard made without one.
    return mSelection ? *mSelection : *KXSelectionController::sharedController();
}

void KXALEExportWizard::startWizard(QObject* sender)
{
    (void)sender;
    // A true result guarantees that mPanel is set, which is why it is used here without a check.
    if (prepareWizard())
        mPanel->showPanel();
}

bool KXALEExportWizard::prepareWizard()
{
    const std::optional<KXExchangeWizardSupport::ExportSelection> source =
        KXExchangeWizardSupport::exportSelection(selection());
    // Leaves before any member is changed when there is nothing to export from.
    if (!source)
        return false;
    mParentFolderType = source->folderType;
    mBinName = source->binName;
    mMediaBinObjectID = source->mediaBinObjectID;

    mPanel = KXWizardPanelController::create();
    mResourceStep = KXVideoResourceSelectionWizardStep::create();
    mOptionsStep = KXALEExportOptionsWizardStep::create();
    // All three must exist before they are wired together; the options step, for one, is null when
    // its layout cannot be loaded.
    if (!mPanel || !mResourceStep || !mOptionsStep)
        return false;
    // shared_from_this needs a wizard that is already owned by a shared_ptr, so prepareWizard
    // cannot be used on one that lives on the stack.
    mPanel->setDelegate(std::static_pointer_cast<KXALEExportWizard>(shared_from_this()));
    KXExchangeWizardSupport::addResourceStep(*mPanel, mResourceStep, nullptr, QStringLiteral("suitable for ALE export"),
                                             *source);
    mOptionsStep->setFinishButtonTitle(QStringLiteral("Save ALE…"));
    mPanel->addStepController(mOptionsStep);
    return true;
}

bool KXALEExportWizard::respondsToWizardOperation(KXWizardDelegateOperation operation) const
{
    return operation == KXWizardDelegateOperation::ShouldFinish || KXWizard::respondsToWizardOperation(operation);
}

QString KXALEExportWizard::wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step)
{
    (void)wizard;
    // The null test matters before the steps are built: a null step would otherwise equal the
    // still empty mResourceStep and get its title.
    if (step && step == mResourceStep.get())
        return QStringLiteral("Choose Clips and Media Files for ALE Export");
    if (step && step == mOptionsStep.get())
        return QStringLiteral("Choose ALE Export Options");
    return QString();
}

QString KXALEExportWizard::wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step)
{
    (void)wizard;
    if (!step || step != mResourceStep.get())
        return QString();
    return KXExchangeWizardSupport::resourceStepSubtitle(*mResourceStep, mParentFolderType, mBinName);
}

bool KXALEExportWizard::wizardShouldFinish(KXWizardViewController& wizard)
{
    (void)wizard;
    if (!mResourceStep || !mOptionsStep)
        return false;
    const QVariantMap output = mResourceStep->output();
    const QList<KPManagedObjectID> versionIDs = KXExchangeWizardSupport::permanentIDs(
        kxObjectsOfOutput<KPManagedObject>(output, KXVideoResourceSelectionWizardStep::videoVersionsKey));
    const QList<KPManagedObjectID> resourceIDs = KXExchangeWizardSupport::permanentIDs(
        kxObjectsOfOutput<KPManagedObject>(output, KXVideoResourceSelectionWizardStep::videoResourcesKey));

    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // Stays empty when the exporter throws as well as when it returns no text. Both cases end in
    // the same alert below, with the reason taken from the exception or from lastErrorMessage.
    std::optional<QString> text;
    QString reason;
    try {
        KXALEExporter exporter;
        exporter.setManagedObjectContext(selection().mainContext());
        // These five keys repeat the options step's groupKeys by hand. A key changed there must
        // change here too, or its check box no longer affects the export.
        exporter.includeMasterInfo = defaults.boolForKey(QStringLiteral("ALEExportMasterInfo"));
        exporter.includeExposureInfo = defaults.boolForKey(QStringLiteral("ALEExportExposureInfo"));
        exporter.includeFormatInfo = defaults.boolForKey(QStringLiteral("ALEExportFormatInfo"));
        exporter.includeUserInfo = defaults.boolForKey(QStringLiteral("ALEExportUserInfo"));
        exporter.includeFileInfo = defaults.boolForKey(QStringLiteral("ALEExportFileInfo"));
        exporter.setVideoFormat(mOptionsStep->videoFormat());
        exporter.setSceneShotTakeFormat(mOptionsStep->sceneShotTakeFormat());
        exporter.setMatchingMode(mOptionsStep->matchingMode());
        exporter.setClipNameFormat(mOptionsStep->clipNameFormat());
        text = exporter.aleForVideoVersionIDs(versionIDs, resourceIDs, mMediaBinObjectID);
        reason = exporter.lastErrorMessage();
    } catch (const KPException& exception) {
        reason = exception.reason();
    }
    // Nothing to write is a failure the operator sees, not a silent success.
    if (!text) {
        KXExchangeWizardSupport::showCouldNotExport(reason);
        return false;
    }

    // The path is asked for only once the text exists, so the operator never picks a file for an
    // export that has nothing to write.
    const std::optional<QString> path =
        KXExchangeWizardSupport::askForSavePath(QStringLiteral("Save ALE File"), QStringLiteral("ale"),
                                                QStringLiteral("exportALEPath"), mBinName, mPanel ? mPanel->panel() : nullptr);
    // Having no path returns false without an alert, unlike the failures before and after it.
    if (!path)
        return false;
    QString error;
    if (!KXExchangeWizardSupport::writeAtomically(*path, *text, &error)) {
        KXExchangeWizardSupport::showCriticalAlert(QStringLiteral("Could not save ALE file"), error);
        return false;
    }
    KLUsageLogger::sharedUsageLogger().logUsageForKey(QStringLiteral("transfer.ale"));
    return true;
}
