/*
 * Runs the child tasks of one job as a single concurrent operation that ends once each child is
 * accounted for. The constructor keeps only identifiers; start() fetches the tasks in a background
 * context, starts them and passes statuses to the shared dispatcher. Children are counted in a
 * locked set, and handOnTaskStatus() finishes the operation when the set is full and no claimed
 * status is still on its way. cancel() returns at once and leaves stopping the tools and writing
 * the aborted statuses to a thread of its own.
 */
#include "jobs/engine/KXJobOperation.h"

#include "datastore/KDModelManager.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/common/internal/KXJobsLog.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/engine/dispatch/KXWorkDispatcher.h"
#include "jobs/engine/tools/KXTaskController.h"
#include "logging/KULogger.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXWorkState.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPUserDefaults.h"

#include <QDateTime>
#include <algorithm>
#include <thread>

KP_REGISTER_ABSTRACT_CLASS(KXJobOperation, KUConcurrentOperation);

namespace {
// The child tasks of the identifiers in a locked background context, each fetched alone: one
// that can no longer be fetched is logged and left out (the caller counts it as ended).
QList<KXActivityTaskRef> kxJobFetchChildTasks(KDManagedObjectContext& context, const QList<KPManagedObjectID>& ids,
                                               QList<KPManagedObjectID>* missing)
{
    QList<KXActivityTaskRef> tasks;
    for (const KPManagedObjectID& id : ids) {
        KPError error;
        // An object of another class fails the cast and is treated like one that can't be fetched.
        auto task = std::dynamic_pointer_cast<KXActivityTask>(context.existingObjectWithPermanentID(id, &error));
        if (task) {
            tasks.append(task);
            continue;
        }
        KU_LOG_FUNCTION(0, "error", KXJobsModuleName, kpFormat(QStringLiteral("Child task %@ of a job can no longer be fetched"),
                                                id.description()));
        if (missing)
            missing->append(id);
    }
    return tasks;
}

// The guard's key of a child that could not be fetched: its identifier, never a task uid.
QString kxJobMissingChildKey(const KPManagedObjectID& id)
{
    return QStringLiteral("missing:") + id.description();
}

} // namespace

void KXJobOperation::insertProgressEntries(const QVariantMap& statusInfo, QVariantMap& status)
{
    // Only entries that are present are copied, so a value already in status survives an update
    // that does not mention it.
    if (statusInfo.contains(KXTaskStatusInfoProgressKey))
        status.insert(KXActivityTaskStatusProgress, statusInfo.value(KXTaskStatusInfoProgressKey));
    if (statusInfo.contains(KXTaskStatusInfoSpeedKey))
        status.insert(KXActivityTaskStatusSpeed, statusInfo.value(KXTaskStatusInfoSpeedKey));
    if (statusInfo.contains(KXTaskStatusInfoActivityKey))
        status.insert(KXActivityTaskStatusStatus, statusInfo.value(KXTaskStatusInfoActivityKey));
}

void KXJobOperation::registerDefaults()
{
    KPUserDefaults::standardUserDefaults().registerDefaults({{KXMaxConcurrentTaskCountKey, 2},
                                                             {KXMaxConcurrentRenderTaskCountKey, 1},
                                                             {KXMaxConcurrentJobsCountKey, 1},
                                                             {KXMaxConcurrentRenderJobsCountKey, 1}});
}

KXJobOperation::KXJobOperation(const KXActivityJob& job, const QString& taskCountKey) : mTaskCountKey(taskCountKey)
{
    // Must come before the count is read, so that the registered values are there to fall back on.
    registerDefaults();
    // A configured 0 or -3 becomes 1; the queue below then has room for at least one task.
    mTaskWidth = std::max<qint64>(1, concurrentTaskCount());
    mTaskQueue = std::make_shared<KPOperationQueue>();
    mTaskQueue->setMaxConcurrentOperationCount(mTaskWidth);
    mSmallTaskQueue = std::make_shared<KPOperationQueue>();
    // Fixed at two, whatever the configured task count is.
    mSmallTaskQueue->setMaxConcurrentOperationCount(2);
    mProgressProcessingQueue = std::make_shared<KPOperationQueue>();
    // A width of one keeps progress work from overlapping; cancelOnWorker() waits for this queue
    // to empty before it sends aborted statuses.
    mProgressProcessingQueue->setMaxConcurrentOperationCount(1);
    // Identifiers rather than objects are kept because start() and cancelOnWorker() fetch the
    // tasks anew in their own background contexts. Null children are left out, so the size of
    // mChildTaskIDs is the number of children to wait for.
    mJobID = job.objectID();
    for (const KXActivityTaskRef& task : job.children())
        if (task)
            mChildTaskIDs.append(task->objectID());
}

KXJobOperation::~KXJobOperation() = default;

qint64 KXJobOperation::concurrentTaskCount() const
{
    return KPUserDefaults::standardUserDefaults().integerForKey(mTaskCountKey);
}

