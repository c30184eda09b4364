/*
 * Runs a copy job. Each task gets fresh bundles beside its destinations and a tool operation that
 * writes into them; the operation goes to the queue for small tasks or to the main one, or waits
 * until a slot is free. Tool statuses come back on a serial path, are turned into task statuses,
 * and reach the dispatcher once the copies they report are recorded. The job ends when all
 * children have ended and no status is in hand, after which MHL work may follow. mHandOffLock
 * guards the hand-off state, mInfosLock the kept statuses and mRecordingStatusesLock the counts.
 */
#include "jobs/engine/KXCopyJobOperation.h"

#include "datastore/KDManagedObjectContext.h"
#include "jobs/common/KXCopyOptionFactory.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/common/internal/KXJobsLog.h"
#include "jobs/engine/dispatch/KXWorkDispatcher.h"
#include "jobs/engine/dispatch/internal/KXHeraldNotifier.h"
#include "jobs/engine/internal/KXCopyJobRecording.h"
#include "jobs/engine/tools/KXKvnCopyTaskController.h"
#include "jobs/engine/tools/KXLocalTaskOperation.h"
#include "jobs/engine/tools/internal/KVNFileToolsError.h"
#include "logging/KULogger.h"
#include "mediafiles/XBEnumerations.h"
#include "model/KXActivityJob.h"
#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXGeneralCopyOptionsBlob.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPPathString.h"

#include <QDateTime>
#include <utility>

KP_REGISTER_ABSTRACT_CLASS(KXCopyJobOperation, KXJobOperation);

namespace {
// The limit itself still counts as small: 4999999 bytes takes the small queue, 5000000 does not.
constexpr qint64 kKXCopySmallTaskMaximumSize = 4999999;
} // namespace

std::recursive_mutex& KXCopyJobOperation::taskPreparationLock()
{
    static std::recursive_mutex* lock = new std::recursive_mutex(); // "taskPreperationLock", never destroyed
    return *lock;
}

KPOperationQueue& KXCopyJobOperation::labelQueue()
{
    // One operation at a time, shared by all copy jobs of the process.
    static KPOperationQueue* queue = [] {
        auto* q = new KPOperationQueue(); // lives until the process ends
        q->setMaxConcurrentOperationCount(1);
        return q;
    }();
    return *queue;
}

KXCopyJobOperation::KXCopyJobOperation(const KXActivityJob& job) : KXJobOperation(job)
{
    auto& mutableJob = const_cast<KXActivityJob&>(job);
    // A job outside any context has no tasks to read here, and its waiting flag is left alone.
    if (KDManagedObjectContext* context = mutableJob.managedObjectContext()) {
        KXJobsModelAccess::Transaction transaction(context);
        const QList<KXActivityTaskRef> children = mutableJob.children();
        for (const KXActivityTaskRef& child : children) {
            auto task = std::dynamic_pointer_cast<KXCopyTask>(child);
            if (!task)
                continue;
            const KXGeneralCopyOptionsBlobRef blob = task->generalCopyOptions();
            // The flag is raised before any copy starts, so the job is not shown as done between
            // its last copy and its MHL file. endWaitForPostprocessing takes it down again.
            if (blob && blob->hashModeIdentifier() == XBEnumHashModeMHL()->identifier())
                mutableJob.setWaitForPostprocessing(true);
            break; // one task decides for the job
        }
        transaction.end();
    }
    // A width of 1 also turns the small queue off, since takesSmallTaskQueue asks for more than 1.
    if (!allowParallelCopy())
        taskQueue().setMaxConcurrentOperationCount(1);
}

KXCopyJobOperation::~KXCopyJobOperation() = default;

