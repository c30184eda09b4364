/*
 * Runs the offload of a folder of media into a project, from the choice of the folder to the list
 * of jobs. prepareWizard() builds the panel and its steps for files, options and copy
 * destinations, and has to succeed before the panel is shown. Entering the copy step starts a
 * preview: dummy versions are registered in a scratch context on a serial queue and come back as
 * copy items. A generation counter discards previews that were overtaken or cancelled. At the end
 * modalOperations() collects the outputs of the steps into a factory, which makes the real
 * operations.
 */
#include "app/wizards/KXOffloadMediaWizard.h"

#include "app/ingest/KXOffloadMediaFileSelectionWizardStep.h"
#include "app/wizards/KXDestinationPathSelectionWizardStep.h"
#include "app/wizards/KXInputDeviceOptionsWizardStep.h"
#include "app/wizards/KXWizardOutputs.h"
#include "app/wizards/KXWizardPanelController.h"
#include "datastore/KDManagedObjectContext.h"
#include "extensions/appkit/KUAlertInitializer.h"
#include "extensions/files/KUFileManagerVDF.h"
#include "extensions/foundation/KUDateExtensions.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "extensions/foundation/KUNumberExtensions.h"
#include "extensions/strings/KUStringDuration.h"
#include "inputdevice/KIDImportItems.h"
#include "inputdevice/KIDInputDevice.h"
#include "jobs/common/KXCopyItem.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/registration/KXRegisterCameraRollOperation.h"
#include "jobs/registration/KXRegisterClipsOperation.h"
#include "jobs/registration/KXRegisterResidualsOperation.h"
#include "logging/KLUsageLogger.h"
#include "mediafiles/XBClip.h"
#include "mediafiles/XBEnumerations.h"
#include "mediafiles/XBFile.h"
#include "model/KXDestinationPath.h"
#include "model/KXFileResource.h"
#include "model/KXFolder.h"
#include "model/KXResourceOwner.h"
#include "model/KXManagedObjectContextVolumes.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXProjectInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPSystemLog.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/KPVolume.h"
#include "shared/library/KXModelManager.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/KXVolumeController.h"
#include "shared/media/KXFilePattern.h"
#include "shared/media/KXModalOperationFactory.h"
#include "utilities/operations/KUSingleThreadOperationQueue.h"
#include "utilities/text/KUStringFileSize.h"
#include "utilities/values/KUEnum.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <utility>

#ifndef KORVANE_HELP_URL
#define KORVANE_HELP_URL ""
#endif

// Made by name through create(), so that a command starting the wizard meets its refusals too.
static const KPClassRegistration kxOffloadMediaWizardRegistration("KXOffloadMediaWizard", "KXCopyWizard",
                                                                  []() -> std::shared_ptr<KPObject> {
                                                                      return KXOffloadMediaWizard::create();
                                                                  });

