#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPObject.h"

#include <QHash>
#include <QList>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class KDManagedObjectContext;
class KXWorkDispatcher;

inline const QString KXActivityTaskStatusTaskID = QStringLiteral("taskID");

class KXWorkDispatcherDelegate
{
public:
    virtual ~KXWorkDispatcherDelegate() = default;
    virtual void workDispatcherDidUpdate(KXWorkDispatcher*) {}
    virtual void workDispatcherDidUpdateJobState(KXWorkDispatcher*) {}
};

// A pending one-shot timer of the dispatcher.
class KXWorkDispatcherTimer
{
public:
    virtual ~KXWorkDispatcherTimer() = default;
    virtual void invalidate() = 0;
};

// The single road of task statuses into the library: statuses from any thread are queued and
// applied in batches on the main thread, in one transaction of the main context. The first
// status after a quiet second is applied at once; the others one second after the last of a
// burst. Time is injected: a clock of milliseconds and a factory of one-shot main-loop timers.
class KXWorkDispatcher : public KPObject
{
    KP_OBJECT(KXWorkDispatcher)

public:
    using Clock = std::function<qint64()>;
    using TimerFactory = std::function<std::shared_ptr<KXWorkDispatcherTimer>(double seconds, std::function<void()> fired)>;

    static KXWorkDispatcher& sharedDispatcher();
    static std::shared_ptr<KXWorkDispatcher> sharedDispatcherRef();

    // Null clock and factory: the wall clock and KPTimer on the main loop.
    explicit KXWorkDispatcher(Clock clock = {}, TimerFactory timerFactory = {}, double interval = 1.0);
    ~KXWorkDispatcher() override;
    // While no status is pending (tests).
    void setClock(Clock clock);
    void setTimerFactory(TimerFactory timerFactory);

    // Any thread.
    void processNewStatus(const QVariantMap& status);
    // Main thread: re-derives the job and tells the delegate; no transaction.
    void updateJobAfterPostProcessing(KXActivityJob& job);
    // Any thread: applies the pending statuses and returns when the main thread is done (at once
    // on the main thread).
    void updateTaskTimerFired();

    KXWorkDispatcherDelegate* delegate() const { return mDelegate.load(); }
    void setDelegate(KXWorkDispatcherDelegate* delegate) { mDelegate.store(delegate); }

    // Work that must reach the library before the statuses handed over after it (a copy's
    // destination records before its task's final status): run on the main thread at the start
    // of every batch, before the batch's statuses are applied. One for the process; null for none.
    using BatchPrelude = void (*)();
    static void setBatchPrelude(BatchPrelude prelude);

    // Main thread; raise "Not on the main thread" elsewhere.
    void restartTimerMainThread();
    void updateTaskMainThread();

    // When an immediate application was last requested, in the clock's milliseconds; -1 for none.
    qint64 lastStatusUpdateTime() const { return mLastStatusUpdate.load(); }
    qsizetype pendingStatusCount() const;
    // Batches applied and job derivations made since creation.
    quint64 appliedBatchCount() const { return mAppliedBatches.load(); }
    quint64 jobDerivationCount() const { return mJobDerivations.load(); }

private:
    qint64 now() const;
    std::shared_ptr<KXWorkDispatcher> self();
    // The task of the uid in the main context: one of the last batch while it is still that
    // context's live object of the uid, else fetched.
    KXActivityTaskRef taskWithUID(const std::shared_ptr<KDManagedObjectContext>& context, const QString& uid) const;
    // When the library can no longer be saved, ends the unfinished ones of the jobs failed with
    // the reason (their unfinished tasks fail, or every task with finishedTasksToo); true when a
    // job's state changed.
    static bool failJobsOfUnsavableLibrary(KDManagedObjectContext& context, const QList<KXActivityJobRef>& jobs,
                                           bool finishedTasksToo = false);

    std::atomic<qint64> mLastStatusUpdate{-1};
    std::shared_ptr<KXWorkDispatcherTimer> mStatusUpdateTimer; // main thread only
    mutable std::mutex mMessagesLock;
    QList<QVariantMap> mPendingStatusMessages; // guarded by mMessagesLock
    std::atomic<KXWorkDispatcherDelegate*> mDelegate{nullptr};
    mutable std::mutex mTimeLock;
    Clock mClock;               // guarded by mTimeLock
    TimerFactory mTimerFactory; // guarded by mTimeLock
    double mInterval;
    // The tasks of the last batch by uid, in the context it was applied to (main thread only):
    // statuses keep coming for the same tasks, batch after batch.
    std::weak_ptr<KDManagedObjectContext> mLastBatchContext;
    QHash<QString, std::weak_ptr<KXActivityTask>> mLastBatchTasks;
    std::atomic<quint64> mAppliedBatches{0};
    std::atomic<quint64> mJobDerivations{0};
};
