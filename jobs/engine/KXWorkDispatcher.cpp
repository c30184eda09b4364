/*
 * Collects task statuses and applies them to the model in batches on the main thread.
 * processNewStatus queues a status under mMessagesLock, asks for an immediate application when the
 * last one is more than an interval old, and restarts a timer that picks up whatever is left.
 * updateTaskMainThread takes the whole queue, updates the tasks, then derives each touched job
 * once and tells the delegate. The clock and the timer factory are replaceable and guarded by
 * mTimeLock; the running timer has no lock and is replaced on the main thread only.
 */
#include "jobs/engine/KXWorkDispatcher.h"

#include "datastore/KDManagedObjectContext.h"
#include "jobs/engine/KXDispatchStrategies.h"
#include "jobs/engine/KXJobsLog.h"
#include "jobs/engine/KXJobsModelAccess.h"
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

void kxRequireMainThread()
{
    if (!KPMainThread::isMainThread())
        throw KPException(KPInternalInconsistencyException, QStringLiteral("Not on the main thread"));
}
} // namespace

std::shared_ptr<KXWorkDispatcher> KXWorkDispatcher::sharedDispatcherRef()
{
    // The pointer is held on the heap and not deleted, so the dispatcher outlives static
    // destruction at exit and references from sharedDispatcher() stay valid.
    static std::shared_ptr<KXWorkDispatcher>* shared =
        new std::shared_ptr<KXWorkDispatcher>(std::make_shared<KXWorkDispatcher>());
    return *shared;
}

KXWorkDispatcher& KXWorkDispatcher::sharedDispatcher()
{
    return *sharedDispatcherRef();
}

KXWorkDispatcher::KXWorkDispatcher(Clock clock, TimerFactory timerFactory, double interval)
    : mInterval(interval)
{
    // The setters turn an empty argument into the system clock or the main-loop timer, so neither
    // member stays empty.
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
    std::lock_guard lock(mTimeLock);
    return mClock();
}

std::shared_ptr<KXWorkDispatcher> KXWorkDispatcher::self()
{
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
        // Queued before anything is scheduled, so that whichever block runs first finds this
        // status.
        std::lock_guard lock(mMessagesLock);
        mPendingStatusMessages.append(status);
    }
    std::shared_ptr<KXWorkDispatcher> me = self();
    const qint64 time = now();
    qint64 last = mLastStatusUpdate.load();
    // Milliseconds, as the clock gives. With an interval of 1.0 and a last application at 5000, a
    // status at 5900 or 6000 stays queued and one at 6001 is applied at once.
    const qint64 intervalMs = qint64(mInterval * 1000.0);
    // Only one of racing threads wins the immediate application of this second.
    if ((last < 0 || time - last > intervalMs) && mLastStatusUpdate.compare_exchange_strong(last, time))
        KPMainThread::perform([me] { me->updateTaskMainThread(); });
    // Each status pushes the timer back, so it fires one interval after the last status of a burst
    // and applies what the immediate path left queued.
    KPMainThread::perform([me] { me->restartTimerMainThread(); });
}

void KXWorkDispatcher::restartTimerMainThread()
{
    kxRequireMainThread();
    if (mStatusUpdateTimer)
        mStatusUpdateTimer->invalidate();
    TimerFactory factory;
    {
        std::lock_guard lock(mTimeLock);
        factory = mTimerFactory;
    }
    // A pending timer does not keep the dispatcher alive.
    std::weak_ptr<KXWorkDispatcher> weak = self();
    mStatusUpdateTimer = factory(mInterval, [weak] {
        if (auto me = weak.lock())
            me->updateTaskTimerFired();
    });
}

void KXWorkDispatcher::updateTaskTimerFired()
{
    // A negative time lets the next status after a quiet spell through at once, whatever the clock
    // says.
    mLastStatusUpdate.store(-1);
    if (KPMainThread::isMainThread()) {
        updateTaskMainThread();
        return;
    }
    std::shared_ptr<KXWorkDispatcher> me = self();
    KPMainThread::performAndWait([me] { me->updateTaskMainThread(); });
}

