/*
 * Holds back a wizard's finish until a dry run of its copy has been checked. wizardShouldFinish
 * answers false and plans the copy tasks in a separate context on its own queue; dryRunDidEnd,
 * posted back to the application object's thread, then looks for colliding paths and unresolved
 * wildcards, and calls finish itself if the plan passes. KXSerialRunOperation wraps the planning
 * operations for that queue, and KXPlannedDestinationCheck counts the paths. A subclass supplies
 * the factory; without one, finishing goes ahead at once.
 */
#include "app/wizards/KXCopyWizard.h"

#include "app/wizards/KXWizardPanelController.h"
#include "app/wizards/KXWizardViewController.h"
#include "datastore/KDManagedObjectContext.h"
#include "jobs/registration/KXCopyTaskFactory.h"
#include "jobs/registration/KXRegisterCopyJobsAndTasksOperation.h"
#include "model/KXFolder.h"
#include "model/KXVersion.h"
#include "model/KXVideoResource.h"
#include "model/KXActivityJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXVolume.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPOperation.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/ui/KPPresenter.h"
#include "platform/ui/KPWorkspace.h"
#include "shared/library/KXModelManager.h"
#include "shared/media/KXModalOperationFactory.h"
#include "utilities/operations/KUSingleThreadOperationQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>

namespace {

const QString kKXDuplicateAlertMessage = QStringLiteral("Duplicate file names speficied!");
const QString kKXDuplicateAlertInformative =
    QStringLiteral("Your current settings will result in two or more destination files named equally. Please change your "
                   "'Path wildcards' or the selection of clips to avoid this situation.");
const QString kKXPlaceholderAlertMessage = QStringLiteral("For some files not all wildcards can be resolved!");
const QString kKXPlaceholderAlertInformative = QStringLiteral(
    "The selected destination paths contain wildcards that can not be resolved using clip metadata.\n\nA placeholder "
    "will be used for those wildcards, this may lead to conflicts with already existing files.\n\nTo avoid this, adjust "
    "your wildcards or choose \"Always preserve folder structure\" for documents in the options.");
const QString kKXPlaceholderLogHeader = QStringLiteral("The following destination paths contain metadata placeholders:\n\n");

QWidget* kxWizardWindow(KXWizardViewController& wizard)
{
    // A panel's own window is preferred as the parent for alerts; otherwise the window around the
    // view is used, and null when there is no view.
    if (auto* panel = dynamic_cast<KXWizardPanelController*>(&wizard); panel && panel->panel())
        return panel->panel();
    return wizard.view() ? wizard.view()->window() : nullptr;
}

} // namespace

KXSerialRunOperation::KXSerialRunOperation(QList<KPOperationRef> operations, std::function<void()> done,
                                           std::function<void()> before)
    : mOperations(std::move(operations)), mDone(std::move(done)), mBefore(std::move(before))
{
}

void KXSerialRunOperation::main()
{
    // Runs even when the operation has already been cancelled, as does mDone below; only the
    // wrapped operations are skipped.
    if (mBefore)
        mBefore();
    QList<KPOperationRef> operations;
    {
        // The list is copied and the lock released before anything runs. Holding it during the run
        // would make cancel() wait until the work it should stop is over.
        std::lock_guard lock(mMutex);
        operations = mOperations;
    }
    if (!isCancelled()) {
        KUSingleThreadOperationQueue queue;
        queue.addOperations(operations, true);
    }
    {
        std::lock_guard lock(mMutex);
        // This list and the local copy are both emptied before mDone is posted, so this operation
        // no longer keeps the planned ones alive when the callback runs.
        mOperations.clear();
    }
    operations.clear();
    // Queued to the application object's thread, so mDone can touch widgets. It is posted after a
    // cancel too, so the receiver cannot assume that the plan was completed.
    if (mDone)
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(mDone), Qt::QueuedConnection);
}

