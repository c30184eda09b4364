/*
 * Carries a selection of video versions through a two-step wizard to an FCP X XML file on disk.
 * prepareWizard takes the folder's name, type and ID once and builds the panel and steps;
 * wizardShouldFinish later reads both steps' outputs, so it depends on a successful prepareWizard.
 * In save mode the file goes where the user chose, in open mode to a temporary path passed to
 * openFCPXXMLFileURL. mTemporaryFile decides who deletes that file: while it holds a path, the
 * next finish in open mode, the close and the destructor remove it, and clearing it leaves the
 * file to the started program.
 */
#include "app/exchange/KXFCPXXMLExportWizard.h"

#include "app/exchange/KXExchangeWizardSupport.h"
#include "app/exchange/KXFCPXXMLExportOptionsWizardStep.h"
#include "app/exchange/formats/KXFCPXXMLExporter.h"
#include "app/shell/KXFxPlugBundleInstaller.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "app/wizards/KXVideoResourceSelectionWizardStep.h"
#include "app/wizards/KXWizardOutputs.h"
#include "app/wizards/KXWizardPanelController.h"
#include "datastore/KDManagedObjectContext.h"
#include "extensions/files/KUApplicationExtensions.h"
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
#include <QTimer>

KP_REGISTER_CLASS(KXFCPXXMLExportWizard, KXWizard);

namespace {
// The constant exists only so that its initializer runs at load time and registers the start
// function before anything asks for it by class name. The dynamic_cast makes the function do
// nothing for an object of another class.
const bool kxFCPXXMLExportWizardStartRegistered = [] {
    KXXandorackActionTarget::registerStartFunction(QStringLiteral("KXFCPXXMLExportWizard"), QStringLiteral("startWizard:"),
                                                   [](KPObject& object, QObject* sender) {
                                                       if (auto* wizard = dynamic_cast<KXFCPXXMLExportWizard*>(&object))
                                                           wizard->startWizard(sender);
                                                   });
    return true;
}();

// Keeps order and length: the n-th ID belongs to the n-th object. The exporter receives IDs
// together with a context instead of the objects themselves.
QList<KPManagedObjectID> kxFCPXPermanentIDs(const QList<KPManagedObjectRef>& objects)
{
    QList<KPManagedObjectID> ids;
    for (const KPManagedObjectRef& object : objects)
        ids.append(KUManagedObjectCopying::permanentObjectID(object));
    return ids;
}

void kxShowCouldNotOpen()
{
    KXExchangeWizardSupport::showCriticalAlert(QStringLiteral("Could not open file with Final Cut Pro X"),
                                               QStringLiteral("Make sure Final Cut Pro X is installed on your system"));
}

// The list is searched for whole identifiers, so the trial edition, whose identifier merely starts
// the same way, needs its own test.
bool kxFinalCutProXRuns()
{
    const QStringList running = KUApplicationExtensions::runningApplicationBundleIdentifiers();
    return running.contains(QStringLiteral("com.apple.FinalCut")) ||
           running.contains(QStringLiteral("com.apple.FinalCutTrial"));
}
} // namespace

KXFCPXXMLExportWizard::KXFCPXXMLExportWizard() : KXFCPXXMLExportWizard(nullptr) {}

KXFCPXXMLExportWizard::KXFCPXXMLExportWizard(std::shared_ptr<KXSelectionController> selection)
    : mSelection(std::move(selection))
{
}

// Covers a wizard that goes away without wizardWillClose. The delegate is reset first so that the
// panel, which others may still hold through wizardPanelController, no longer refers to this
// object.
KXFCPXXMLExportWizard::~KXFCPXXMLExportWizard()
{
    if (mPanel)
        mPanel->setDelegate(nullptr);
    if (!mTemporaryFile.isEmpty())
        QFile::remove(mTemporaryFile);
}

// The fallback is looked up at each call and not stored, so mSelection stays null for a wizard
// made by the default constructor.
KXSelectionController& KXFCPXXMLExportWizard::selection() const
{
    return mSelection ? *mSelection : *KXSelectionController::sharedController();
}

void KXFCPXXMLExportWizard::checkInstalledFxPlugs()
{
    KXFxPlugBundleInstaller().runInstaller();
}

// The plug-ins are checked before the wizard is built, so this happens even when prepareWizard
// then fails and no panel appears.
void KXFCPXXMLExportWizard::startWizard(QObject* sender)
{
    (void)sender;
    checkInstalledFxPlugs();
    if (prepareWizard())
        mPanel->showPanel();
}