namespace {

const QString kKXImportClipsFolderDefault = QStringLiteral("importClipsFolder");
const QString kKXDoNotWarnCodexDefault = QStringLiteral("doNotWarnCodexOffloadWaitingTime");
const QString kKXChecksumWithoutCopyDefault = QStringLiteral("generateChecksumWhenIngestingWithoutCopy");

// The clock used for camera roll names; while the function is empty, cameraRollNameWithName()
// takes the current time.
std::function<QDateTime()>& kxOffloadNow()
{
    static std::function<QDateTime()> now;
    return now;
}

void kxRegisterOffloadDefaults()
{
    // The initialiser of a local static runs once, so creating further wizards doesn't register
    // the defaults again.
    static const bool registered = [] {
        KPUserDefaults::standardUserDefaults().registerDefaults({{kKXChecksumWithoutCopyDefault, false}});
        return true;
    }();
    Q_UNUSED(registered);
}

// One queue for every wizard's previews: they share the scratch context, so a newer preview
// rolls it back only after the older one has ended. Never destroyed, as previews may outlive
// their wizards.
KPOperationQueue& kxPreviewQueue()
{
    static KPOperationQueue* const queue = [] {
        auto* made = new KPOperationQueue;
        made->setName(QStringLiteral("com.korvane.offloadWizard.preview"));
        made->setMaxConcurrentOperationCount(1);
        return made;
    }();
    return *queue;
}

std::function<void(const KPSystemLog::Entry&)>& kxSystemLogSender()
{
    static std::function<void(const KPSystemLog::Entry&)> sender;
    return sender;
}

// The lock is taken by hand and released by the guard, so it is also released if the rollback
// throws.
void kxRollBack(KDManagedObjectContext& context)
{
    context.lock();
    KDContextUnlockOnExit unlock{context};
    context.rollback();
}

void kxShowOffloadAlert(const QString& title, const QString& message)
{
    KPAlert alert;
    alert.messageText = title;
    alert.informativeText = message;
    alert.buttons = {QStringLiteral("OK")};
    KPPresenter::shared().runModalAlert(alert);
}

// Reads a list of objects from a step's output. A missing key gives an empty list, and values that
// don't hold a T are left out, so the result can be shorter than the stored list.
template <typename T> QList<std::shared_ptr<T>> kxItemsOfOutput(const QVariantMap& output, const QString& key)
{
    QList<std::shared_ptr<T>> items;
    for (const QVariant& value : output.value(key).toList())
        if (auto item = kpObjectFromValue<T>(value))
            items.append(item);
    return items;
}

// "/media/card/A001" gives "A001"; a path that ends in a slash gives an empty string, as QFileInfo
// sees no file name there.
QString kxLastPathComponent(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

// Refuses with an alert and returns null in two cases: when two mounted volumes share a label and
// so can't be told apart, and while the main operation queue still has work. The constructor
// checks neither, so code that makes a wizard directly bypasses both refusals.
std::shared_ptr<KXOffloadMediaWizard> KXOffloadMediaWizard::create(std::shared_ptr<KXSelectionController> selection)
{
    const QString label = KXVolumeController::sharedController().volumeWithDuplicateLabelMounted();
    if (!label.isEmpty()) {
        kxShowOffloadAlert(QStringLiteral("Volumes with duplicate identifier mounted!"),
                           QStringLiteral("Currently there are two or more volumes with the label \"%1\" mounted, "
                                          "these are not distinguishable.\n\nPlease unmount both volumes now and mount "
                                          "only one of them before you continue.")
                               .arg(label));
        return nullptr;
    }
    if (KXOperationManager::sharedManager().mainOperationQueue().operationCount() > 0) {
        kxShowOffloadAlert(QStringLiteral("Can't offload while thumbnails are being generated"),
                           QStringLiteral("Please try again later"));
        return nullptr;
    }
    return std::make_shared<KXOffloadMediaWizard>(std::move(selection));
}

KXOffloadMediaWizard::KXOffloadMediaWizard(std::shared_ptr<KXSelectionController> selection)
    : mSelection(std::move(selection))
{
    kxRegisterOffloadDefaults();
}

// The output observer captures this, and the panel refers to the wizard as its delegate; both ties
// are cut here so that neither can call into a destroyed object. A running preview is cancelled,
// and its callbacks hold the wizard weakly, so they find it gone.
KXOffloadMediaWizard::~KXOffloadMediaWizard()
{
    if (mPreviewOperation)
        mPreviewOperation->cancel();
    mOutputObservation.reset();
    if (mPanel)
        mPanel->setDelegate(nullptr);
}

KXSelectionController& KXOffloadMediaWizard::selection() const
{
    // An injected selection controller wins over the shared one.
    return mSelection ? *mSelection : *KXSelectionController::sharedController();
}

// Reads folder and project from the selection, then builds the panel and its steps in order. The
// main context stays locked from the first read to the end, and each return below unlocks it by
// hand; a new early return has to do the same. Returns false without a project or when the copy
// step can't be built.
bool KXOffloadMediaWizard::prepareWizard()
{
    KXSelectionController& selection = this->selection();
    KDManagedObjectContext* context = selection.mainContext();
    if (context)
        context->lock();
    mFolder = selection.currentFolder();
    mProject = selection.currentProject();
    // The copy step gets permanent IDs rather than objects, taken here while the context is
    // locked.
    QList<KPManagedObjectID> destinationIDs;
    if (const KXProjectInfoRef info = mProject ? mProject->projectInfo() : nullptr)
        for (const KXDestinationPathRef& path : info->offloadDestinationPaths())
            destinationIDs.append(KUManagedObjectCopying::permanentObjectID(path));

    // The panel is made before the project is checked, as startWizard() cleans it up through
    // mPanel even when the preparation fails.
    mPanel = KXWizardPanelController::create();
    mPanel->setDelegate(std::dynamic_pointer_cast<KXOffloadMediaWizard>(shared_from_this()));
    mPanel->setTitle(QStringLiteral("Select files"));
    mMediaStep = KXOffloadMediaFileSelectionWizardStep::create(nullptr);
    mPanel->addStepController(mMediaStep);
    // The summary is computed again only when step 0's output changes. It is dropped before the
    // change, so that the panel's refresh after the change (its observation came first) reads
    // the new output, once, rather than the old summary.
    mOutputObservation = kpObserve(mMediaStep.get(), KXWizardStepController::outputKey, KPKeyValueObservingOptionPrior,
                                   [this](const QString&, KPObject*, const KPKeyValueChange& change) {
                                       if (change.isPrior)
                                           invalidateFileSummary();
                                   });
    // The options step takes index 1, between files and copy. wizardShouldStepToIndex() depends on
    // it having a neighbour on both sides.
    mOptionsStep = KXInputDeviceOptionsWizardStep::create();
    mPanel->addStepController(mOptionsStep);
    if (!mProject) {
        kxShowOffloadAlert(QStringLiteral("Please select a project for offload!"),
                           QStringLiteral("You need to select a project in the library outline before offloading files."));
        if (context)
            context->unlock();
        return false;
    }
    mCopyStep = KXDestinationPathSelectionWizardStep::create(destinationIDs, true, true, context);
    if (!mCopyStep) {
        if (context)
            context->unlock();
        return false;
    }
    // These settings belong to the offload use of the step: it can be skipped, in which case the
    // files are registered without a backup.
    mCopyStep->setFinishButtonTitle(QStringLiteral("Backup Files"));
    mCopyStep->setIsSkippable(true);
    mCopyStep->setShowWildcardEditor(true);
    mCopyStep->setProjectInfoKeyPath(QStringLiteral("offloadProjectInfo"));
    mPanel->addStepController(mCopyStep);
    if (context)
        context->unlock();
    return true;
}

// Starts with a known folder, so there is no open panel and the stored start folder stays as it
// is. The preparation has to come first, because setScanDirectory() passes the path on to the
// media step made there.
void KXOffloadMediaWizard::startWizardWithFilePath(const QString& path)
{
    if (!prepareWizard())
        return;
    setScanDirectory(path);
    showWizardPanel();
}

void KXOffloadMediaWizard::setScanDirectory(const QString& path)
{
    mScanDirectory = path;
    // Before prepareWizard() has run there is no media step, and the path is just remembered in
    // the wizard.
    if (mMediaStep)
        mMediaStep->setScanDirectory(path);
}

// Starts by asking for the folder. A failed preparation or a cancelled open panel both end in the
// cleanup of the wizard panel.
void KXOffloadMediaWizard::startWizard(QObject*)
{
    if (!prepareWizard()) {
        mPanel->cleanupWizzard();
        return;
    }
    showOpenPanel();
}

void KXOffloadMediaWizard::showOpenPanel()
{
    KPOpenPanelOptions options;
    options.title = QStringLiteral("Choose Folder for File Import");
    options.prompt = QStringLiteral("Choose");
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    options.allowsMultipleSelection = false;
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const QVariant start = defaults.objectForKey(kKXImportClipsFolderDefault);
    // Only a stored string is used as the start folder; a missing value or one of another type
    // leaves the panel's own default.
    if (start.typeId() == QMetaType::QString)
        options.directory = start.toString();
    // The wizard keeps itself alive while its panel is open: the command that started it holds
    // it no longer.
    KPPresenter::shared().presentOpenPanel(options, nullptr, [this, self = shared_from_this()](const KPPanelResult& result) {
        if (result.response != KPModalResponseOK || result.paths.isEmpty()) {
            mPanel->cleanupWizzard();
            return;
        }
        // The chosen folder goes to the media step and is stored as the start folder of the next
        // open panel. A cancelled panel has returned above, so it doesn't overwrite the stored
        // folder.
        setScanDirectory(result.paths.first());
        KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        defaults.setObject(mScanDirectory, kKXImportClipsFolderDefault);
        defaults.synchronize();
        showWizardPanel();
    });
}

// Three conditions have to hold together: not suppressed, a FUSE type, and a mount point whose
// last part is "codexvfs". Type "fuse.codexvfs" at "/mnt/codexvfs" applies; "fuseblk" doesn't, as
// it is neither "fuse" nor starts with "fuse.".
bool KXOffloadMediaWizard::codexWarningApplies(const QString& mountPath, const QString& fileSystemType, bool suppressed)
{
    // The warning is about a FUSE file system; on this platform those are "fuse" and "fuse.*".
    const bool fuse = fileSystemType == QLatin1String("fuse") || fileSystemType.startsWith(QLatin1String("fuse.")) ||
                      fileSystemType == QLatin1String("osxfusefs");
    return !suppressed && fuse && kxLastPathComponent(mountPath) == QLatin1String("codexvfs");
}

KUSuppressibleAlert KXOffloadMediaWizard::codexWarningAlert()
{
    // The defaults key passed here is the one showWizardPanel() reads as the suppressed flag, so
    // the two have to stay the same.
    return KUAlertInitializer::alertWithMessageText(
        QStringLiteral("Offloading from Codex VFS"), QStringLiteral("Open Offload Wizard"), QStringLiteral("Cancel"),
        QString(), kKXDoNotWarnCodexDefault,
        QStringLiteral("After attaching a Capture Drive to a Codex Dock, the Codex VFS starts building the folder "
                       "structure of the volume. This process takes some time to finish. During that time, not all "
                       "files and folders of the volume are accessible.\n\nPlease make sure that this process has "
                       "finished and all files are accessible in the Codex VFS before opening the offload wizard."));
}

// Last stop before the panel appears. When the scan directory lies on a Codex mount, a log entry
// is written and an alert is put in between, and the panel follows only if the user picks the
// first button; another answer cleans the wizard up.
void KXOffloadMediaWizard::showWizardPanel()
{
    KDManagedObjectContext* context = selection().mainContext();
    const KXVolumeRef volume = context ? XMManagedObjectContext::volumeForPath(context, mScanDirectory, true) : nullptr;
    // A FUSE file system has no block device and so is no volume of the library here: the
    // record is that of the volume below it. The mount that holds the folder tells.
    const std::optional<KPMountEntry> mount = KPVolume::mountForPath(mScanDirectory);
    // The mount table comes first, then the library's volume record, then an empty string, with
    // which codexWarningApplies() is false. Path and type use the same order, so that both
    // describe the same mount.
    const QString mountPath = mount ? mount->mountPoint : volume ? volume->mountPath() : QString();
    const QString type = mount ? mount->fsType : volume ? volume->fileSystemType() : QString();
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    if (codexWarningApplies(mountPath, type, defaults.boolForKey(kKXDoNotWarnCodexDefault))) {
        KPSystemLog::Entry entry;
        entry.priority = KPSystemLog::Notice;
        entry.message = QStringLiteral("offloading form Codex: %1").arg(type);
        if (kxSystemLogSender())
            kxSystemLogSender()(entry);
        else
            KPSystemLog::send(entry);
        auto alert = std::make_shared<KUSuppressibleAlert>(codexWarningAlert());
        // The alert is presented without waiting for the answer, so the callback owns the wizard
        // and the alert until the user responds.
        const std::shared_ptr<KPObject> self = shared_from_this();
        KPPresenter::shared().presentAlert(alert->alert, nullptr, [this, self, alert](int response) {
            if (response == KPAlertFirstButtonReturn)
                mPanel->showPanel();
            else
                mPanel->cleanupWizzard();
        });
        return;
    }
    mPanel->showPanel();
}

// Lists the optional delegate calls that this class answers itself; the others are left to the
// base class. A newly overridden optional call has to be added here unless the base already
// reports it.
bool KXOffloadMediaWizard::respondsToWizardOperation(KXWizardDelegateOperation operation) const
{
    switch (operation) {
    case KXWizardDelegateOperation::SkipButtonTitleForStep:
    case KXWizardDelegateOperation::HelpButtonUrlForStep:
    case KXWizardDelegateOperation::ShouldStepToIndex:
    case KXWizardDelegateOperation::WillStepToIndex:
    case KXWizardDelegateOperation::ModalOperations:
    case KXWizardDelegateOperation::WillClose:
    case KXWizardDelegateOperation::ShouldAnimateToJobsOnClose:
        return true;
    default:
        return KXCopyWizard::respondsToWizardOperation(operation);
    }
}

// Steps past the options step in both directions, after giving it the device and clips, so that
// its output is ready for clipImportItems() although the user doesn't stop there. Going from 0 to
// 1, index 1 is not below the current 0 and becomes 2; going back from 2 to 1, it is below and
// becomes 0.
bool KXOffloadMediaWizard::wizardShouldStepToIndex(KXWizardViewController& wizard, quint64& index)
{
    const auto& steps = wizard.steps();
    if (index >= steps.size() || steps[index] != mOptionsStep)
        return true;
    const QVariantMap output = mMediaStep->output();
    // Setting the device builds a fresh options controller even for the same device, so this
    // happens on each pass over the step.
    mOptionsStep->setInputDevice(mMediaStep->inputDevice());
    mOptionsStep->setImportItems(
        kxItemsOfOutput<KIDClipImportItem>(output, KXMediaFileSelectionWizardStep::clipImportItemsKey));
    if (index >= wizard.currentStepIndex())
        ++index;
    else
        --index;
    return true;
}

// Cancels the preview on each move, and has the copy step wait for new items when it is about to
// show. Leaving the copy step also queues the removal of the preview's objects from the scratch
// context.
void KXOffloadMediaWizard::wizardWillStepToIndex(KXWizardViewController& wizard, quint64 index)
{
    const auto& steps = wizard.steps();
    // A preview still running belongs to the step being left: its result would be stale.
    cancelPreview();
    const bool toCopyStep = mCopyStep && index < steps.size() && steps[index] == mCopyStep;
    if (mCopyStep && wizard.currentStepController() == mCopyStep.get() && !toCopyStep)
        forgetPreview();
    if (!toCopyStep)
        return;
    // The step shows at once, its path editor closed until the preview arrives; the preview
    // starts from the event loop, so that this call returns before it works.
    mCopyStep->awaitProvidedCopyItems();
    const std::weak_ptr<KPObject> self = shared_from_this();
    // Taken after cancelPreview() has raised the counter. If the user moves on before the queued
    // call runs, the counter has changed, say from 4 to 5, and the call does nothing. The weak
    // pointer covers a wizard closed in the meantime.
    const quint64 generation = mPreviewGeneration;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, generation] {
            const auto wizard = std::static_pointer_cast<KXOffloadMediaWizard>(self.lock());
            if (wizard && wizard->mPreviewGeneration == generation)
                wizard->startPreview();
        },
        Qt::QueuedConnection);
}