void KXWorkDispatcher::updateTaskMainThread()
{
    kxRequireMainThread();
    QList<QVariantMap> statuses;
    {
        std::lock_guard lock(mMessagesLock);
        // The lock covers just the swap; statuses that arrive during the model work go into the
        // next batch.
        statuses.swap(mPendingStatusMessages);
    }
    if (statuses.isEmpty())
        return;
    std::shared_ptr<KDManagedObjectContext> context = KXJobsModelAccess::mainContext();
    if (!context) {
        KU_LOG_ERROR(KXJobsModuleName, QStringLiteral("No library context for the task statuses"));
        return;
    }
    bool jobStateChanged = false;
    KDManagedObjectTransactionRef transaction = context->beginTransactionWithName(QString());
    try {
        QList<KXActivityJobRef> touchedJobs;
        // One look-up per task and batch: a batch holds many statuses of few tasks.
        QHash<QString, KXActivityTaskRef> tasksByUID;
        QHash<const KXActivityTask*, KXActivityJobRef> jobsOfTasks;
        for (const QVariantMap& status : statuses) {
            const QString uid = status.value(KXActivityTaskStatusUUID).toString();
            KXActivityTaskRef task;
            const QVariant taskID = status.value(KXActivityTaskStatusTaskID);
            // An object identifier takes precedence over the UUID and bypasses tasksByUID. An
            // object of another class casts to null and is skipped below like an unknown UUID.
            if (taskID.canConvert<KPManagedObjectID>()) {
                task = std::dynamic_pointer_cast<KXActivityTask>(
                    context->existingObjectWithPermanentID(taskID.value<KPManagedObjectID>()));
            } else if (auto known = tasksByUID.constFind(uid); known != tasksByUID.constEnd()) {
                task = known.value();
            } else {
                task = XMManagedObjectContext::activityTaskWithUID(context.get(), uid);
                if (task)
                    tasksByUID.insert(uid, task);
            }
            if (!task) {
                KU_LOG_ERROR(KXJobsModuleName, kpFormat(QStringLiteral("No task found for UUID: %@"), uid));
                continue;
            }
            KXTaskDispatchStrategy::handleStatusUpdate(status, task.get());
            // Marks tasks whose job was already collected, so job() is read once per task even
            // when the job is null.
            auto known = jobsOfTasks.constFind(task.get());
            if (known == jobsOfTasks.constEnd()) {
                KXActivityJobRef job = task->job();
                jobsOfTasks.insert(task.get(), job);
                if (job && !touchedJobs.contains(job))
                    touchedJobs.append(job);
            }
        }
        // Runs after all statuses are in: 50 statuses for 2 tasks of one job cost one derivation,
        // and the job sees the final task values.
        for (const KXActivityJobRef& job : touchedJobs) {
            mJobDerivations.fetch_add(1);
            if (KXJobDispatchStrategy::handleStatusUpdateOfJob(*job))
                jobStateChanged = true;
        }
    } catch (...) {
        // The transaction must be ended on this path too; the delegate hears nothing of a batch
        // that threw.
        context->endTransaction(transaction);
        throw;
    }
    context->endTransaction(transaction);
    mAppliedBatches.fetch_add(1);
    // Called after the transaction has ended, so the delegate sees the finished batch.
    if (KXWorkDispatcherDelegate* d = delegate()) {
        d->workDispatcherDidUpdate(this);
        if (jobStateChanged)
            d->workDispatcherDidUpdateJobState(this);
    }
}

// Derives one job again without a status batch, as needed once its wait for postprocessing is
// over, and opens no transaction of its own.
void KXWorkDispatcher::updateJobAfterPostProcessing(KXActivityJob& job)
{
    mJobDerivations.fetch_add(1);
    KXJobDispatchStrategy::handleStatusUpdateOfJob(job);
    if (KXWorkDispatcherDelegate* d = delegate())
        d->workDispatcherDidUpdate(this);
}