void KXSerialRunOperation::cancel()
{
    // The flag is set first, so a main() that has not tested it yet skips the run. If main() is
    // already past that test, the operations are cancelled one by one below; once it has ended the
    // list is empty.
    KPOperation::cancel();
    QList<KPOperationRef> operations;
    {
        std::lock_guard lock(mMutex);
        operations = mOperations;
    }
    for (const KPOperationRef& operation : operations)
        operation->cancel();
}

// Makes one pass over the plan and records the earliest placeholder, the earliest duplicated entry
// and a count per path; -1 means that none was found.
KXPlannedDestinationCheck::KXPlannedDestinationCheck(const QList<KXPlannedDestination>& planned) : mPlanned(planned)
{
    mCounts.reserve(planned.size());
    for (qsizetype i = 0; i < planned.size(); ++i) {
        const KXPlannedDestination& entry = planned[i];
        if (mFirstPlaceholder < 0 && entry.containsNullPlaceholder)
            mFirstPlaceholder = i;
        // Case is folded only for entries on case-insensitive volumes, so there "/A/Clip.mov" and
        // "/A/clip.mov" share one count, while elsewhere they are two paths.
        Count& count = mCounts[entry.caseInsensitive ? entry.absolutePath.toCaseFolded() : entry.absolutePath];
        // firstIndex stays at a path's first entry. In the plan X, Y, Y, X the path Y reaches two
        // first and sets the result to 1, then X lowers it to 0.
        if (count.count == 0)
            count.firstIndex = i;
        // The first entry of the plan that is planned more than once is the earliest first
        // index among the paths counted twice.
        if (++count.count == 2 && (mFirstDuplicate < 0 || count.firstIndex < mFirstDuplicate))
            mFirstDuplicate = count.firstIndex;
    }
}

QString KXPlannedDestinationCheck::duplicateLogText() const
{
    // Lines show the path as its first entry spells it, not the folded key, and are sorted because
    // the hash has no fixed order. "Clip.mov" followed by "clip.mov" on a folding volume gives one
    // line, "Clip.mov - 2 times".
    QList<std::pair<QString, int>> lines;
    for (auto it = mCounts.cbegin(); it != mCounts.cend(); ++it)
        if (it->count > 1)
            lines.append({mPlanned[it->firstIndex].absolutePath, it->count});
    std::sort(lines.begin(), lines.end());
    QString text;
    for (const auto& [path, count] : lines)
        text += QStringLiteral("%1 - %2 times\n").arg(path).arg(count);
    return text;
}

QString KXPlannedDestinationCheck::placeholderLogText() const
{
    // Keeps the order of the plan, and a path planned twice is listed twice.
    QString text = kKXPlaceholderLogHeader;
    for (const KXPlannedDestination& entry : mPlanned)
        if (entry.containsNullPlaceholder)
            text += entry.absolutePath + QLatin1Char('\n');
    return text;
}

KXCopyWizard::KXCopyWizard() = default;

KXCopyWizard::~KXCopyWizard()
{
    // Operations still running keep the queue until they are done.
    if (mDryRunQueue)
        mDryRunQueue->cancelAllOperations();
}

// Null tells wizardShouldFinish that there is nothing to plan, so a subclass that does not
// override this finishes without a check.
std::shared_ptr<KXModalOperationFactory> KXCopyWizard::modalOperationFactory()
{
    return nullptr;
}

bool KXCopyWizard::respondsToWizardOperation(KXWizardDelegateOperation operation) const
{
    return operation == KXWizardDelegateOperation::ShouldFinish || KXWizard::respondsToWizardOperation(operation);
}

std::shared_ptr<KDManagedObjectContext> KXCopyWizard::dummyCopyTasksContext() const
{
    // A context set on the wizard takes precedence over the model manager's shared one.
    return mDummyContext ? mDummyContext : KXModelManager::sharedModelManager()->managedObjectContextForDummyCopyTasks();
}