// Hands the copy items to the copy step when the preview is finished. The callback holds the
// wizard weakly, so a pending preview doesn't keep a closed wizard alive.
void KXOffloadMediaWizard::startPreview()
{
    const std::weak_ptr<KPObject> self = shared_from_this();
    const bool started = createDummyCopyItems([self](const QList<KXCopyItemRef>& items) {
        const auto wizard = std::static_pointer_cast<KXOffloadMediaWizard>(self.lock());
        if (wizard && wizard->mCopyStep)
            wizard->mCopyStep->setProvidedCopyItems(items);
    });
    // Without a scratch context there is nothing to preview against; the editor opens empty.
    if (!started && mCopyStep)
        mCopyStep->setProvidedCopyItems({});
}

// Raising the counter invalidates both a start still waiting in the event loop and results already
// on their way, which cancelling the operation alone wouldn't catch. It is raised even when no
// preview runs.
void KXOffloadMediaWizard::cancelPreview()
{
    ++mPreviewGeneration;
    // The member is emptied before cancel() is called, so code reached from the cancellation finds
    // no running operation.
    if (const KPOperationRef running = std::exchange(mPreviewOperation, nullptr))
        running->cancel();
}

// Returns the copy step to waiting and rolls the scratch context back. The rollback goes through
// the serial preview queue and not directly, so it can't pull objects away from a preview that is
// still ending. The operation holds the context itself and needs no wizard.
void KXOffloadMediaWizard::forgetPreview()
{
    if (mCopyStep)
        mCopyStep->awaitProvidedCopyItems();
    if (const std::shared_ptr<KDManagedObjectContext> context = dummyCopyItemsContext())
        kxPreviewQueue().addOperation(std::make_shared<KXSerialRunOperation>(QList<KPOperationRef>(), std::function<void()>(),
                                                                             [context] { kxRollBack(*context); }));
}