// Needs a wizard owned by a shared_ptr, because shared_from_this throws otherwise. After a false
// return some members may already be set, so mPanel alone does not prove that the wizard is ready.
bool KXFCPXXMLExportWizard::prepareWizard()
{
    KXSelectionController& selection = this->selection();
    KDManagedObjectContext* context = selection.mainContext();
    if (!context)
        return false;
    const KXFolderRef folder = selection.currentFolderOrMediaBinForContext(context);
    QList<KXVersionRef> versions;
    // A selection without a list counts as an empty one. The loop also converts the references to
    // the base type that the resource step takes.
    for (const KXVideoVersionRef& version : selection.videoVersions().value_or(QList<KXVideoVersionRef>()))
        versions.append(version);
    QList<KXVersionRef> selected;
    for (const KXVideoVersionRef& version : selection.selectedVideoVersions().value_or(QList<KXVideoVersionRef>()))
        selected.append(version);
    // Name, type and ID are taken now, so the subtitle, the suggested file name and the exported
    // bin keep describing this folder even if the user selects another one while the wizard is
    // open.
    mParentFolderType = folder ? folder->folderType().value_or(0) : 0;
    mBinName = folder ? folder->name() : QString();
    mMediaBinObjectID = folder ? KUManagedObjectCopying::permanentObjectID(folder) : KPManagedObjectID();

    mPanel = KXWizardPanelController::create();
    mResourceStep = KXVideoResourceSelectionWizardStep::create();
    mOptionsStep = KXFCPXXMLExportOptionsWizardStep::create();
    if (!mPanel || !mResourceStep || !mOptionsStep)
        return false;
    mPanel->setDelegate(std::static_pointer_cast<KXFCPXXMLExportWizard>(shared_from_this()));
    mResourceStep->setFilterPredicate(videoVersionFilterPredicate());
    mResourceStep->setStatusMessageSuffix(QStringLiteral("suitable for Final Cut Pro X XML export"));
    mResourceStep->setCanSelectOfflineResources(true);
    mResourceStep->setVideoVersions(versions);
    mPanel->addStepController(mResourceStep);
    // With nothing selected every version is passed for ticking. For a folder of 12 versions with
    // 3 selected, 12 are given to the step and 3 to this call; with none selected, all 12 go to
    // both.
    mResourceStep->enableVideoVersions(selected.isEmpty() ? versions : selected);
    mOptionsStep->setFinishButtonTitle(QStringLiteral("Save FCP X XML…"));
    mPanel->addStepController(mOptionsStep);
    return true;
}

bool KXFCPXXMLExportWizard::respondsToWizardOperation(KXWizardDelegateOperation operation) const
{
    return operation == KXWizardDelegateOperation::ShouldFinish || operation == KXWizardDelegateOperation::WillClose ||
           KXWizard::respondsToWizardOperation(operation);
}

// The null test comes first because a null step would otherwise equal a step member that is not
// set yet. An unknown step gets an empty title.
QString KXFCPXXMLExportWizard::wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step)
{
    (void)wizard;
    if (step && step == mResourceStep.get())
        return QStringLiteral("Choose Clips and Media Files for FCP X XML Export");
    if (step && step == mOptionsStep.get())
        return QStringLiteral("Choose FCP X XML Export Options");
    return QString();
}

QString KXFCPXXMLExportWizard::wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step)
{
    (void)wizard;
    if (!step || step != mResourceStep.get())
        return QString();
    // Counts the chosen media files, not the versions, and reads the step's output afresh so that
    // the number follows the current ticks.
    const qsizetype count =
        mResourceStep->output().value(KXVideoResourceSelectionWizardStep::videoResourcesKey).toList().size();
    return KXExchangeWizardSupport::clipsSelectedSubtitle(count, mParentFolderType, mBinName);
}

// After a successful finish in open mode the path is already empty, so the file survives the
// close. Clearing it here keeps the destructor from trying a second removal.
void KXFCPXXMLExportWizard::wizardWillClose(KXWizardViewController& wizard)
{
    (void)wizard;
    if (!mTemporaryFile.isEmpty())
        QFile::remove(mTemporaryFile);
    mTemporaryFile.clear();
}

