/*
 * Queues task statuses from any thread and applies them in batches to the library's main context
 * on the main thread. processNewStatus appends a status, requests an application at once if the
 * interval has passed, and restarts a one-shot timer that applies the rest. updateTaskMainThread
 * takes the whole queue, sets the values on the tasks inside one transaction, derives each touched
 * job once, saves if a job's state changed and then tells the delegate. The pending statuses have
 * one mutex, the clock and timer factory another, while the timer and the task cache belong to the
 * main thread alone.
 */
#include "jobs/engine/dispatch/KXWorkDispatcher.h"

#include "datastore/KDManagedObjectContext.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/common/internal/KXJobsLog.h"
#include "jobs/engine/dispatch/KXDispatchStrategies.h"
#include "logging/KULogger.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXWorkState.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPTimer.h"
#include "platform/store/KPManagedObjectID.h"

#include <QDateTime>
#include <QHash>
#include <atomic>
#include <vector>

KP_REGISTER_SINGLETON_CLASS(KXWorkDispatcher, KPObject, KXWorkDispatcher::sharedDispatcherRef);

namespace {
class KXWorkDispatcherMainLoopTimer : public KXWorkDispatcherTimer
{
public:
    explicit KXWorkDispatcherMainLoopTimer(std::shared_ptr<KPTimer> timer) : mTimer(std::move(timer)) {}
    void invalidate() override { mTimer->invalidate(); }

private:
    std::shared_ptr<KPTimer> mTimer;
};

// Throws instead of moving the work over, because the callers touch state that belongs to the main
// thread and has no lock.
void kxRequireMainThread()
{
    if (!KPMainThread::isMainThread())
        throw KPException(KPInternalInconsistencyException, QStringLiteral("Not on the main thread"));
}
} // namespace

std::shared_ptr<KXWorkDispatcher> KXWorkDispatcher::sharedDispatcherRef()
{
    // Held through a pointer that is never deleted, so no destructor of it runs at exit while
    // other threads may still hand over statuses.
    static std::shared_ptr<KXWorkDispatcher>* shared =
        new std::shared_ptr<KXWorkDispatcher>(std::make_shared<KXWorkDispatcher>());
    return *shared;
}

KXWorkDispatcher& KXWorkDispatcher::sharedDispatcher()
{
    return *sharedDispatcherRef();
}

KXWorkDispatcher::KXWorkDispatcher(Clock clock, TimerFactory timerFactory, double interval) : mInterval(interval)
{
    setClock(std::move(clock));
    setTimerFactory(std::move(timerFactory));
}

KXWorkDispatcher::~KXWorkDispatcher() = default;

void KXWorkDispatcher::setClock(Clock clock)
{
    std::lock_guard lock(mTimeLock);
    mClock = clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); });
}

void KXWorkDispatcher::setTimerFactory(TimerFactory timerFactory)
{
    std::lock_guard lock(mTimeLock);
    if (timerFactory) {
        mTimerFactory = std::move(timerFactory);
        return;
    }
    mTimerFactory = [](double seconds, std::function<void()> fired) -> std::shared_ptr<KXWorkDispatcherTimer> {
        return std::make_shared<KXWorkDispatcherMainLoopTimer>(
            KPTimer::scheduledTimerOnMainLoop(seconds, [fired](KPTimer&) { fired(); }));
    };
}

qint64 KXWorkDispatcher::now() const
{
    // The clock runs under mTimeLock, which is not recursive: a clock that calls back into
    // setClock or now would deadlock.
    std::lock_guard lock(mTimeLock);
    return mClock();
}

std::shared_ptr<KXWorkDispatcher> KXWorkDispatcher::self()
{
    // Works only for a dispatcher owned by a shared_ptr, which processNewStatus and the timer
    // restart therefore require.
    return std::static_pointer_cast<KXWorkDispatcher>(shared_from_this());
}

qsizetype KXWorkDispatcher::pendingStatusCount() const
{
    std::lock_guard lock(mMessagesLock);
    return mPendingStatusMessages.size();
}

void KXWorkDispatcher::processNewStatus(const QVariantMap& status)
{
    {
        // The status is queued before any application is requested, so whichever batch runs next
        // finds it.
        std::lock_guard lock(mMessagesLock);
        mPendingStatusMessages.append(status);
    }
    std::shared_ptr<KXWorkDispatcher> me = self();
    const qint64 time = now();
    qint64 last = mLastStatusUpdate.load();
    // With the interval of 1.0 this is 1000 ms: after a request at 5000, a status at 6000 waits
    // for the timer, as 1000 is not above 1000, and one at 6001 is applied at once. A steady
    // stream, which keeps pushing the timer back, is thus still applied about once a second.
    const qint64 intervalMs = qint64(mInterval * 1000.0);
    // Only one of racing threads wins the immediate application of this second.
    if ((last < 0 || time - last > intervalMs) && mLastStatusUpdate.compare_exchange_strong(last, time))
        KPMainThread::perform([me] { me->updateTaskMainThread(); });
    KPMainThread::perform([me] { me->restartTimerMainThread(); });
}

