/*
 * Takes the export from the chosen clips to a saved project file. prepareWizard builds the panel
 * and its two steps; on finishing, modalOperations writes the look files and may hand back one LUT
 * operation, and completeExport then installs the LUTs, builds the XML, asks for a path and
 * writes. completeExport is reached from the panel's finish or from the operation's completion,
 * and mExportDone lets one of them through. mDestinations and mLUTPaths are parallel lists, filled
 * in modalOperations and read in installLookLUTs.
 */
#include "app/exchange/KXIRCPExportWizard.h"

#include "app/exchange/KXExchangeWizardSupport.h"
#include "app/exchange/KXIRCPExportOptionsWizardStep.h"
#include "app/exchange/formats/KXIRCPExporter.h"
#include "app/exchange/formats/KXLookLUTCreating.h"
#include "app/exchange/formats/KXLookLUTInstaller.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "app/wizards/KXVideoResourceSelectionWizardStep.h"
#include "app/wizards/KXWizardOutputs.h"
#include "app/wizards/KXWizardPanelController.h"
#include "grading/model/XBThreeWayGradeProxy.h"
#include "inputdevice/KIDAlexaLookXMLSidecarFileWriter.h"
#include "inputdevice/KIDGradeSynchronizer.h"
#include "jobs/registration/KXRegisterResourceOwnerOperation.h"
#include "logging/KLUsageLogger.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPUserDefaults.h"
#include "shared/library/KXSelectionController.h"

#include <QDir>
#include <QFile>
#include <thread>

KP_REGISTER_CLASS(KXIRCPExportWizard, KXWizard);

namespace {
// The initializer is run for its side effect: it registers the start function while the program's
// statics are set up, so no start-up code has to call it.
const bool kxIRCPExportWizardStartRegistered = [] {
    KXXandorackActionTarget::registerStartFunction(QStringLiteral("KXIRCPExportWizard"), QStringLiteral("startWizard:"),
                                                   [](KPObject& object, QObject* sender) {
                                                       if (auto* wizard = dynamic_cast<KXIRCPExportWizard*>(&object))
                                                           wizard->startWizard(sender);
                                                   });
    return true;
}();
} // namespace

// lookPaths and destinations are paired by index: the look at i is written to the archive path at
// i.
KXLookLUTCreationOperation::KXLookLUTCreationOperation(std::shared_ptr<KXLookLUTCreating> creator, QStringList lookPaths,
                                                       QStringList destinations)
    : mCreator(std::move(creator)), mLookPaths(std::move(lookPaths)), mDestinations(std::move(destinations))
{
    setName(QStringLiteral("Creating look LUTs"));
}

// Returns only after the worker has ended, so the captured this stays valid for the whole thread.
// The completion is handed to the main thread after that, also when the operation was cancelled.
void KXLookLUTCreationOperation::main()
{
    // The creator may talk to a service for a long while: on a thread of its own, never on the
    // main thread.
    std::thread worker([this] {
        // The shorter list sets the count, so neither at(i) can run past its end. A cancel is
        // noticed between looks; the one being made is finished first.
        const qsizetype count = std::min(mLookPaths.size(), mDestinations.size());
        for (qsizetype i = 0; i < count && !isCancelled(); ++i) {
            // Progress counts the looks already done: for the third of five, i is 2, the text says
            // "(3 of 5)" and the value is 0.4.
            KPNotificationCenter::defaultCenter().post(
                KXModalOperationStepFinished, static_cast<const void*>(this),
                {{KXModalOperationMessageKey, QStringLiteral("Creating look LUTs… (%1 of %2)").arg(i + 1).arg(count)},
                 {KXModalOperationProgressKey, double(i) / double(count)}});
            bool ok = false;
            QString thrown;
            // An exception that leaves a std::thread's function ends the program, so one thrown by
            // the creator is turned into a failed look with its text as the status.
            try {
                ok = mCreator->writeLUTsForLooks({mLookPaths.at(i)}, QStringLiteral("iridas"), {mDestinations.at(i)});
            } catch (const std::exception& exception) {
                thrown = QString::fromLocal8Bit(exception.what());
            }
            if (!ok) {
                // The text of an exception wins over the creator's own status. The loop goes on
                // after a failure, and a later failure with a text replaces the earlier text.
                const QString status = thrown.isEmpty() ? mCreator->status() : thrown;
                std::lock_guard<std::mutex> lock(mMutex);
                mAllSucceeded = false;
                if (!status.isEmpty())
                    mStatus = status;
            }
        }
        KPNotificationCenter::defaultCenter().post(
            KXModalOperationStepFinished, static_cast<const void*>(this),
            {{KXModalOperationMessageKey, QStringLiteral("Installing look LUTs…")}, {KXModalOperationProgressKey, 1.0}});
    });
    worker.join();
    std::function<void()> completion;
    {
        // The completion holds the wizard and the wizard holds this operation. Taking it out
        // breaks that cycle, without which neither would be freed, and it also means the
        // completion runs at most once.
        std::lock_guard<std::mutex> lock(mMutex);
        completion = std::move(mCompletion);
        mCompletion = nullptr;
    }
    if (completion)
        KPMainThread::perform(std::move(completion));
}