std::shared_ptr<KXLocalTaskOperationDelegate> KXJobOperation::asTaskDelegate()
{
    // Gives null when the concrete class is not a delegate. The operation must already be owned by
    // a shared pointer, so this can't be called from a constructor.
    return std::dynamic_pointer_cast<KXLocalTaskOperationDelegate>(shared_from_this());
}

KXWorkDispatcher& KXJobOperation::dispatcher() const
{
    return KXWorkDispatcher::sharedDispatcher();
}

// Returns true only for the first call with a uid; repeats change nothing, so a child that is
// reported twice is still counted once.
bool KXJobOperation::markChildOperationFinished(const QString& uid)
{
    std::lock_guard lock(mFinishedChildrenLock);
    if (mFinishedChildOperations.contains(uid))
        return false;
    mFinishedChildOperations.insert(uid);
    return true;
}

// Reserves the right to hand on a child's final status; false means that the child is already
// counted. Each successful claim must be followed by handOnTaskStatus() with claimed set, or the
// counter never returns to zero and the operation does not finish by itself.
bool KXJobOperation::claimChildFinalStatus(const QString& uid)
{
    std::lock_guard lock(mFinishedChildrenLock);
    if (mFinishedChildOperations.contains(uid))
        return false;
    mFinishedChildOperations.insert(uid);
    // Raised under the same lock as the insertion, so no other thread can see the set full while
    // this status has yet to be handed on.
    ++mFinalStatusesInHand;
    return true;
}

bool KXJobOperation::allChildOperationsFinished() const
{
    std::lock_guard lock(mFinishedChildrenLock);
    // A job without children passes at once, as 0 >= 0, and start() then finishes it.
    return mFinalStatusesInHand == 0 && mFinishedChildOperations.size() >= mChildTaskIDs.size();
}

qsizetype KXJobOperation::finishedChildOperationCount() const
{
    std::lock_guard lock(mFinishedChildrenLock);
    return mFinishedChildOperations.size();
}

void KXJobOperation::finish()
{
    // start(), handOnTaskStatus() and cancelOnWorker() can get here from different threads; the
    // exchange lets only the first one through.
    if (mFinishTaken.exchange(true))
        return;
    KUConcurrentOperation::finish();
}

void KXJobOperation::handOnTaskStatus(const QVariantMap& status, const QString& uid, bool runEnded, bool claimed)
{
    // The status goes to the dispatcher before the child is counted or the claim released. In the
    // other order another thread could finish the operation while this status was still outside
    // the dispatcher.
    dispatcher().processNewStatus(status);
    if (runEnded)
        markChildOperationFinished(uid);
    if (claimed) {
        std::lock_guard lock(mFinishedChildrenLock);
        --mFinalStatusesInHand;
    }
    // If the last two children are both claimed, the set is full but the counter is 2. The first
    // hand-on lowers it to 1 and does not finish; the second lowers it to 0 and does.
    if (allChildOperationsFinished() && !finished())
        finish();
}

std::optional<QList<QVariantMap>> KXJobOperation::prepareForActivityTasks(const QList<KXActivityTaskRef>&)
{
    return std::nullopt;
}

void KXJobOperation::start()
{
    setExecuting(true);
    // An operation cancelled while it was still queued ends here, because cancelOnWorker()
    // finishes only one that is executing.
    if (isCancelled()) {
        finish();
        return;
    }
    bool producedStatuses = false;
    {
        KXJobsModelAccess::BackgroundContext background(className());
        if (!background.context()) {
            fail(KPError(KXJobsModuleName, 1,
                         {{KPLocalizedDescriptionKey, QStringLiteral("The library is not available to run the job.")}}));
            return;
        }
        QList<KPManagedObjectID> missing;
        QList<KXActivityTaskRef> tasks = kxJobFetchChildTasks(*background.context(), mChildTaskIDs, &missing);
        // Children that can't be fetched will not report, so they count as ended now. With three
        // children and one missing, the set would otherwise stop at two and the job would never
        // end.
        for (const KPManagedObjectID& id : missing)
            markChildOperationFinished(kxJobMissingChildKey(id));
        // Newest tasks start first; those with equal dates keep the order of mChildTaskIDs.
        std::stable_sort(tasks.begin(), tasks.end(), [](const KXActivityTaskRef& a, const KXActivityTaskRef& b) {
            return a->creationDate() > b->creationDate();
        });

        QSet<QString> failed;
        if (const std::optional<QList<QVariantMap>> prepared = prepareForActivityTasks(tasks)) {
            // The failed uids are gathered before anything is sent, because both the counting
            // below and the start loop need them: a child that failed in preparation is not
            // started.
            for (const QVariantMap& status : *prepared) {
                const QString uid = status.value(KXActivityTaskStatusUUID).toString();
                if (!uid.isEmpty() && status.value(KXActivityTaskStatusIsFailed).toBool())
                    failed.insert(uid);
            }
            producedStatuses = producedStatuses || !prepared->isEmpty();
            for (const QVariantMap& status : *prepared) {
                dispatcher().processNewStatus(status);
                const QString uid = status.value(KXActivityTaskStatusUUID).toString();
                if (failed.contains(uid))
                    markChildOperationFinished(uid);
            }
        }
        for (const KXActivityTaskRef& task : tasks) {
            const QString uid = task->uid();
            if (failed.contains(uid))
                continue;
            // A returned status means the task is over already, so it is handed on and counted
            // here. Without one, the child stays open until its end is reported later.
            if (const std::optional<QVariantMap> status = startActivityTask(task)) {
                producedStatuses = true;
                dispatcher().processNewStatus(*status);
                markChildOperationFinished(uid);
            }
        }
    }
    // Runs after the block above has closed, so the background context is no longer held.
    activityTasksStarted();
    if (producedStatuses)
        dispatcher().updateTaskTimerFired();
    // Covers jobs that have no children or whose children all ended during the start, where no
    // later status would finish the operation.
    if (allChildOperationsFinished())
        finish();
}