KPOperationQueue& KXOffloadMediaWizard::previewQueue()
{
    return kxPreviewQueue();
}

// A context set on the wizard takes precedence over the model manager's; without either the result
// is null, and createDummyCopyItems() then returns false.
std::shared_ptr<KDManagedObjectContext> KXOffloadMediaWizard::dummyCopyItemsContext() const
{
    if (mDummyItemsContext)
        return mDummyItemsContext;
    const auto manager = KXModelManager::sharedModelManager();
    return manager ? manager->managedObjectContextForDummyCopyItems() : nullptr;
}

// Makes dummy versions and converts them to copy items. Returns false without calling done when
// there is no scratch context; true means that the work was queued, not that done will be called,
// since a cancelled or overtaken preview stays silent.
bool KXOffloadMediaWizard::createDummyCopyItems(std::function<void(const QList<KXCopyItemRef>&)> done)
{
    const std::shared_ptr<KDManagedObjectContext> context = dummyCopyItemsContext();
    if (!context)
        return false;
    const std::weak_ptr<KPObject> self = shared_from_this();
    const auto copyItems = [self, context, done = std::move(done)](const QList<KXVersionRef>& versions) {
        const auto wizard = std::static_pointer_cast<KXOffloadMediaWizard>(self.lock());
        if (!wizard)
            return;
        // The conversion reads managed objects and so runs under the context's lock; done is
        // called after the lock is released.
        QList<KXCopyItemRef> items;
        {
            context->lock();
            KDContextUnlockOnExit unlock{*context};
            items = wizard->copyItemsForVersions(versions);
        }
        done(items);
    };
    // Forgets the previous preview, on the preview queue, so after any earlier preview ended.
    createDummyVersionsInContext(context, copyItems, [context] { kxRollBack(*context); });
    return true;
}