void KXLookLUTCreationOperation::setCompletion(std::function<void()> completion)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mCompletion = std::move(completion);
}

bool KXLookLUTCreationOperation::allSucceeded() const
{
    // The worker writes the flag under the same mutex, so it can be read while looks are still
    // being made.
    std::lock_guard<std::mutex> lock(mMutex);
    return mAllSucceeded;
}

QString KXLookLUTCreationOperation::creatorStatus() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mStatus;
}

KXIRCPExportWizard::KXIRCPExportWizard() : KXIRCPExportWizard(nullptr) {}

KXIRCPExportWizard::KXIRCPExportWizard(std::shared_ptr<KXSelectionController> selection) : mSelection(std::move(selection))
{
}

KXIRCPExportWizard::~KXIRCPExportWizard()
{
    // The panel is shared and may outlive the wizard, so it must not keep it as its delegate.
    if (mPanel)
        mPanel->setDelegate(nullptr);
    // Still set when look files were written but installLookLUTs, which normally removes them,
    // never ran.
    if (!mLookFolder.isEmpty())
        QDir(mLookFolder).removeRecursively();
}

KXSelectionController& KXIRCPExportWizard::selection() const
{
    return mSelection ? *mSelection : *KXSelectionController::sharedController();
}

void KXIRCPExportWizard::startWizard(QObject* sender)
{
    (void)sender;
    if (prepareWizard())
        mPanel->showPanel();
}

// False means there is nothing to show: the selection offers no export source, or the panel or a
// step could not be made. startWizard shows the panel only on true.
bool KXIRCPExportWizard::prepareWizard()
{
    const std::optional<KXExchangeWizardSupport::ExportSelection> source =
        KXExchangeWizardSupport::exportSelection(selection());
    if (!source)
        return false;
    mFolderType = source->folderType;
    mBinName = source->binName;
    mMediaBinObjectID = source->mediaBinObjectID;

    mPanel = KXWizardPanelController::create();
    mResourceStep = KXVideoResourceSelectionWizardStep::create();
    mOptionsStep = KXIRCPExportOptionsWizardStep::create();
    if (!mPanel || !mResourceStep || !mOptionsStep)
        return false;
    // shared_from_this needs a wizard that is already owned by a shared_ptr, so this cannot be
    // called on a stack object or from the constructor.
    mPanel->setDelegate(std::static_pointer_cast<KXIRCPExportWizard>(shared_from_this()));
    KXExchangeWizardSupport::addResourceStep(*mPanel, mResourceStep, nullptr, QStringLiteral("suitable for IRCP export"),
                                             *source);
    mOptionsStep->setFinishButtonTitle(QStringLiteral("Save IRCP…"));
    mPanel->addStepController(mOptionsStep);
    return true;
}

// Adds the two calls that drive the export to those the base class answers for; without them
// modalOperations and wizardDidFinish would not be announced to the panel.
bool KXIRCPExportWizard::respondsToWizardOperation(KXWizardDelegateOperation operation) const
{
    return operation == KXWizardDelegateOperation::ModalOperations || operation == KXWizardDelegateOperation::DidFinish ||
           KXWizard::respondsToWizardOperation(operation);
}

QString KXIRCPExportWizard::wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step)
{
    (void)wizard;
    // The null test matters before the steps exist: a null step would otherwise equal an unset
    // member and be given its title.
    if (step && step == mResourceStep.get())
        return QStringLiteral("Choose Clips for SpeedGrade/FrameCycler Export");
    if (step && step == mOptionsStep.get())
        return QStringLiteral("Choose SpeedGrade/FrameCycler Export Options");
    return QString();
}

QString KXIRCPExportWizard::wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step)
{
    (void)wizard;
    // A step that is not null and equals mResourceStep proves that member set, so it can be
    // dereferenced below.
    if (!step || step != mResourceStep.get())
        return QString();
    return KXExchangeWizardSupport::resourceStepSubtitle(*mResourceStep, mFolderType, mBinName);
}