void KXWorkDispatcher::restartTimerMainThread()
{
    kxRequireMainThread();
    // Dropping the earlier timer moves the application to one interval after the latest status.
    if (mStatusUpdateTimer)
        mStatusUpdateTimer->invalidate();
    TimerFactory factory;
    {
        std::lock_guard lock(mTimeLock);
        factory = mTimerFactory;
    }
    // The pending timer must not keep the dispatcher alive; if the dispatcher is gone, the timer
    // does nothing.
    std::weak_ptr<KXWorkDispatcher> weak = self();
    mStatusUpdateTimer = factory(mInterval, [weak] {
        if (auto me = weak.lock())
            me->updateTaskTimerFired();
    });
}

void KXWorkDispatcher::updateTaskTimerFired()
{
    // Marks the burst as over, so the next status is applied at once however little time has
    // passed.
    mLastStatusUpdate.store(-1);
    if (KPMainThread::isMainThread()) {
        updateTaskMainThread();
        return;
    }
    std::shared_ptr<KXWorkDispatcher> me = self();
    KPMainThread::performAndWait([me] { me->updateTaskMainThread(); });
}

KXActivityTaskRef KXWorkDispatcher::taskWithUID(const std::shared_ptr<KDManagedObjectContext>& context, const QString& uid) const
{
    // The cache only saves a fetch: a weak reference that has expired or fails one of the checks
    // below falls through to the lookup by uid.
    if (auto known = mLastBatchTasks.constFind(uid); known != mLastBatchTasks.constEnd()) {
        // Still registered in the context (not reset, not deleted and saved), not deleted and
        // still of that uid: the object a fetch would answer.
        KXActivityTaskRef task = known.value().lock();
        if (task && task->managedObjectContext() == context.get() && !task->isDeleted() &&
            context->objectRegisteredForID(task->objectID()).get() == task.get() && task->uid() == uid)
            return task;
    }
    return XMManagedObjectContext::activityTaskWithUID(context.get(), uid);
}

namespace {
std::atomic<KXWorkDispatcher::BatchPrelude> kxWorkDispatcherBatchPrelude{nullptr};

// A job that started, ended or failed is on disk at once: a crash after it must not leave the
// library saying it never finished.
void kxSaveJobStates(KDManagedObjectContext& context)
{
    context.lock();
    const KPError failure = context.flush();
    context.unlock();
    if (!failure.isNull())
        KU_LOG_FUNCTION(0, "error", KXJobsModuleName,
                        kpFormat(QStringLiteral("The job states could not be saved: %@"), failure.localizedDescription()));
}
} // namespace

void KXWorkDispatcher::setBatchPrelude(BatchPrelude prelude)
{
    kxWorkDispatcherBatchPrelude.store(prelude);
}