// Makes one copy item per version, in the same order. The caller holds the lock of the context the
// versions belong to.
QList<KXCopyItemRef> KXOffloadMediaWizard::copyItemsForVersions(const QList<KXVersionRef>& versions) const
{
    const QString sourceName = kxLastPathComponent(mScanDirectory);
    const KXFolderRef destination = destinationFolder();
    const QString destinationName = destination ? destination->name() : QString();
    // Takes the first video resource of the version's owner. Null is a normal answer, for a
    // version without an owner or with other kinds of resources.
    auto anyResource = [](const KXVersionRef& version) -> KXVideoResourceRef {
        const auto owner = version ? version->owner() : nullptr;
        if (!owner)
            return nullptr;
        for (const KXFileResourceRef& resource : owner->resources())
            if (auto video = std::dynamic_pointer_cast<KXVideoResource>(resource))
                return video;
        return nullptr;
    };
    // Kept parallel to versions, nulls included, so that the same index serves both lists below.
    QList<KXVideoResourceRef> resources;
    resources.reserve(versions.size());
    for (const KXVersionRef& version : versions)
        resources.append(anyResource(version));
    // Separate items for the video versions only, shared as fallbacks by the items made below.
    // Three versions of which two are video give two fallbacks and three items, each of these with
    // the same two fallbacks. The fallbacks themselves carry none, which avoids a cycle of items
    // owning one another.
    QList<KXCopyItemRef> fallbacks;
    for (qsizetype i = 0; i < versions.size(); ++i) {
        if (!std::dynamic_pointer_cast<KXVideoVersion>(versions[i]))
            continue;
        auto item = std::make_shared<KXCopyItem>();
        item->setVersion(versions[i]);
        item->setVideoResource(resources[i]);
        item->setSourceFolderName(sourceName);
        item->setDestinationFolderName(destinationName);
        fallbacks.append(item);
    }
    QList<KXCopyItemRef> items;
    items.reserve(versions.size());
    for (qsizetype i = 0; i < versions.size(); ++i) {
        auto item = std::make_shared<KXCopyItem>();
        item->setVideoResource(resources[i]);
        item->setVersion(versions[i]);
        item->setSourceFolderName(sourceName);
        item->setFallbackCopyItems(fallbacks);
        item->setDestinationFolderName(destinationName);
        items.append(item);
    }
    return items;
}

// Sets up a factory from the current step outputs and queues its dummy operations as one serial
// operation. That operation gets beforeRegistering to clear the context, and a read-back that
// turns the registered IDs into versions for done.
void KXOffloadMediaWizard::createDummyVersionsInContext(const std::shared_ptr<KDManagedObjectContext>& context,
                                                        std::function<void(const QList<KXVersionRef>&)> done,
                                                        std::function<void()> beforeRegistering)
{
    // Has to come before the counter is copied below: it raises the counter, and a value copied
    // earlier would make this preview look overtaken.
    cancelPreview();
    // The factory's accessors belong to the main thread: the operations are made here.
    auto factory = std::make_shared<KXModalOperationFactory>();
    factory->setManagedObjectContext(context);
    factory->setDestinationPathIDs(kxIDsOf(destinationPaths()));
    factory->setCameraRollFolder(mProject ? mProject->cameraRollFolder() : nullptr);
    factory->setCameraRollName(cameraRollNameWithName(kxLastPathComponent(mScanDirectory)));
    factory->setClipImportItems(clipImportItems());
    factory->setResidualImportItems(residualImportItems());
    factory->setFileIgnorePredicate(
        KXFilePatternPredicateFactory::predicateForDefaultsKey(QStringLiteral("fileIgnorePatterns")));
    if (const KXMediaBinInfoRef info = mFolder ? mFolder->mediaBinInfo() : nullptr)
        factory->setMediaBinID(KUManagedObjectCopying::permanentObjectID(info));
    factory->setProjectFolder(mProject);
    factory->setMediaBinName(kxLastPathComponent(mScanDirectory));
    factory->setAbsoluteScanDirectory(mScanDirectory);
    factory->setTheCopyOptions(generalCopyOptions());
    factory->setShouldCopyVersionsToMediaBin(true);
    const QList<KPOperationRef> operations = factory->dummyVersionOperations();

    const std::weak_ptr<KPObject> self = shared_from_this();
    const quint64 generation = mPreviewGeneration;
    // Captures the factory to keep it alive, because the version IDs are read from its registering
    // operations after they have run.
    auto readBack = [self, generation, factory, context, done = std::move(done)] {
        const auto wizard = std::static_pointer_cast<KXOffloadMediaWizard>(self.lock());
        // Cancelled, closed or overtaken by a newer preview: nothing is handed over.
        if (!wizard || wizard->mPreviewGeneration != generation)
            return;
        wizard->mPreviewOperation.reset();
        QList<KXVersionRef> versions;
        {
            // Clips come before residuals, and IDs that no longer lead to a KXVersion are left
            // out. The lock ends with this block, as the callback given by createDummyCopyItems()
            // takes it again itself.
            context->lock();
            KDContextUnlockOnExit unlock{*context};
            auto append = [&](const KXObjectIDList& ids) {
                for (const KPManagedObjectID& id : ids)
                    if (auto version = std::dynamic_pointer_cast<KXVersion>(context->existingObjectWithPermanentID(id)))
                        versions.append(version);
            };
            if (const auto clips = factory->registerClipsOperation())
                append(clips->versionIDs());
            if (const auto residuals = factory->registerResidualsOperation())
                append(residuals->versionIDs());
        }
        done(versions);
    };
    // Stored before it is queued, so that cancelPreview() can reach it from the moment it may run.
    mPreviewOperation = std::make_shared<KXSerialRunOperation>(operations, std::move(readBack), std::move(beforeRegistering));
    kxPreviewQueue().addOperation(mPreviewOperation);
}