bool KXCopyWizard::wizardShouldFinish(KXWizardViewController& wizard)
{
    // Finishing again while a plan runs is refused; the running plan decides.
    if (mChecking)
        return false;
    std::shared_ptr<KXModalOperationFactory> factory = modalOperationFactory();
    const std::shared_ptr<KDManagedObjectContext> context = factory ? dummyCopyTasksContext() : nullptr;
    if (!factory || !context)
        return true;
    // Nothing of an earlier plan survives.
    context->lock();
    context->rollback();
    context->unlock();
    factory->setManagedObjectContext(context);
    const QList<KPOperationRef> operations = factory->dummyCopyJobOperations();
    // Set before the operation is queued and cleared in dryRunDidEnd, which has to run before
    // another finish can be tried.
    mChecking = true;
    wizard.setBusy(true);
    if (!mDryRunQueue) {
        mDryRunQueue = std::make_shared<KPOperationQueue>();
        mDryRunQueue->setName(QStringLiteral("com.korvane.copyWizard.dryRun"));
        // One at a time, since the dry runs share the dummy context.
        mDryRunQueue->setMaxConcurrentOperationCount(1);
    }
    // Weak, because the panel or the wizard may be gone before the plan ends. The factory is
    // captured strongly, as the result is read from it.
    const std::weak_ptr<KPObject> engine = wizard.shared_from_this();
    const std::weak_ptr<KPObject> self = shared_from_this();
    mDryRunQueue->addOperation(std::make_shared<KXSerialRunOperation>(operations, [self, engine, factory] {
        if (auto wizard = std::static_pointer_cast<KXCopyWizard>(self.lock()))
            wizard->dryRunDidEnd(engine, factory);
    }));
    // Not a refusal of the copy: dryRunDidEnd calls finish later if the plan passes.
    return false;
}

void KXCopyWizard::dryRunDidEnd(const std::weak_ptr<KPObject>& engine, const std::shared_ptr<KXModalOperationFactory>& factory)
{
    // Cleared before the early return, so the wizard does not stay locked when the panel has
    // closed.
    mChecking = false;
    auto wizard = std::dynamic_pointer_cast<KXWizardViewController>(engine.lock());
    // The panel closed while the plan ran: nothing is left to finish.
    if (!wizard || !wizard->delegate())
        return;
    wizard->setBusy(false);
    QWidget* window = kxWizardWindow(*wizard);
    const std::shared_ptr<KXRegisterCopyJobsAndTasksOperation> job = factory->registerCopyJobsAndTasksOperation();
    if (job && job->isFailed()) {
        // The registration refuses a plan that copies two files to one path; the operator is
        // told which paths, else why the copy cannot be planned. Never finished on a failure.
        const QList<KXPlannedDestination> planned = plannedDestinations(unrefusedDestinationPaths(*factory));
        if (KXPlannedDestinationCheck(planned).firstDuplicateIndex() >= 0) {
            // The result can be dropped: with a duplicate present, the check returns false
            // whatever the operator answers.
            checkPlannedDestinations(planned, window);
            return;
        }
        KPAlert alert;
        alert.messageText = QStringLiteral("The copy could not be planned");
        alert.informativeText = job->error().localizedFailureReason();
        KPPresenter::shared().runModalAlert(alert, window);
        return;
    }
    if (checkPlannedDestinations(plannedDestinations(resolvedDestinationPaths(*factory)), window))
        wizard->finish();
}