void KXWorkDispatcher::updateTaskMainThread()
{
    kxRequireMainThread();
    QList<QVariantMap> statuses;
    {
        std::lock_guard lock(mMessagesLock);
        statuses.swap(mPendingStatusMessages);
    }
    // Happens when the timer fires after an immediate application has already taken everything;
    // neither the prelude nor the delegate is called then.
    if (statuses.isEmpty())
        return;
    // What was queued before these statuses were handed over is in the library before them.
    if (const BatchPrelude prelude = kxWorkDispatcherBatchPrelude.load())
        prelude();
    std::shared_ptr<KDManagedObjectContext> context = KXJobsModelAccess::mainContext();
    if (!context) {
        KU_LOG_ERROR(KXJobsModuleName, QStringLiteral("No library context for the task statuses"));
        return;
    }
    bool jobStateChanged = false;
    // The tasks of the batch in the order of their first status: each is looked up once, and
    // the statuses of a started task that neither fail, finish nor carry an error are gathered
    // and set once per field (the same values as one by one). A status that must be applied on
    // its own first sets what its task gathered before it, so state changes keep their order.
    struct KXDispatchBatchTask
    {
        KXActivityTaskRef task;
        bool started = false;
        KXTaskStatusRun run;
    };
    std::vector<KXDispatchBatchTask> batchTasks;
    const auto applyGathered = [&batchTasks] {
        for (KXDispatchBatchTask& entry : batchTasks)
            if (!entry.run.isEmpty())
                entry.run.applyTo(*entry.task);
    };
    if (mLastBatchContext.lock() != context)
        mLastBatchTasks.clear();
    mLastBatchContext = context;
    QHash<QString, KXActivityTaskRef> tasksByUID;
    KDManagedObjectTransactionRef transaction = context->beginTransactionWithName(QString());
    try {
        QList<KXActivityJobRef> touchedJobs;
        // Holds indexes rather than pointers into batchTasks, whose elements move as it grows; the
        // task addresses stay unique because batchTasks owns a reference to each.
        QHash<const KXActivityTask*, size_t> entryOfTask;
        for (const QVariantMap& status : statuses) {
            const KXTaskStatusValues values(status);
            KXActivityTaskRef task;
            // A usable object ID finds the task directly, and the uid then serves only the log
            // message.
            if (values.taskID && values.taskID->canConvert<KPManagedObjectID>()) {
                task = std::dynamic_pointer_cast<KXActivityTask>(
                    context->existingObjectWithPermanentID(values.taskID->value<KPManagedObjectID>()));
                if (!task) {
                    KU_LOG_ERROR(KXJobsModuleName, kpFormat(QStringLiteral("No task found for UUID: %@"),
                                                            values.uid ? values.uid->toString() : QString()));
                    continue;
                }
            } else {
                const QString uid = values.uid ? values.uid->toString() : QString();
                if (auto known = tasksByUID.constFind(uid); known != tasksByUID.constEnd()) {
                    task = known.value();
                } else {
                    task = taskWithUID(context, uid);
                    if (!task) {
                        KU_LOG_ERROR(KXJobsModuleName, kpFormat(QStringLiteral("No task found for UUID: %@"), uid));
                        continue;
                    }
                    tasksByUID.insert(uid, task);
                }
            }
            auto known = entryOfTask.constFind(task.get());
            if (known == entryOfTask.constEnd()) {
                known = entryOfTask.insert(task.get(), batchTasks.size());
                batchTasks.push_back({task, task->isStarted(), {}});
                KXActivityJobRef job = task->job();
                // Ten tasks of one job in a batch still lead to a single derivation of that job.
                if (job && !touchedJobs.contains(job))
                    touchedJobs.append(job);
            }
            KXDispatchBatchTask& entry = batchTasks[known.value()];
            if (entry.started && entry.run.gather(values))
                continue;
            // This status could not be gathered. If two gathered statuses are waiting when a
            // failure arrives, their values are set here first and the failure is handled after
            // them.
            if (!entry.run.isEmpty())
                entry.run.applyTo(*task);
            KXTaskDispatchStrategy::handleStatusUpdate(values, task.get());
            // Read again because the status just applied may have started the task, which lets the
            // following ones be gathered.
            entry.started = task->isStarted();
        }
        // Must come before the jobs are derived, so that they see the final values of their tasks.
        applyGathered();
        // The cache is replaced rather than extended, so it holds no more than the tasks this
        // batch found by uid.
        mLastBatchTasks.clear();
        for (auto it = tasksByUID.constBegin(); it != tasksByUID.constEnd(); ++it)
            mLastBatchTasks.insert(it.key(), it.value());
        for (const KXActivityJobRef& job : touchedJobs) {
            mJobDerivations.fetch_add(1);
            if (KXJobDispatchStrategy::handleStatusUpdateOfJob(*job))
                jobStateChanged = true;
        }
    } catch (...) {
        // What was gathered before the failing status is kept, as one by one it would be.
        try {
            // A second exception here is swallowed, so that the transaction is still ended and the
            // first one is rethrown.
            applyGathered();
        } catch (...) {
        }
        context->endTransaction(transaction);
        throw;
    }
    context->endTransaction(transaction);
    // A job that started, ended or failed is on disk at once: a crash after it must not leave
    // the library saying it never finished.
    if (jobStateChanged)
        kxSaveJobStates(*context);
    mAppliedBatches.fetch_add(1);
    if (KXWorkDispatcherDelegate* d = delegate()) {
        // Told after the transaction has ended and any save has been tried, the general update
        // before the one about job states.
        d->workDispatcherDidUpdate(this);
        if (jobStateChanged)
            d->workDispatcherDidUpdateJobState(this);
    }
}

void KXWorkDispatcher::updateJobAfterPostProcessing(KXActivityJob& job)
{
    mJobDerivations.fetch_add(1);
    // Of the two delegate calls, only the general update follows here, even when the job's state
    // changed.
    if (KXJobDispatchStrategy::handleStatusUpdateOfJob(job) && KPMainThread::isMainThread())
        if (auto* context = dynamic_cast<KDManagedObjectContext*>(job.managedObjectContext()))
            kxSaveJobStates(*context);
    if (KXWorkDispatcherDelegate* d = delegate())
        d->workDispatcherDidUpdate(this);
}