// False refuses the finish, and each failing path returns it after telling the user, except a
// cancelled save panel and missing steps. The order is target, document, file, and each stage runs
// only if the one before it succeeded.
bool KXFCPXXMLExportWizard::wizardShouldFinish(KXWizardViewController& wizard)
{
    (void)wizard;
    if (!mResourceStep || !mOptionsStep)
        return false;
    const QVariantMap options = mOptionsStep->output();
    const QVariantMap output = mResourceStep->output();
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();

    // The target first: nothing is written, templates included, before it is known.
    const bool saves = options.value(QStringLiteral("importMode")).toLongLong() == 1;
    // The first entry is the program and the rest are its arguments, so a list whose first entry
    // is empty counts as no command.
    const QStringList command = defaults.stringArrayForKey(QStringLiteral("fcpxXMLOpenCommand"));
    const bool hasCommand = !command.isEmpty() && !command.first().isEmpty();
    QString target;
    if (saves) {
        KPSavePanelOptions panel;
        panel.title = QStringLiteral("Save FCP X XML File");
        panel.allowedFileTypes = {QStringLiteral("fcpxml")};
        panel.directory = defaults.stringForKey(QStringLiteral("exportFCPXXMLPath"));
        panel.nameFieldStringValue = mBinName + QStringLiteral(".fcpxml");
        const KPPanelResult result = KPPresenter::shared().runModalSavePanel(panel, mPanel ? mPanel->panel() : nullptr);
        if (result.response != KPModalResponseOK || result.paths.isEmpty())
            return false;
        target = result.paths.first();
        // Any other ending is kept and extended: "cut.xml" becomes "cut.xml.fcpxml", while
        // "cut.FCPXML" stays as it is.
        if (QFileInfo(target).suffix().compare(QLatin1String("fcpxml"), Qt::CaseInsensitive) != 0)
            target += QStringLiteral(".fcpxml");
        // Stored before the document is built, so the next save panel starts in this folder even
        // if the export fails.
        defaults.setString(QFileInfo(target).absolutePath(), QStringLiteral("exportFCPXXMLPath"));
    } else {
        if (!hasCommand && !kxFinalCutProXRuns()) {
            KXExchangeWizardSupport::showCriticalAlert(
                QStringLiteral("Final Cut is not running"),
                QStringLiteral("Final Cut has to be running to open the FCP XML directly."));
            return false;
        }
        // A fresh name every time, in the user's private temporary folder.
        if (!mTemporaryFile.isEmpty())
            QFile::remove(mTemporaryFile);
        target =
            QDir(KPFolders::temporaryDirectory()).absoluteFilePath(KUStringSequenceCompare::UUID() + QStringLiteral(".fcpxml"));
        // Recorded before anything is written, so whichever later step fails, the path is still
        // known for removal.
        mTemporaryFile = target;
    }

    const bool newStyle = defaults.boolForKey(QStringLiteral("fcpxXMLUseNewStyleFilterReferencing"));
    // The legacy writer derives from the new one, so one pointer type holds either and the calls
    // below are the same for both layouts.
    std::unique_ptr<KXFCPXXMLExporter> exporter =
        newStyle ? std::make_unique<KXFCPXXMLExporter>() : std::make_unique<KXFCPXXMLExporterLegacy>();
    exporter->setManagedObjectContext(selection().mainContext());
    exporter->setAlertHandler(
        [](const QString& title, const QString& text) { KPPresenter::shared().runModalAlert(writerAlert(title, text)); });
    // The versions and their media files travel as two separate lists, each in the order of the
    // step's output. The options map is the one that decided the target above.
    const std::optional<QString> document = exporter->fcpXmlForVideoVersionIDs(
        kxFCPXPermanentIDs(kxObjectsOfOutput<KPManagedObject>(output, KXVideoResourceSelectionWizardStep::videoVersionsKey)),
        kxFCPXPermanentIDs(kxObjectsOfOutput<KPManagedObject>(output, KXVideoResourceSelectionWizardStep::videoResourcesKey)),
        mMediaBinObjectID, options);
    // Nothing to write is a failure the operator sees, not a silent success.
    if (!document) {
        KXExchangeWizardSupport::showCouldNotExport(exporter->lastErrorMessage());
        return false;
    }
    QString error;
    // On failure in open mode mTemporaryFile keeps its path, so a retry or the close cleans up.
    if (!KXExchangeWizardSupport::writeAtomically(target, *document, &error)) {
        KXExchangeWizardSupport::showCriticalAlert(QStringLiteral("Could not save FCP X XML file"), error);
        return false;
    }
    if (saves) {
        KLUsageLogger::sharedUsageLogger().logUsageForKey(QStringLiteral("transfer.fcpx.saveFile"));
        return true;
    }
    // The program reads the file after the wizard has closed: it stays.
    mTemporaryFile.clear();
    // The captured shared_ptr keeps the wizard alive until the timer fires, even if the panel has
    // let go of it by then. The path is captured too, since the member has just been cleared.
    QTimer::singleShot(1000, [this_ = std::static_pointer_cast<KXFCPXXMLExportWizard>(shared_from_this()), target] {
        this_->openFCPXXMLFileURL(target);
    });
    KLUsageLogger::sharedUsageLogger().logUsageForKey(QStringLiteral("transfer.fcpx.openDirectly"));
    return true;
}

KPAlert KXFCPXXMLExportWizard::writerAlert(const QString& title, const QString& text)
{
    KPAlert alert;
    alert.messageText = title;
    alert.informativeText = text;
    alert.buttons = {QStringLiteral("OK")};
    return alert;
}

void KXFCPXXMLExportWizard::openFCPXXMLFileURL(const QString& path)
{
    // The command is read again here, so a change made during the delay takes effect, and it may
    // be empty although the finish accepted it.
    const QStringList command =
        KPUserDefaults::standardUserDefaults().stringArrayForKey(QStringLiteral("fcpxXMLOpenCommand"));
    if (command.isEmpty() || command.first().isEmpty()) {
        // No program to hand it to here; a running Final Cut Pro X is not reachable on this system.
        kxShowCouldNotOpen();
        return;
    }
    KPError startError;
    // The document's path goes last: the command {"prog", "-x"} with "/tmp/a.fcpxml" starts prog
    // with the arguments "-x" and "/tmp/a.fcpxml". Success means only that the program started,
    // not that it could read the file.
    if (!KPTask::spawnDetached(command.first(), command.mid(1) + QStringList{path}, &startError)) {
        KU_LOG_FUNCTION(0, "error", QStringLiteral("xandorack"),
                        QStringLiteral("Could not start %1: %2").arg(command.first(), startError.localizedDescription()));
        kxShowCouldNotOpen();
    }
}