std::shared_future<void> KXJobOperation::cancellationStopped() const
{
    std::lock_guard lock(mCancelLock);
    return mCancellationStopped;
}

void KXJobOperation::cancel()
{
    KUConcurrentOperation::cancel();
    // An operation that has ended has no tool left to stop, and its tasks' final statuses may
    // still wait in the dispatcher for their batch: aborted statuses read from the library
    // would overwrite them.
    if (finished() || mCancelTaken.exchange(true))
        return;
    auto promise = std::make_shared<std::promise<void>>();
    // The future is stored and given to the manager before the thread starts, so whoever waits for
    // the abort can't miss it.
    std::shared_future<void> stopped = promise->get_future().share();
    {
        std::lock_guard lock(mCancelLock);
        mCancellationStopped = stopped;
    }
    KXOperationManager::sharedManager().noteAbortInProgress(stopped);
    // The thread is detached, so it holds its own reference to keep the operation alive until the
    // tools have stopped.
    auto self = std::static_pointer_cast<KXJobOperation>(shared_from_this());
    // The tools stop off the caller's thread: the caller (the main thread) never waits for them.
    std::thread([self, promise] {
        // An exception leaving the thread would terminate the program. Catching it also makes sure
        // that the promise below is fulfilled after a failed abort, which releases those waiting
        // on it.
        try {
            self->cancelOnWorker();
        } catch (...) {
            KU_LOG_FUNCTION(0, "error", KXJobsModuleName,
                            kpFormat(QStringLiteral("Aborting a job failed: %@"),
                                     KPOperation::exceptionText(std::current_exception())));
        }
        promise->set_value();
    }).detach();
}

void KXJobOperation::cancelOnWorker()
{
    struct ChildState
    {
        QString uid;
        bool finished = false;
    };
    // Plain values are copied out so that the background context is not held while the tools stop.
    QList<ChildState> children;
    {
        KXJobsModelAccess::BackgroundContext background(className());
        if (background.context())
            for (const KXActivityTaskRef& task : kxJobFetchChildTasks(*background.context(), mChildTaskIDs, nullptr))
                children.append({task->uid(), task->isFinished()});
    }
    QSet<QString> uids;
    for (const ChildState& child : children)
        uids.insert(child.uid);
    taskOperationsWillStop();

    // Every tool gets its terminate request before any wait: the stops run side by side.
    QList<KXLocalTaskOperationRef> taskOperations;
    for (const KPOperationRef& operation : mTaskQueue->operations() + mSmallTaskQueue->operations())
        if (auto local = std::dynamic_pointer_cast<KXLocalTaskOperation>(operation); local && uids.contains(local->taskUID()))
            taskOperations.append(local);
    std::vector<std::thread> stoppers;
    for (const KXLocalTaskOperationRef& local : taskOperations)
        stoppers.emplace_back([local] { local->cancel(); });
    for (std::thread& stopper : stoppers)
        stopper.join();
    // A stopped operation's last status is handed on before the aborted ones.
    for (const KXLocalTaskOperationRef& local : taskOperations)
        if (local->isExecuting())
            local->waitUntilFinished();
    // Progress work still queued may carry statuses from before the stop, so it is drained before
    // the aborted ones are sent.
    mProgressProcessingQueue->waitUntilAllOperationsAreFinished();
    waitUntilTaskStatusesHandedOn();

    const QDateTime now = QDateTime::currentDateTime();
    for (const ChildState& child : children) {
        // Children that were already finished when their state was read keep their result.
        if (child.finished)
            continue;
        dispatcher().processNewStatus({{KXActivityTaskStatusUUID, child.uid},
                                       {KXActivityTaskStatusIsFailed, true},
                                       {KXActivityTaskStatusIsFinished, true},
                                       {KXActivityTaskStatusStartDate, now},
                                       {KXActivityTaskStatusError, QStringLiteral("Aborted by user")},
                                       {KXActivityTaskStatusShortError, QStringLiteral("Aborted")}});
        // Counted only after its status is with the dispatcher, the same order as in
        // handOnTaskStatus().
        markChildOperationFinished(child.uid);
    }
    // One that has not started yet is left to start(), which sees the cancellation and finishes
    // it.
    if (executing())
        finish();
}