// Works out the paths directly from the factory's IDs, because resolvedDestinationPaths returns
// nothing for a failed registration. It yields one path per clip and destination, so 3 clips and 2
// destinations give up to 6.
QList<KXDestinationPathRef> KXCopyWizard::unrefusedDestinationPaths(KXModalOperationFactory& factory)
{
    const std::shared_ptr<KDManagedObjectContext> context = factory.managedObjectContext();
    const std::optional<KXObjectIDList> destinationIDs = factory.destinationPathIDs();
    const std::optional<KXObjectIDList> resourceIDs = factory.videoResourceIDs();
    const std::optional<KXObjectIDList> versionIDs = factory.videoVersionIDs();
    if (!context || !destinationIDs || !resourceIDs || !versionIDs)
        return {};
    QList<KXDestinationPathRef> paths;
    context->lock();
    const auto object = [&](const KPManagedObjectID& id) { return context->existingObjectWithPermanentID(id); };
    const QString sourceFolderName = factory.sourceFolder() ? factory.sourceFolder()->name() : QString();
    const QString destinationFolderName = factory.destinationFolder() ? factory.destinationFolder()->name() : QString();
    // Version and media file are paired by index up to the end of the shorter list. A pair is
    // skipped when either object is not found in this context or has another type.
    for (qsizetype i = 0; i < versionIDs->size() && i < resourceIDs->size(); ++i) {
        const auto version = std::dynamic_pointer_cast<KXVersion>(object(versionIDs->at(i)));
        const auto resource = std::dynamic_pointer_cast<KXVideoResource>(object(resourceIDs->at(i)));
        if (!version || !resource)
            continue;
        for (const KPManagedObjectID& id : *destinationIDs)
            if (const auto destination = std::dynamic_pointer_cast<KXDestinationPath>(object(id)))
                if (const KXDestinationPathRef path = KXCopyTaskFactory::resolvedDestinationPathForDestinationPath(
                        destination, sourceFolderName, destinationFolderName, resource, version, std::nullopt))
                    paths.append(path);
    }
    context->unlock();
    return paths;
}

QList<KXDestinationPathRef> KXCopyWizard::resolvedDestinationPaths(KXModalOperationFactory& factory)
{
    const std::shared_ptr<KXRegisterCopyJobsAndTasksOperation> job = factory.registerCopyJobsAndTasksOperation();
    const std::shared_ptr<KDManagedObjectContext> context = factory.managedObjectContext();
    // The stored job can be read only after the registration has finished without failure and left
    // an ID.
    if (!job || !job->isFinished() || job->isFailed() || job->jobID().isNull() || !context)
        return {};
    QList<KXDestinationPathRef> paths;
    context->lock();
    // Paths are collected task by task, children of other types being passed over. This order
    // gives the indexes by which the check compares placeholders and duplicates.
    if (const auto stored = std::dynamic_pointer_cast<KXActivityJob>(context->existingObjectWithPermanentID(job->jobID())))
        for (const KXActivityTaskRef& child : stored->children())
            if (const auto task = std::dynamic_pointer_cast<KXCopyTask>(child))
                for (const KXDestinationPathRef& path : task->resolvedDestinationPaths())
                    if (path)
                        paths.append(path);
    context->unlock();
    return paths;
}

// Makes the same plan as wizardShouldFinish, but on a local queue, reading the paths right after
// it, with no busy state, alerts or finish.
QList<KXDestinationPathRef> KXCopyWizard::createDummyResolvedDestinationPaths()
{
    std::shared_ptr<KXModalOperationFactory> factory = modalOperationFactory();
    const std::shared_ptr<KDManagedObjectContext> context = factory ? dummyCopyTasksContext() : nullptr;
    if (!factory || !context)
        return {};
    context->lock();
    context->rollback();
    context->unlock();
    factory->setManagedObjectContext(context);
    {
        KUSingleThreadOperationQueue queue;
        queue.addOperations(factory->dummyCopyJobOperations(), true);
    }
    return resolvedDestinationPaths(*factory);
}

bool KXCopyWizard::isCaseInsensitiveFileSystemType(const QString& type)
{
    // The match is exact and in lower case; a type that is not listed has its paths compared with
    // case.
    return type == QLatin1String("exfat") || type == QLatin1String("msdos") || type == QLatin1String("ntfs") ||
           type == QLatin1String("smbfs") || type == QLatin1String("hfs");
}