QList<std::shared_ptr<KPOperation>> KXIRCPExportWizard::modalOperations()
{
    // Drops what an earlier finish left. With mExportDone cleared another finish can export again,
    // and with the lists cleared it does not install the earlier archives a second time.
    mLUTOperation.reset();
    mExportDone = false;
    mDestinations.clear();
    mLUTPaths.clear();
    mLUTFailures.clear();
    mLUTFolderFailed = false;
    if (!mResourceStep || !mOptionsStep)
        return {};
    const QVariantMap options = mOptionsStep->output();
    // An empty list means no creator run; wizardDidFinish then goes straight on to the export.
    if (!options.value(QStringLiteral("convertAlexaLooks2LUTs")).toBool() || !mOptionsStep->creator())
        return {};
    const QString lutFolder = options.value(QStringLiteral("lutFolderPath")).toString();
    if (lutFolder.isEmpty())
        return {};

    QStringList looks;
    for (const KXVideoVersionRef& version :
         kxObjectsOfOutput<KXVideoVersion>(mResourceStep->output(), KXVideoResourceSelectionWizardStep::videoVersionsKey)) {
        const KXVideoClipRef clip = version ? version->videoClip() : nullptr;
        if (!clip)
            continue;
        // Only color spaces 1 and 2 pass. A clip without one reads as -1 and is skipped, as is a
        // clip that names no look.
        const qint64 colorSpace = clip->colorSpace().value_or(-1);
        if ((colorSpace != 1 && colorSpace != 2) || clip->lookName().isEmpty())
            continue;
        const KXGradeRef grade = version->grade();
        const auto proxy =
            grade ? std::dynamic_pointer_cast<XBThreeWayGradeProxy>(KIDGradeSynchronizer::sharedProxyForGrade(grade))
                  : nullptr;
        // No grade, or a proxy of another kind, leaves the clip out without recording a failure.
        if (!proxy)
            continue;
        // A base name "Warm" gives Warm.xml in the temporary folder for the creator to read,
        // Warm.cube.zip in the LUT folder for it to write, and Warm.cube as the LUT installed from
        // that archive.
        const QString base = KXIRCPExporter::lookFileBaseName(clip->lookName());
        const QString lutPath = QDir(lutFolder).absoluteFilePath(base + QStringLiteral(".cube"));
        // Clips that share a look share its LUT: it is made once.
        if (mLUTPaths.contains(lutPath))
            continue;
        // Made for the first look that needs it, so a finish without looks leaves no folder
        // behind.
        if (mLookFolder.isEmpty())
            mLookFolder = KPFolders::makeTemporaryFolder(QStringLiteral("ircp-looks"));
        const QString lookPath = QDir(mLookFolder).absoluteFilePath(base + QStringLiteral(".xml"));
        // The folder is tested before the write because an empty path would make QDir resolve the
        // file against the working directory.
        if (mLookFolder.isEmpty() || !KIDAlexaLookXMLSidecarFileWriter(proxy).writeToFile(lookPath, true)) {
            mLUTFailures.append(QStringLiteral("%1: the look file could not be written").arg(base + QStringLiteral(".xml")));
            continue;
        }
        // The three lists grow together, and only once the look file exists, so one index means
        // the same look in each.
        looks.append(lookPath);
        mDestinations.append(lutPath + QStringLiteral(".zip"));
        mLUTPaths.append(lutPath);
    }
    // There may be failures even now; completeExport sees them in mLUTFailures and reports them
    // although no operation ran.
    if (looks.isEmpty())
        return {};
    // mkpath also succeeds for a folder that exists. On failure the lists are emptied so that
    // installLookLUTs has no archive to open; the project export still follows.
    if (!QDir().mkpath(lutFolder)) {
        mLUTFolderFailed = true;
        mLUTFailures.append(QStringLiteral("%1: the LUT folder cannot be created").arg(lutFolder));
        mDestinations.clear();
        mLUTPaths.clear();
        return {};
    }
    mLUTOperation = std::make_shared<KXLookLUTCreationOperation>(mOptionsStep->creator(), looks, mDestinations);
    // The export goes on when the creator is done, also when the panel has closed meanwhile; the
    // completion keeps the wizard until then.
    auto self = std::static_pointer_cast<KXIRCPExportWizard>(shared_from_this());
    mLUTOperation->setCompletion([self] { self->completeExport(); });
    return {mLUTOperation};
}