// Takes the clips from the media step and attaches to each its import, copy and general options
// commands. Preview and final run both come through here, so they work with the same options.
QList<std::shared_ptr<KIDClipImportItem>> KXOffloadMediaWizard::clipImportItems()
{
    if (!mMediaStep)
        return {};
    const QList<std::shared_ptr<KIDClipImportItem>> items =
        kxItemsOfOutput<KIDClipImportItem>(mMediaStep->output(), KXMediaFileSelectionWizardStep::clipImportItemsKey);
    const QVariantMap options = mOptionsStep ? mOptionsStep->output() : QVariantMap();
    const QList<KIDImportOptionsCommandRef> imports =
        kxObjectsOfOutput<KIDImportOptionsCommand>(options, KXInputDeviceOptionsWizardStep::importCommandsKey);
    const QList<KIDInputDeviceCopyCommandRef> copies =
        kxObjectsOfOutput<KIDInputDeviceCopyCommand>(options, KXInputDeviceOptionsWizardStep::copyCommandsKey);
    const std::shared_ptr<KPObject> general = generalCopyOptionsCommand();
    // Clips and commands are matched by position. With three clips and two import commands, the
    // third clip gets a null command and its sidecars aren't passed on. One general command is
    // shared by all the clips of a call.
    for (qsizetype i = 0; i < items.size(); ++i) {
        const KIDImportOptionsCommandRef import = i < imports.size() ? imports[i] : nullptr;
        if (import) {
            // A set: a sidecar listed twice goes once.
            QList<std::shared_ptr<XBSidecarFile>> sidecars;
            QSet<const XBSidecarFile*> seen;
            for (const auto& sidecar : items[i]->sidecarFiles())
                if (sidecar && !seen.contains(sidecar.get())) {
                    seen.insert(sidecar.get());
                    sidecars.append(sidecar);
                }
            import->setSidecarFiles(sidecars);
        }
        items[i]->setTheCopyOptionsCommand(i < copies.size() ? copies[i] : nullptr);
        items[i]->setImportOptionsCommand(import);
        items[i]->setGeneralCopyOptionsCommand(general);
    }
    return items;
}

// Residual files get the general copy command alone; import and copy options of the device are
// attached to clips only.
QList<std::shared_ptr<KIDFileImportItem>> KXOffloadMediaWizard::residualImportItems()
{
    if (!mMediaStep)
        return {};
    const QList<std::shared_ptr<KIDFileImportItem>> items =
        kxItemsOfOutput<KIDFileImportItem>(mMediaStep->output(), KXMediaFileSelectionWizardStep::residualImportItemsKey);
    const std::shared_ptr<KPObject> general = generalCopyOptionsCommand();
    for (const auto& item : items)
        item->setGeneralCopyOptionsCommand(general);
    return items;
}

// Null entries are dropped, so the callers can take the ID of each path without a check. Empty
// when the copy step hasn't been made.
QList<KXDestinationPathRef> KXOffloadMediaWizard::destinationPaths() const
{
    if (!mCopyStep)
        return {};
    QList<KXDestinationPathRef> paths;
    for (const KXDestinationPathRef& path :
         kxObjectsOfOutput<KXDestinationPath>(mCopyStep->output(), KXDestinationPathSelectionWizardStep::destinationPathsKey))
        if (path)
            paths.append(path);
    return paths;
}

// Reads the user defaults anew at each call, so a setting changed while the wizard is open takes
// effect at the next preview or at the final run.
std::shared_ptr<KXGeneralCopyOptions> KXOffloadMediaWizard::generalCopyOptions()
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // Keeps "not set" apart from "set to false": a missing key gives nullopt, which leaves the
    // option undecided instead of switching it off.
    auto flag = [&](const QString& key) -> std::optional<bool> {
        const QVariant value = defaults.objectForKey(key);
        return value.isValid() ? std::optional<bool>(value.toBool()) : std::nullopt;
    };
    auto options = std::make_shared<KXGeneralCopyOptions>();
    options->setColorFinderLabels(flag(QStringLiteral("colorFinderLabels")));
    options->setGenerateReelFolderIcons(flag(QStringLiteral("generateReelFolderIcons")));
    options->setHashMode(KUEnum::create<XBEnumHashMode>(QStringLiteral("copyHashModeIdentifier")));
    options->setShouldSkipVerification(flag(QStringLiteral("skipFileVerificationPref")));
    // The enumeration of the new options, its choice from the user defaults.
    if (const QString wildcard = defaults.stringForKey(QStringLiteral("documentWildcardHandling")); !wildcard.isEmpty())
        if (const auto handling = kpObjectFromValue<KUEnum>(options->valueForKey(QStringLiteral("wildcardHandling"))))
            handling->setSelectedIdentifier(wildcard);
    options->setForceOverwrite(defaults.boolForKey(QStringLiteral("copyForceOverwrite")));
    return options;
}

std::shared_ptr<KPObject> KXOffloadMediaWizard::generalCopyOptionsCommand()
{
    return kxGeneralCopyOptionsCommandWithOptions(generalCopyOptions());
}

// Climbs from the folder selected at the start to the nearest project or simple folder, the start
// folder included. For a bin inside a simple folder that is the simple folder; if the climb finds
// neither, the project is used.
KXFolderRef KXOffloadMediaWizard::destinationFolder() const
{
    for (KXFolderRef folder = mFolder; folder; folder = folder->parent())
        if (folder->isProjectFolder() || folder->isSimpleFolder())
            return folder;
    return mProject;
}

void KXOffloadMediaWizard::setSystemLogForTesting(std::function<void(const KPSystemLog::Entry&)> sender)
{
    kxSystemLogSender() = std::move(sender);
}

void KXOffloadMediaWizard::setCurrentDateForTesting(std::function<QDateTime()> now)
{
    kxOffloadNow() = std::move(now);
}