QList<KXPlannedDestination> KXCopyWizard::plannedDestinations(const QList<KXDestinationPathRef>& paths)
{
    QList<KXPlannedDestination> planned;
    planned.reserve(paths.size());
    // Remembers the answer per volume, so the file system type is examined once and not for each
    // path. The raw pointers serve as keys during this call only.
    QHash<const KXVolume*, bool> folding;
    for (const KXDestinationPathRef& path : paths) {
        KXPlannedDestination entry;
        entry.absolutePath = path->absolutePath();
        // An unknown placeholder state counts as none.
        entry.containsNullPlaceholder = path->containsNullPlaceholder().value_or(false);
        if (const KXVolumeRef volume = path->volumeInfo()) {
            auto it = folding.constFind(volume.get());
            if (it == folding.cend())
                it = folding.insert(volume.get(), isCaseInsensitiveFileSystemType(volume->fileSystemType()));
            entry.caseInsensitive = *it;
        }
        planned.append(entry);
    }
    return planned;
}

bool KXCopyWizard::checkPlannedDestinations(const QList<KXPlannedDestination>& planned, QWidget* window)
{
    const KXPlannedDestinationCheck check(planned);
    const qsizetype duplicate = check.firstDuplicateIndex();
    // With a placeholder at 1 and a duplicate at 3, the placeholder question comes first and the
    // duplicate alert follows if the operator continues. With the placeholder at 4 and the
    // duplicate at 2, or both at the same index, only the duplicate alert is shown.
    const qsizetype placeholder = check.firstPlaceholderIndex();
    // The walk meets the first placeholder before the first duplicate only when it comes
    // earlier; "Continue Anyways" is asked once and lets the walk go on.
    if (placeholder >= 0 && (duplicate < 0 || placeholder < duplicate)) {
        KPAlert alert;
        alert.messageText = kKXPlaceholderAlertMessage;
        alert.informativeText = kKXPlaceholderAlertInformative;
        alert.buttons = {QStringLiteral("Continue Anyways"), QStringLiteral("Cancel"), QStringLiteral("Show Log")};
        alert.escapeButton = 1;
        const int response = KPPresenter::shared().runModalAlert(alert, window);
        if (response == KPAlertThirdButtonReturn)
            writeLog(metadataPlaceholdersLogName, check.placeholderLogText(), window);
        // Only "Continue Anyways" goes on; "Show Log" opens the log and then stops the finish just
        // as "Cancel" does.
        if (response != KPAlertFirstButtonReturn)
            return false;
    }
    if (duplicate < 0)
        return true;
    KPAlert alert;
    alert.messageText = kKXDuplicateAlertMessage;
    alert.informativeText = kKXDuplicateAlertInformative;
    alert.buttons = {QStringLiteral("OK"), QStringLiteral("Show Log")};
    if (KPPresenter::shared().runModalAlert(alert, window) == KPAlertSecondButtonReturn)
        writeLog(duplicatePathsLogName, check.duplicateLogText(), window);
    // Duplicates cannot be overridden: both buttons keep the wizard open.
    return false;
}

// Writes to a fixed name in the temporary directory, so a new log replaces the previous one of
// that name, and then opens it.
bool KXCopyWizard::writeLog(const QString& fileName, const QString& text, QWidget* window)
{
    const QString path = QDir(KPFolders::temporaryDirectory()).filePath(fileName);
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    // A short write counts as a failure. QSaveFile replaces the target only on commit, so after a
    // failed write an earlier log is still intact.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!written) {
        KPAlert alert;
        alert.messageText = QStringLiteral("The log file could not be written");
        // The two-argument form fills both places in one pass, so a percent sign in the path is
        // not taken for a place marker.
        alert.informativeText = QStringLiteral("%1: %2").arg(path, file.errorString());
        KPPresenter::shared().runModalAlert(alert, window);
        return false;
    }
    KPWorkspace::openURL(QUrl::fromLocalFile(path));
    return true;
}