// Unpacks the archives, removes the look files and gathers everything that went wrong into one
// alert. With empty lists it only reports the failures noted by modalOperations.
void KXIRCPExportWizard::installLookLUTs(const QVariantMap& options)
{
    const bool replace = options.value(QStringLiteral("overwriteExistingAlexaLookLUTs")).toBool();
    // One archive that fails does not stop the rest; its reason is kept for the alert.
    for (qsizetype i = 0; i < mDestinations.size(); ++i) {
        QString failure;
        if (KXLookLUTInstaller::installLUTFromArchive(mDestinations.at(i), mLUTPaths.at(i), replace, &failure) ==
            KXLookLUTInstaller::Outcome::Failed)
            mLUTFailures.append(failure);
    }
    if (!mLookFolder.isEmpty()) {
        // Only the creator's input files lie here; the archives are in the LUT folder. The cleared
        // name makes the next finish create a new folder.
        QDir(mLookFolder).removeRecursively();
        mLookFolder.clear();
    }
    // Without an operation the failure list alone decides whether the alert appears.
    const bool creatorFailed = mLUTOperation && !mLUTOperation->allSucceeded();
    if (!creatorFailed && mLUTFailures.isEmpty())
        return;
    QString text = lutFailureText;
    const QString status = mLUTOperation ? mLUTOperation->creatorStatus() : QString();
    if (!status.isEmpty())
        text += QStringLiteral("\n\n") + status;
    if (!mLUTFailures.isEmpty())
        text += QStringLiteral("\n\n") + mLUTFailures.join(QLatin1Char('\n'));
    KXExchangeWizardSupport::showCriticalAlert(lutFailureMessage, text);
}

// Continues at once when there is no LUT operation or it has ended. If the operation's completion
// is also still queued, whichever call comes second is stopped by mExportDone.
void KXIRCPExportWizard::wizardDidFinish(KXWizardViewController& wizard)
{
    (void)wizard;
    // A creator still at work finishes the export itself.
    if (mLUTOperation && !mLUTOperation->isFinished())
        return;
    completeExport();
}

void KXIRCPExportWizard::completeExport()
{
    if (mExportDone || !mResourceStep || !mOptionsStep)
        return;
    // Set before the alerts and the save panel below, so a second call that arrives while they are
    // open does nothing.
    mExportDone = true;
    const QVariantMap options = mOptionsStep->output();
    if (mLUTOperation || !mLUTFailures.isEmpty())
        installLookLUTs(options);

    const QVariantMap output = mResourceStep->output();
    const QList<KPManagedObjectID> versionIDs = KXExchangeWizardSupport::permanentIDs(
        kxObjectsOfOutput<KPManagedObject>(output, KXVideoResourceSelectionWizardStep::videoVersionsKey));
    const QList<KPManagedObjectID> resourceIDs = KXExchangeWizardSupport::permanentIDs(
        kxObjectsOfOutput<KPManagedObject>(output, KXVideoResourceSelectionWizardStep::videoResourcesKey));
    // Stays empty both when the exporter returns no text, with its last error as the reason, and
    // when it throws, with the exception's reason.
    std::optional<QString> text;
    QString reason;
    try {
        KXIRCPExporter exporter;
        exporter.setManagedObjectContext(selection().mainContext());
        text = exporter.ircpXmlForVideoVersionIDs(versionIDs, resourceIDs, mMediaBinObjectID, options);
        reason = exporter.lastErrorMessage();
    } catch (const KPException& exception) {
        reason = exception.reason();
    }
    if (!text) {
        KXExchangeWizardSupport::showCouldNotExport(reason);
        return;
    }

    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const QString folderKey = QStringLiteral("exportIRCPPath");
    // Read before the save panel, which is given the same key, so that a failed write can put the
    // old value back.
    const QVariant lastFolder = defaults.objectForKey(folderKey);
    const std::optional<QString> path = KXExchangeWizardSupport::askForSavePath(
        QStringLiteral("Save SpeedGrade/FrameCycler IRCP File"), QStringLiteral("ircp"), folderKey, mBinName,
        mPanel ? mPanel->panel() : nullptr);
    // Without a path the export ends quietly; LUTs installed above stay in their folder.
    if (!path)
        return;
    QString error;
    if (!KXExchangeWizardSupport::writeAtomically(*path, *text, &error)) {
        // The folder is remembered only for a project that was saved.
        defaults.setObject(lastFolder, folderKey);
        KXExchangeWizardSupport::showCriticalAlert(QStringLiteral("Could not save SpeedGrade/FrameCycler IRCP file"), error);
        return;
    }
    // Reached only after the file was written, so abandoned and failed exports are not counted.
    KLUsageLogger::sharedUsageLogger().logUsageForKey(QStringLiteral("transfer.ircp"));
}