// Puts the short date and time before the name, so that offloads of equally named folders at
// different times can be told apart. Both parts go into one arg() call, which fills them in a
// single pass: a folder named "A%1" keeps its text.
QString KXOffloadMediaWizard::cameraRollNameWithName(const QString& name) const
{
    const QDateTime now = kxOffloadNow() ? kxOffloadNow()() : QDateTime::currentDateTime();
    return QStringLiteral("%1 %2").arg(
        KUDateExtensions::stringForDateStyleAndForTimeStyle(now, KPDateFormatterStyle::Short, KPDateFormatterStyle::Short),
        name);
}

// The factory for the real run. It has to stay in step with the one in
// createDummyVersionsInContext(), or the preview shows something else than what is done. Unlike
// that one it sets no scratch context and no media bin ID, but a destination folder and the
// checksum choice.
std::shared_ptr<KXModalOperationFactory> KXOffloadMediaWizard::modalOperationFactory()
{
    auto factory = std::make_shared<KXModalOperationFactory>();
    factory->setDestinationPathIDs(kxIDsOf(destinationPaths()));
    factory->setCameraRollFolder(mProject ? mProject->cameraRollFolder() : nullptr);
    factory->setCameraRollName(cameraRollNameWithName(kxLastPathComponent(mScanDirectory)));
    factory->setClipImportItems(clipImportItems());
    factory->setResidualImportItems(residualImportItems());
    factory->setFileIgnorePredicate(
        KXFilePatternPredicateFactory::predicateForDefaultsKey(QStringLiteral("fileIgnorePatterns")));
    factory->setProjectFolder(mProject);
    factory->setDestinationFolder(destinationFolder());
    factory->setMediaBinName(kxLastPathComponent(mScanDirectory));
    factory->setAbsoluteScanDirectory(mScanDirectory);
    factory->setShouldGenerateChecksums(KPUserDefaults::standardUserDefaults().boolForKey(kKXChecksumWithoutCopyDefault));
    factory->setShouldCopyVersionsToMediaBin(true);
    factory->setTheCopyOptions(generalCopyOptions());
    return factory;
}

// Builds the statistics keys for one offload. 12 clips and 7 destinations give the device key,
// "offload.clips.count.11-15" and "offload.destinationPaths.count.5+"; without clips the plugin
// identifier isn't used.
QStringList KXOffloadMediaWizard::usageKeys(const QString& pluginIdentifier, qsizetype clipCount, qsizetype destinationCount)
{
    QStringList keys;
    if (clipCount > 0) {
        keys.append(QStringLiteral("offload.device.%1").arg(pluginIdentifier));
        struct Bucket
        {
            qsizetype upTo;
            const char* key;
        };
        // Has to stay in ascending order, because the first bound that isn't below the count wins:
        // 12 passes 5 and 10 and stops at 15. Counts above 50 match no entry and keep the preset
        // "51+".
        static const Bucket buckets[] = {{5, "offload.clips.count.1-5"},    {10, "offload.clips.count.6-10"},
                                         {15, "offload.clips.count.11-15"}, {20, "offload.clips.count.16-20"},
                                         {30, "offload.clips.count.21-30"}, {50, "offload.clips.count.31-50"}};
        QString bucket = QStringLiteral("offload.clips.count.51+");
        for (const Bucket& entry : buckets)
            if (clipCount <= entry.upTo) {
                bucket = QString::fromLatin1(entry.key);
                break;
            }
        keys.append(bucket);
    } else {
        keys.append(QStringLiteral("offload.noClips"));
        keys.append(QStringLiteral("offload.clips.count.0"));
    }
    if (destinationCount == 0) {
        keys.append(QStringLiteral("offload.skipCopy"));
        keys.append(QStringLiteral("offload.destinationPaths.count.0"));
    } else if (destinationCount <= 4) {
        keys.append(QStringLiteral("offload.destinationPaths.count.%1").arg(destinationCount));
    } else {
        keys.append(QStringLiteral("offload.destinationPaths.count.5+"));
    }
    return keys;
}

// Makes the operations that the finished wizard hands over, logs the usage and adjusts the
// selection. The clips and residuals read here serve just the plugin name and the count; the
// factory reads the step outputs again for itself.
QList<std::shared_ptr<KPOperation>> KXOffloadMediaWizard::modalOperations()
{
    const QList<std::shared_ptr<KIDClipImportItem>> clips =
        mMediaStep
            ? kxItemsOfOutput<KIDClipImportItem>(mMediaStep->output(), KXMediaFileSelectionWizardStep::clipImportItemsKey)
            : QList<std::shared_ptr<KIDClipImportItem>>();
    const QList<std::shared_ptr<KIDFileImportItem>> residuals =
        mMediaStep
            ? kxItemsOfOutput<KIDFileImportItem>(mMediaStep->output(), KXMediaFileSelectionWizardStep::residualImportItemsKey)
            : QList<std::shared_ptr<KIDFileImportItem>>();
    QString plugin;
    // The first item stands for the whole offload. Residuals are consulted only when there are no
    // clips at all, so a first clip item without a clip leaves the name empty.
    if (!clips.isEmpty() && clips.first()->clip())
        plugin = clips.first()->clip()->importPluginIdentifier();
    else if (clips.isEmpty() && !residuals.isEmpty() && residuals.first()->file())
        plugin = residuals.first()->file()->importPluginIdentifier();

    const std::shared_ptr<KXModalOperationFactory> factory = modalOperationFactory();
    const QList<std::shared_ptr<KPOperation>> operations = factory->allOperations();
    for (const QString& key : usageKeys(plugin, clips.size(), destinationPaths().size()))
        KLUsageLogger::sharedUsageLogger().logUsageForKey(key);
    KXSelectionController& selection = this->selection();
    // An offload through the generic plugin turns the display of residuals back on if the
    // selection hides them.
    if (plugin == genericPluginIdentifier && selection.isHidingResiduals())
        selection.showResiduals();
    return operations;
}