// Fetches the job anew by its ID from the main context, so callers need to keep no model object
// across threads. A job deleted in the meantime is passed over.
void KXCopyJobOperation::endWaitForPostprocessing(const KPManagedObjectID& jobID, KXWorkDispatcher& dispatcher)
{
    const std::shared_ptr<KDManagedObjectContext> context = KXJobsModelAccess::mainContext();
    if (!context)
        return;
    KXActivityJobRef job;
    {
        KXJobsModelAccess::Transaction transaction(context.get());
        job = std::dynamic_pointer_cast<KXActivityJob>(context->existingObjectWithPermanentID(jobID));
        if (job)
            job->setWaitForPostprocessing(false);
    }
    // Told after the transaction's block has closed, so the dispatcher works on the job with the
    // flag already down.
    if (job)
        dispatcher.updateJobAfterPostProcessing(*job);
}

QList<QVariantMap> KXCopyJobOperation::finishedOperationsTaskInfos() const
{
    std::lock_guard lock(mInfosLock);
    return mFinishedOperationsTaskInfos;
}

QHash<QString, QString> KXCopyJobOperation::resolvedUnificationStrings() const
{
    return mResolvedUnificationStrings;
}

std::shared_ptr<KXGeneralCopyOptions> KXCopyJobOperation::copyOptionsOfTask(const KXCopyTaskRef& task)
{
    return KXCopyOptionFactory::sharedFactory().generalCopyOptionsFromBlob(task ? task->generalCopyOptions() : nullptr);
}

// Makes the status of a task that failed before its tool ran. It is marked finished as well as
// failed, because no tool will send a final status for it.
QVariantMap KXCopyJobOperation::taskStatusWithErrorMessage(const QString& message, const QString& shortMessage,
                                                           const QString& taskUID) const
{
    KU_LOG(0, "error", KXJobsModuleName, kpFormat(QStringLiteral("%@"), message));
    return {{KXActivityTaskStatusUUID, taskUID},
            {KXActivityTaskStatusIsFailed, true},
            {KXActivityTaskStatusIsFinished, true},
            {KXActivityTaskStatusFinishDate, QDateTime::currentDateTime()},
            {KXActivityTaskStatusError, message},
            {KXActivityTaskStatusShortError, shortMessage.isNull() ? QStringLiteral("Destination failed") : shortMessage}};
}

