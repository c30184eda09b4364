#pragma once

#include "jobs/engine/tools/KXLocalTaskOperation.h"
#include "model/KXModelForward.h"
#include "platform/store/KPManagedObjectID.h"
#include "utilities/operations/KUConcurrentOperation.h"

#include <QList>
#include <QSet>
#include <QVariantMap>
#include <atomic>
#include <future>
#include <mutex>
#include <optional>

class KPOperationQueue;
class KXWorkDispatcher;

inline const QString KXMaxConcurrentTaskCountKey = QStringLiteral("maxConcurrentTaskCount");
inline const QString KXMaxConcurrentRenderTaskCountKey = QStringLiteral("maxConcurrentRenderTaskCount");

// Runs one library job on a job queue: the job's task operations run on its task queues; the
// subclass turns each library task into a tool run and each tool status into a task status for
// the work dispatcher. The operation keeps only object identifiers and task uids between start
// and cancel.
//
// The record of ended child tasks is shared by every thread that reports on them: marking, the
// test of completion and finish() go through one lock, and finish() takes effect once.
class KXJobOperation : public KUConcurrentOperation, public KXLocalTaskOperationDelegate
{
    KP_OBJECT(KXJobOperation)

public:
    // Reads the job where its context may be read. The task width is read now from the default
    // of taskCountKey ("maxConcurrentRenderTaskCount" for render jobs).
    explicit KXJobOperation(const KXActivityJob& job, const QString& taskCountKey = KXMaxConcurrentTaskCountKey);
    ~KXJobOperation() override;

    // Registers the task and job widths' defaults (done by the constructor as well).
    static void registerDefaults();
    // Copies a tool status's progress, speed and activity into the task status, where present.
    static void insertProgressEntries(const QVariantMap& statusInfo, QVariantMap& status);

    qint64 concurrentTaskCount() const;
    void start() final;
    // Marks the operation cancelled and returns at once; a worker stops the running tools (all
    // terminate requests before any wait), drains the progress queue, hands the "Aborted"
    // statuses to the dispatcher and finishes the operation when it was executing. An
    // operation that has finished takes no worker: its tasks keep their final statuses.
    void cancel() final;
    void finish() override;

    // Newest first. Statuses to apply before any task starts; a failed one keeps its task from
    // starting.
    virtual std::optional<QList<QVariantMap>> prepareForActivityTasks(const QList<KXActivityTaskRef>& tasks);
    // Starts the task (normally a local task operation on taskQueue or smallTaskQueue with this
    // operation as delegate) and returns none, or returns the final status of a task that ended
    // at once.
    virtual std::optional<QVariantMap> startActivityTask(const KXActivityTaskRef& task) = 0;

    // The shared record of ended children.
    // Marks the child ended; true when this call was the first for the uid.
    bool markChildOperationFinished(const QString& uid);
    // Marks the child ended as above and holds its final status in hand: until that status is
    // handed on (handOnTaskStatus with claimed set) the job does not count as ended, so that a
    // job never finishes before the dispatcher has its last task's final status.
    bool claimChildFinalStatus(const QString& uid);
    bool allChildOperationsFinished() const;
    qsizetype finishedChildOperationCount() const;
    // The subclasses' common ending of a status: hands it to the dispatcher, marks the child
    // ended when its run has ended, releases a claimed final status and finishes the job once
    // every child has ended.
    void handOnTaskStatus(const QVariantMap& status, const QString& uid, bool runEnded, bool claimed = false);

    KPOperationQueue& taskQueue() const { return *mTaskQueue; }
    KPOperationQueue& smallTaskQueue() const { return *mSmallTaskQueue; }
    KPOperationQueue& progressProcessingQueue() const { return *mProgressProcessingQueue; }
    const KPManagedObjectID& jobID() const { return mJobID; }
    const QList<KPManagedObjectID>& childTaskIDs() const { return mChildTaskIDs; }
    bool allowParallelCopy() const { return mAllowParallelCopy.load(); }
    void setAllowParallelCopy(bool allow) { mAllowParallelCopy.store(allow); }
    // Ready once a cancellation's worker has ended (invalid before cancel(), and after a
    // cancel() that came once the operation had finished).
    std::shared_future<void> cancellationStopped() const;

    std::shared_ptr<KXLocalTaskOperationDelegate> asTaskDelegate();
    KXWorkDispatcher& dispatcher() const;

protected:
    // Called by start() once every task has been offered to startActivityTask().
    virtual void activityTasksStarted() {}
    // Called by a cancellation's worker before it collects the queues' task operations: a
    // subclass that holds task operations back must queue none from now on.
    virtual void taskOperationsWillStop() {}
    // Called by a cancellation's worker once the progress queue is drained, before the aborted
    // statuses: a subclass that holds statuses back returns once it has handed them on.
    virtual void waitUntilTaskStatusesHandedOn() {}

private:
    void cancelOnWorker();

    std::shared_ptr<KPOperationQueue> mTaskQueue;
    std::shared_ptr<KPOperationQueue> mSmallTaskQueue;
    std::shared_ptr<KPOperationQueue> mProgressProcessingQueue;
    mutable std::mutex mFinishedChildrenLock;
    QSet<QString> mFinishedChildOperations; // guarded by mFinishedChildrenLock
    qsizetype mFinalStatusesInHand = 0;     // guarded by mFinishedChildrenLock
    KPManagedObjectID mJobID;
    QList<KPManagedObjectID> mChildTaskIDs;
    std::atomic<bool> mAllowParallelCopy{true};
    QString mTaskCountKey;
    qint64 mTaskWidth = 1;
    std::atomic<bool> mFinishTaken{false};
    std::atomic<bool> mCancelTaken{false};
    mutable std::mutex mCancelLock;
    std::shared_future<void> mCancellationStopped; // guarded by mCancelLock
};

using KXJobOperationRef = std::shared_ptr<KXJobOperation>;