// Describes the selection in one line: number of files, total size, clips with their running time,
// sidecars and documents. Singular and plural are chosen separately for each count.
QString KXOffloadMediaWizard::fileSummary(const QList<std::shared_ptr<KIDClipImportItem>>& clips,
                                          const QList<std::shared_ptr<KIDFileImportItem>>& residuals)
{
    // Keyed by path, so a sidecar that belongs to two clips is counted and measured once.
    QSet<QString> sidecars;
    quint64 bytes = 0;
    float seconds = 0;
    for (const auto& item : clips) {
        for (const auto& sidecar : item->sidecarFiles())
            if (sidecar)
                sidecars.insert(sidecar->path());
        if (const auto clip = item->clip()) {
            bytes += clip->clipSize();
            const float fps = clip->fps().toFloat();
            // Frames divided by the frame rate: 250 at 25 per second add 10 seconds. A rate of
            // zero or an unreadable one adds no time, which avoids a division by zero; the clip's
            // size still counts.
            if (fps > 0)
                seconds += float(clip->duration()) / fps;
        }
    }
    // Measured after the loop, once the set holds each path a single time. This asks the file
    // system for each sidecar, one reason why cachedFileSummary() keeps the text.
    for (const QString& path : sidecars)
        bytes += KUFileManagerVDF::filesizeVDF(path);
    for (const auto& item : residuals)
        if (const auto file = item->file())
            bytes += KUNumberExtensions::byteCountValue(file->fileSize());
    // Counts items, even those without a clip or file behind them: two clips sharing one sidecar
    // plus one residual make 2 + 1 + 1 = 4 files.
    const qsizetype files = clips.size() + sidecars.size() + residuals.size();
    QString text = files == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(files);
    text += QStringLiteral(", %1 - ").arg(KUStringFileSize::humanReadableFileSizeStringFromByteCount(bytes));
    text += clips.size() == 1 ? QStringLiteral("1 clip") : QStringLiteral("%1 clips").arg(clips.size());
    text += QStringLiteral(" (%1)").arg(KUStringDuration::humanReadableStringForDuration(seconds));
    text += sidecars.size() == 1 ? QStringLiteral(", 1 sidecar") : QStringLiteral(", %1 sidecars").arg(sidecars.size());
    text += residuals.size() == 1 ? QStringLiteral(", 1 document") : QStringLiteral(", %1 documents").arg(residuals.size());
    return text;
}

// Computes the text on first use and keeps it until the observer set up in prepareWizard() drops
// it ahead of a change of the media step's output.
QString KXOffloadMediaWizard::cachedFileSummary()
{
    if (!mSummary) {
        const QVariantMap output = mMediaStep ? mMediaStep->output() : QVariantMap();
        mSummary =
            fileSummary(kxItemsOfOutput<KIDClipImportItem>(output, KXMediaFileSelectionWizardStep::clipImportItemsKey),
                        kxItemsOfOutput<KIDFileImportItem>(output, KXMediaFileSelectionWizardStep::residualImportItemsKey));
    }
    return *mSummary;
}

QString KXOffloadMediaWizard::wizardTitleForStep(KXWizardViewController&, KXWizardStepController* step)
{
    if (!step)
        return QString();
    if (step == mMediaStep.get())
        return QStringLiteral("Review files to offload");
    if (step == mOptionsStep.get())
        return QStringLiteral("Choose import options");
    // The copy step's title follows its skip state, so it has to be asked for again when the user
    // toggles skipping.
    if (step == mCopyStep.get())
        return step->skip() ? QStringLiteral("Skipping Copy") : QStringLiteral("Choose copy destinations");
    return QString();
}

QString KXOffloadMediaWizard::wizardSubTitleForStep(KXWizardViewController&, KXWizardStepController* step)
{
    if (!step)
        return QString();
    if (step == mMediaStep.get())
        return cachedFileSummary();
    if (step == mOptionsStep.get())
        return QStringLiteral("Import options specify which metadata is carried over to the General Info");
    if (step == mCopyStep.get()) {
        if (step->skip())
            return QStringLiteral("Will register the files without performing a backup");
        // Counts the entries of the step's raw output, whereas destinationPaths() leaves null
        // entries out.
        const qsizetype count =
            mCopyStep->output().value(KXDestinationPathSelectionWizardStep::destinationPathsKey).toList().size();
        return count == 1 ? QStringLiteral("1 Destination Path selected")
                          : QStringLiteral("%1 Destination Paths selected").arg(count);
    }
    return QString();
}

QString KXOffloadMediaWizard::helpURL()
{
    // The root is fixed at build time. An empty one is returned as an empty string, without the
    // query, so that no link made of the query alone comes out.
    const QString root = QStringLiteral(KORVANE_HELP_URL);
    return root.isEmpty() ? QString() : root + QStringLiteral("?tag=offload");
}

QUrl KXOffloadMediaWizard::wizardHelpButtonUrlForStep(KXWizardViewController&, KXWizardStepController*)
{
    return QUrl(helpURL());
}

QString KXOffloadMediaWizard::wizardSkipButtonTitleForStep(KXWizardViewController&, KXWizardStepController* step)
{
    // Steps are compared by identity, and the null check keeps a missing step from matching a copy
    // step that hasn't been made.
    return step && step == mCopyStep.get() ? QStringLiteral("Skip Copy Step") : QStringLiteral("Skip");
}

// Ends what still works for the wizard. The preview is cancelled first, and the rollback is then
// queued behind it, so the scratch context is left without dummy objects; the scan of the media
// step is stopped last.
void KXOffloadMediaWizard::wizardWillClose(KXWizardViewController&)
{
    cancelPreview();
    forgetPreview();
    if (mMediaStep)
        mMediaStep->stopScanning();
}

bool KXOffloadMediaWizard::wizardShouldAnimateToJobsOnClose(KXWizardViewController&)
{
    return true;
}