// The base has no copy item to offer; callers must expect null.
KXCopyItemRef KXCopyJobOperation::createCopyItemForCopyTask(const KXCopyTaskRef&) const
{
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Bundles and the tool task

QString KXCopyJobOperation::copyBundleNameForCopyTask(const KXCopyTaskRef& task)
{
    // A null task or an empty identifier gives "XXXXXXXX.kvncopy"; executableTaskForCopyTask
    // refuses such tasks.
    return KXCopyBundle::bundleNameForIdentifier(task ? task->uid() : QString());
}

QString KXCopyJobOperation::relativePathForResolvedDestinationPath(const KXDestinationPathRef& path)
{
    return kpLastPathComponent(path ? path->absolutePath() : QString());
}

QString KXCopyJobOperation::basePathForResolvedDestinationPath(const KXDestinationPathRef& path)
{
    return kpStringByDeletingLastPathComponent(path ? path->absolutePath() : QString());
}

// The bundle lies next to the final file: for "/V/Day1/clip.mov" and a task identifier beginning
// "12345678" it is "/V/Day1/12345678.kvncopy". Being in the same folder, its contents need to move
// up just one level.
QString KXCopyJobOperation::copyBundlePathForTask(const KXCopyTaskRef& task, const KXDestinationPathRef& path)
{
    return kpStringByAppendingPathComponent(basePathForResolvedDestinationPath(path), copyBundleNameForCopyTask(task));
}

QStringList KXCopyJobOperation::pathsForTask(const KXCopyTaskRef& task)
{
    QStringList paths;
    // The tool is given the final name inside the bundle, such as
    // "/V/Day1/12345678.kvncopy/clip.mov", one path per destination and in the destinations'
    // order.
    for (const KXDestinationPathRef& path : task->resolvedDestinationPaths())
        paths.append(kpStringByAppendingPathComponent(copyBundlePathForTask(task, path),
                                                      relativePathForResolvedDestinationPath(path)));
    return paths;
}

// Makes new handles from the task's resolved paths on every call, so creation and removal meet the
// same folders only as long as those paths and the identifier stay the same.
QList<KXCopyBundleRef> KXCopyJobOperation::copyBundlesForCopyTask(const KXCopyTaskRef& task)
{
    QStringList bundlePaths;
    for (const KXDestinationPathRef& path : task->resolvedDestinationPaths())
        bundlePaths.append(copyBundlePathForTask(task, path));
    return KXCopyBundle::copyBundlesWithPaths(bundlePaths);
}

bool KXCopyJobOperation::createCopyBundlesForCopyTask(const KXCopyTaskRef& task, KPError* error)
{
    // Stops at the first failure and leaves the bundles made so far; the next start of the task
    // clears them.
    for (const KXCopyBundleRef& bundle : copyBundlesForCopyTask(task))
        if (!bundle->createBundle(error))
            return false;
    return true;
}

bool KXCopyJobOperation::removeCopyBundlesForCopyTask(const KXCopyTaskRef& task, KPError* error)
{
    // Bundles that are already gone count as removed, so this can be repeated after a partial
    // failure.
    for (const KXCopyBundleRef& bundle : copyBundlesForCopyTask(task))
        if (!bundle->deleteBundle(error))
            return false;
    return true;
}

// Describes the tool run without starting it. The task must have a source and an identifier,
// because later statuses are matched to it by that identifier; without them the result is null.
KXTaskRef KXCopyJobOperation::executableTaskForCopyTask(const KXCopyTaskRef& task) const
{
    const KXVideoResourceRef source = task ? task->sourceResource() : nullptr;
    if (!source || task->uid().isEmpty())
        return nullptr;
    const std::shared_ptr<KXGeneralCopyOptions> options = copyOptionsOfTask(task);
    const KUEnumElementRef hashMode = options->hashMode() ? options->hashMode()->selectedElement() : nullptr;
    // The destinations are the paths inside the bundles, so the overwrite flag applies there and
    // not to a file that already has the final name. Without a selected hash mode "mhl" is passed.
    const QVariantMap properties{
        {QStringLiteral("sourcePath"), source->absolutePath()},
        {QStringLiteral("destinationPaths"), pathsForTask(task)},
        {QStringLiteral("sequenceFlag"), source->isSequence()},
        {QStringLiteral("preservePathLevels"), 0u},
        {QStringLiteral("forceOverwrite"), true},
        {QStringLiteral("hashMode"), hashMode ? hashMode->representedObject() : QVariant(QStringLiteral("mhl"))},
        {QStringLiteral("numberOfFiles"), source->numberOfFiles()},
        {QStringLiteral("shouldSkipVerification"), options->shouldSkipVerification().value_or(false)},
    };
    return std::make_shared<KXTask>(task->uid(), KXKvnCopyTaskType, KXTaskCreatorKorvaneJobs,
                                    QDateTime::currentDateTime(), properties);
}

// Returns a status only when the task failed before its tool could be queued. An empty result
// means that statuses will come from the tool, or from the cancellation if the job has been
// stopped.
std::optional<QVariantMap> KXCopyJobOperation::startActivityTask(const KXActivityTaskRef& activityTask)
{
    auto task = std::dynamic_pointer_cast<KXCopyTask>(activityTask);
    const QString uid = activityTask ? activityTask->uid() : QString();
    if (!task)
        return taskStatusWithErrorMessage(QStringLiteral("Could not create executable for copy task"),
                                          QStringLiteral("Internal error"), uid);
    // The texts name the path the system refused and its reason.
    auto bundleFailure = [&](const QString& message, const KPError& error) {
        return taskStatusWithErrorMessage(kpFormat(QStringLiteral("%@: %@: %@"), message,
                                                   error.userInfoValue(KPFilePathErrorKey).toString(),
                                                   error.localizedDescription()),
                                          QStringLiteral("Bundle creation failed"), uid);
    };
    KPError error;
    // Must come before the creation: createBundle accepts an existing folder as it is, so files
    // left by an earlier run would otherwise be taken over into this one.
    if (!removeCopyBundlesForCopyTask(task, &error))
        return bundleFailure(QStringLiteral("Could not remove old kvncopy bundles for copy task"), error);
    if (!createCopyBundlesForCopyTask(task, &error))
        return bundleFailure(QStringLiteral("Could not create kvncopy bundles for copy task"), error);
    const KXTaskRef tool = executableTaskForCopyTask(task);
    if (!tool)
        return taskStatusWithErrorMessage(QStringLiteral("Could not create executable for copy task"),
                                          QStringLiteral("Internal error"), uid);
    auto operation = std::make_shared<KXLocalTaskOperation>(tool, asTaskDelegate(), QVariant::fromValue(task->objectID()));
    const bool small = takesSmallTaskQueue(task);
    // Held from the test of the stop flag to the hand-off, so a cancellation cannot slip in
    // between and miss an operation that is queued a moment later.
    std::lock_guard lock(mHandOffLock);
    if (mHandOffStopped)
        return std::nullopt; // the cancellation's worker reports the task as aborted
    if (small) {
        // Small tasks always pass through the waiting list, even with a free slot, which keeps
        // them in their order of arrival.
        mWaitingSmallTasks.append(operation);
        handOffWaitingSmallTasksLocked();
    } else if (!mLendsTaskQueue && mTaskQueueRuns >= taskQueue().maxConcurrentOperationCount()) {
        const KXVideoResourceRef source = task->sourceResource();
        // Until all tasks are started, the main queue receives no more than it can run. With a
        // width of 4 the fifth large task waits here with its size, so that activityTasksStarted
        // can still sort it.
        mWaitingTasks.append({source ? source->fileSize().value_or(0) : 0, operation});
    } else {
        ++mTaskQueueRuns;
        // The value tells which queue took the operation: false for the main one, true for the
        // small one. The pointer serves as a key for finding the entry again.
        mQueuedTaskOperations.insert(operation.get(), false);
        taskQueue().addOperation(operation);
    }
    return std::nullopt;
}

// The caller must hold mHandOffLock. Fills the small queue first; once the main queue lends its
// slots, it takes small tasks too while it has fewer runs than its width.
void KXCopyJobOperation::handOffWaitingSmallTasksLocked()
{
    while (!mWaitingSmallTasks.isEmpty() && !mHandOffStopped) {
        const bool smallQueueFree = mSmallTaskQueueRuns < smallTaskQueue().maxConcurrentOperationCount();
        if (!smallQueueFree) {
            const qint64 width = taskQueue().maxConcurrentOperationCount();
            // With a width of 4 and three runs one small task is lent a slot, and with four it
            // waits. A width below 1 gives no number to compare with, so nothing is lent.
            if (!mLendsTaskQueue || width < 1 || mTaskQueueRuns >= width)
                return;
        }
        const KXLocalTaskOperationRef operation = mWaitingSmallTasks.takeFirst();
        // The entry and the count are set before the operation is queued, so its end always finds
        // them.
        mQueuedTaskOperations.insert(operation.get(), smallQueueFree);
        if (smallQueueFree) {
            ++mSmallTaskQueueRuns;
            smallTaskQueue().addOperation(operation);
        } else {
            ++mTaskQueueRuns;
            taskQueue().addOperation(operation);
        }
    }
}

// Frees the slot of an ended operation and gives it to a waiting small task. Large tasks need no
// such step, as activityTasksStarted hands them all over.
void KXCopyJobOperation::noteTaskOperationEnded(const KXLocalTaskOperation* operation)
{
    std::lock_guard lock(mHandOffLock);
    const auto queued = mQueuedTaskOperations.constFind(operation);
    if (queued == mQueuedTaskOperations.constEnd())
        return; // its end was noted before (the last status comes twice)
    --(queued.value() ? mSmallTaskQueueRuns : mTaskQueueRuns);
    // Removing the entry is what makes a second call for the same operation harmless; without it
    // the count would drop twice and too many tasks would be let through.
    mQueuedTaskOperations.erase(queued);
    handOffWaitingSmallTasksLocked();
}

// Called when every task has been through startActivityTask. From here on the order of the large
// tasks is known, so they are all queued and spare slots may go to small ones.
void KXCopyJobOperation::activityTasksStarted()
{
    std::lock_guard lock(mHandOffLock);
    mLendsTaskQueue = true;
    // Largest first, so that a long copy does not start last and run on alone. Equal sizes keep
    // their order: 5, 20, 9 becomes 20, 9, 5.
    std::stable_sort(mWaitingTasks.begin(), mWaitingTasks.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [bytes, operation] : std::as_const(mWaitingTasks)) {
        if (mHandOffStopped)
            break;
        // Counts queued operations as well as running ones: with six handed over and a width of 4,
        // small tasks get a slot here only after three have ended.
        ++mTaskQueueRuns;
        mQueuedTaskOperations.insert(operation.get(), false);
        taskQueue().addOperation(operation);
    }
    mWaitingTasks.clear();
    handOffWaitingSmallTasksLocked();
}

// Stops further hand-offs and drops what still waits. Operations already in a queue are not
// touched here, and their ends are still counted.
void KXCopyJobOperation::taskOperationsWillStop()
{
    std::lock_guard lock(mHandOffLock);
    mHandOffStopped = true;
    mWaitingSmallTasks.clear();
    mWaitingTasks.clear();
}

bool KXCopyJobOperation::takesSmallTaskQueue(const KXCopyTaskRef& task) const
{
    const KXVideoResourceRef source = task->sourceResource();
    // An unknown size counts as 0, so such a task is treated as small.
    const qint64 size = source ? source->fileSize().value_or(0) : 0;
    return size <= kKXCopySmallTaskMaximumSize && taskQueue().maxConcurrentOperationCount() > 1 && allowParallelCopy();
}

// ---------------------------------------------------------------------------------------------
// Status handling

void KXCopyJobOperation::taskOperationReceivedStatusInfo(KXLocalTaskOperation* operation, const QVariantMap& statusInfo)
{
    // Read now, so that the queued block needs nothing from the operation, which may be gone by
    // the time it runs.
    const QString uid = operation->taskUID();
    const QVariant taskID = operation->taskObjectID();
    auto self = std::static_pointer_cast<KXCopyJobOperation>(shared_from_this());
    progressProcessingQueue().addOperation(std::make_shared<KXCopyJobBlockOperation>(
        [self, statusInfo, uid, taskID] { self->handleStatusInfo(statusInfo, uid, taskID); }));
    // The slot is freed here and not in handleStatusInfo, so the next copy can start while this
    // status is still being processed.
    if (statusInfo.contains(KXTaskStatusInfoTerminationDateKey))
        noteTaskOperationEnded(operation);
}

// Turns one tool status into a task status and sees it to the dispatcher. A final status also
// marks the child's end and runs the success or failure handling; if that produced records, the
// status is held back until they are written.
void KXCopyJobOperation::handleStatusInfo(const QVariantMap& statusInfo, const QString& uid, const QVariant& taskID)
{
    // The destinations a successful run reports, recorded before its status is handed on.
    QList<KXCopyResourceRecording> recordings;
    struct Collect
    {
        QList<KXCopyResourceRecording>* previous;
        // Puts the former pointer back on every way out, so it cannot go on pointing to this
        // call's local list.
        ~Collect() { kxCopyStatusRecordings = previous; }
    } collect{kxCopyStatusRecordings};
    kxCopyStatusRecordings = &recordings;
    // Counted before the task's end is marked: the job does not end while a status is in hand.
    // Released when the status has been handed on, or when handling it failed.
    struct InHand
    {
        KXCopyJobOperation* operation;
        bool held = true;
        void release()
        {
            // The exchange lets the count drop once, however often release is called; the
            // destructor calls it again after an explicit release.
            if (!std::exchange(held, false))
                return;
            std::lock_guard lock(operation->mRecordingStatusesLock);
            --operation->mStatusesInHand;
        }
        ~InHand() { release(); }
    } inHand{this};
    {
        std::lock_guard lock(mRecordingStatusesLock);
        ++mStatusesInHand;
    }
    QVariantMap status;
    insertProgressEntries(statusInfo, status);
    status.insert(KXActivityTaskStatusIsStarted, true);
    status.insert(KXActivityTaskStatusStartDate, QDateTime::currentDateTime());
    if (statusInfo.contains(KXTaskStatusInfoExitCodeKey)) {
        status.insert(KXActivityTaskStatusIsFinished, true);
        status.insert(KXActivityTaskStatusFinishDate, QDateTime::currentDateTime());
        const qint64 exitCode = statusInfo.value(KXTaskStatusInfoExitCodeKey).toLongLong();
        // The handling of success or failure depends on this call accepting the end, so a repeated
        // final message does not run it again.
        if (markChildOperationFinished(uid)) {
            // finish() starts the end-of-job work only when this is set, that is, when at least
            // one task got as far as its tool.
            mToolRunEnded.store(true);
            if (exitCode != 0) {
                status.insert(KXActivityTaskStatusIsFailed, true);
                // An exit code without a known error still yields a text, such as "kvncopy exited
                // with code 99".
                const std::optional<KVNCopyError> error = KVNCopyError::errorWithDomain(KVNCopyErrorDomain, exitCode);
                status.insert(KXActivityTaskStatusError,
                              error ? KVNCopyRunErrorDescription(*error,
                                                                 statusInfo.value(KXTaskStatusInfoLastToolError).toString())
                                    : kpFormat(QStringLiteral("kvncopy exited with code %@"), QString::number(exitCode)));
                status.insert(KXActivityTaskStatusShortError, error ? error->shortDescription() : QStringLiteral("Failed"));
                // The failure handler logs the error text, which the tool's own status lacks, so a
                // copy with that entry is passed.
                QVariantMap failedInfo = statusInfo;
                failedInfo.insert(KXActivityTaskStatusError, status.value(KXActivityTaskStatusError));
                handleFailedCopyTaskWithUUID(uid, failedInfo, taskID);
            } else {
                const QVariantMap completion = handleSuccessfullCopyTaskWithUUID(uid, statusInfo, taskID);
                // Entries from the success handler replace those set above, so it can still turn
                // the status into a failure.
                for (auto it = completion.cbegin(); it != completion.cend(); ++it)
                    status.insert(it.key(), it.value());
            }
        }
    }
    if (taskID.isValid())
        status.insert(KXActivityTaskStatusTaskID, taskID);
    status.insert(KXActivityTaskStatusUUID, uid);
    {
        // Only each task's last status is kept: the MHL failure re-sends one per task.
        std::lock_guard lock(mInfosLock);
        // The index gives each task a fixed place in the list: a task first stored at position 3
        // has every later status written there again, and the tasks keep the order in which they
        // first reported.
        const auto known = mFinishedOperationsTaskInfoIndexes.constFind(uid);
        if (known != mFinishedOperationsTaskInfoIndexes.constEnd()) {
            mFinishedOperationsTaskInfos[*known] = status;
        } else {
            mFinishedOperationsTaskInfoIndexes.insert(uid, mFinishedOperationsTaskInfos.size());
            mFinishedOperationsTaskInfos.append(status);
        }
    }
    // Done early because the list is moved away below; nothing may be collected into it after
    // that.
    kxCopyStatusRecordings = collect.previous;
    bool holdBack = !recordings.isEmpty();
    {
        // A later status (a task's second final message, another task's progress) never
        // overtakes one held back for its records: it queues behind it.
        std::lock_guard lock(mRecordingStatusesLock);
        // Test and increment share one lock, so no status can be handed on directly between
        // another's decision to wait and its being counted.
        holdBack = holdBack || mRecordingStatuses > 0;
        if (holdBack)
            ++mRecordingStatuses;
    }
    if (!holdBack) {
        dispatcher().processNewStatus(status);
        // Must precede the check that follows, which gives up while any status, this one included,
        // is still counted.
        inHand.release();
        finishWhenEveryStatusIsHandedOn();
        return;
    }
    auto self = std::static_pointer_cast<KXCopyJobOperation>(shared_from_this());
    // Cleared before the call, since the continuation takes over the count; if both released it,
    // the count would fall below the number of statuses in hand.
    inHand.held = false; // the recorder's hand-on releases it
    // Also called with an empty list when the status merely queues behind an earlier one. The
    // captured reference keeps the operation alive until the continuation has run.
    kxCopyRecordDestinationsThen(std::move(recordings), [self, status](const QString& failure) {
        struct Release
        {
            KXCopyJobOperation& operation;
            ~Release()
            {
                {
                    std::lock_guard lock(operation.mRecordingStatusesLock);
                    --operation.mRecordingStatuses;
                    --operation.mStatusesInHand;
                }
                operation.mRecordingStatusesDone.notify_all();
            }
        };
        {
            // The destructor lowers both counts and wakes the waiters even if the dispatcher
            // throws. The block closes before the finish check, which needs the lowered count.
            Release release{*self};
            // A copy whose record is not in the library is no success.
            self->dispatcher().processNewStatus(failure.isNull() ? status : self->statusWithRecordFailure(status, failure));
        }
        self->finishWhenEveryStatusIsHandedOn();
    });
}

// Returns the status as failed and stores it in place of the kept one. A later MHL failure then
// finds the task already failed and leaves its cause as it is.
QVariantMap KXCopyJobOperation::statusWithRecordFailure(const QVariantMap& status, const QString& failure)
{
    QVariantMap failed = status;
    failed.insert(KXActivityTaskStatusIsFailed, true);
    failed.insert(KXActivityTaskStatusError,
                  kpFormat(QStringLiteral("The copies were not recorded in the library: %@"), failure));
    failed.insert(KXActivityTaskStatusShortError, QStringLiteral("Library error"));
    const QString uid = status.value(KXActivityTaskStatusUUID).toString();
    std::lock_guard lock(mInfosLock);
    if (const auto known = mFinishedOperationsTaskInfoIndexes.constFind(uid); known != mFinishedOperationsTaskInfoIndexes.constEnd())
        mFinishedOperationsTaskInfos[*known] = failed;
    return failed;
}

void KXCopyJobOperation::finishWhenEveryStatusIsHandedOn()
{
    // A child's end is marked before its status is held back or handed on, and the count is
    // read under its lock after that: of two threads ending the last ones, one sees both done.
    {
        std::lock_guard lock(mRecordingStatusesLock);
        if (mStatusesInHand > 0)
            return;
    }
    // Reached after every status, so most calls end here with children still running.
    if (allChildOperationsFinished() && !finished())
        finish();
}

void KXCopyJobOperation::waitUntilTaskStatusesHandedOn()
{
    std::unique_lock lock(mRecordingStatusesLock);
    // Waits for the statuses held back for their records; one that is still being worked out is
    // not counted in this number.
    mRecordingStatusesDone.wait(lock, [this] { return mRecordingStatuses == 0; });
}

// May be called several times and from several threads. An early call returns without effect while
// a status is in hand, and the thread that hands on the last one calls again. A cancelled job
// skips both the wait and the end-of-job work.
void KXCopyJobOperation::finish()
{
    if (!isCancelled()) {
        // A status still in hand (its task's end already marked) finishes the job once it has
        // been handed on: the job's end never comes before a task's completion and records.
        std::lock_guard lock(mRecordingStatusesLock);
        if (mStatusesInHand > 0)
            return;
    }
    // Once every task has ended and at least one reached its tool, whichever thread saw the last
    // one end; a job whose tasks all failed before their tools, or a cancelled one, ends here.
    if (!isCancelled() && mToolRunEnded.load() && allChildOperationsFinished() && !mJobEndQueued.exchange(true)) {
        auto self = std::static_pointer_cast<KXCopyJobOperation>(shared_from_this());
        // Every status of the job is with the dispatcher: its last ones are applied now rather
        // than at the dispatcher's next tick, a second after the last status.
        KPMainThread::perform([self] {
            // Comes before the update so that records still queued are written before the last
            // statuses are applied.
            self->handleSuccessfulJob();
            self->dispatcher().updateTaskTimerFired();
        });
    }
    KXJobOperation::finish();
}

void KXCopyJobOperation::handleFailedCopyTaskWithUUID(const QString& uid, const QVariantMap& statusInfo,
                                                      const QVariant& taskID)
{
    // Filled inside the context's block and used after it, so the notification needs no model
    // object. It stays empty when the task cannot be found, and the failure is still reported.
    QString fileName;
    {
        KXJobsModelAccess::BackgroundContext background(className());
        if (background.context()) {
            const KXCopyTaskRef task = kxCopyFindTask(*background.context(), uid, taskID);
            fileName = kxCopySourceFileName(task);
            // A failed run's bundles hold partial or unverified copies that no record names; a
            // cancelled run keeps them for its restart, which empties them.
            KPError error;
            // A failed removal is logged and does not change the task's result; the next start
            // tries to remove the bundles again.
            if (task && !isCancelled() && !removeCopyBundlesForCopyTask(task, &error))
                KU_LOG(0, "error", KXJobsModuleName,
                       kpFormat(QStringLiteral("Could not remove the copy bundles of the failed task %@: %@"), uid,
                                error.localizedFailureReason()));
        }
    }
    KXHeraldNotifier::sharedNotifier().postNotification(
        QStringLiteral("Copy subtask failed"), kpFormat(QStringLiteral("Failed to copy file %@"), fileName),
        KXHeraldNotificationNameTaskFailed, {});
    KU_LOG(0, "error", KXJobsModuleName,
           kpFormat(QStringLiteral("Copy Task failed: %@"), statusInfo.value(KXActivityTaskStatusError).toString()));
}

// ---------------------------------------------------------------------------------------------
// End of the job

void KXCopyJobOperation::handleSuccessfulJob()
{
    kxCopyJobAssertMainThread();
    // Done first and before the early returns, so the queued records are written even when the job
    // itself can no longer be found.
    kxCopyRecordQueuedResources();
    const std::shared_ptr<KDManagedObjectContext> context = KXJobsModelAccess::mainContext();
    if (!context)
        return;
    context->lock();
    KDContextUnlockOnExit unlock{*context};
    auto job = std::dynamic_pointer_cast<KXActivityJob>(context->existingObjectWithPermanentID(jobID()));
    if (!job)
        return;
    bool mhl = false;
    bool skipsVerification = false;
    // Any task with the MHL mode calls for the MHL step, and any task that skips verification
    // rules it out for the whole job.
    for (const KXActivityTaskRef& child : job->children()) {
        auto task = std::dynamic_pointer_cast<KXCopyTask>(child);
        const KXGeneralCopyOptionsBlobRef blob = task ? task->generalCopyOptions() : nullptr;
        if (!blob)
            continue;
        mhl = mhl || blob->hashModeIdentifier() == XBEnumHashModeMHL()->identifier();
        skipsVerification = skipsVerification || blob->shouldSkipVerification().value_or(false);
    }
    if (mhl && skipsVerification) {
        const KPManagedObjectID id = jobID();
        // No MHL file is made here, but the constructor may have raised the waiting flag, so it
        // has to be taken down or the job would keep waiting. Just the ID is captured, and the job
        // is fetched again later.
        KPMainThread::perform([id] { endWaitForPostprocessing(id, KXWorkDispatcher::sharedDispatcher()); });
    } else if (mhl) {
        doMHLPostProcessingForJob(job);
    }
}

