#pragma once

#include "platform/core/KPKeyValueObserving.h"

#include <QList>
#include <QString>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

class KPOperation;
using KPOperationRef = std::shared_ptr<KPOperation>;

// A unit of work with observable states. The keys "isExecuting", "isFinished", "isCancelled"
// and "isDropped" are announced by hand when their values change, on the thread that changes
// them; "isReady" is announced whenever it may have changed: when a dependency finishes or is
// dropped, when dependencies are added or removed, and when the operation is cancelled.
//
// A non-concurrent operation does its work in main(), which start() runs on the calling thread.
// A concurrent operation overrides start() and isExecuting()/isFinished() and ends itself later,
// on any thread. Operations are owned through KPOperationRef; an operation holds its
// dependencies, never its dependents or its queue.
class KPOperation : public KPObject
{
    KP_OBJECT(KPOperation)

public:
    KPOperation();
    ~KPOperation() override;
    KPOperation(const KPOperation&) = delete;
    KPOperation& operator=(const KPOperation&) = delete;

    // Runs main() between "executing" and "finished". A cancelled operation finishes at once
    // without running it. Starting an operation that is not ready, or a second time, raises the
    // invalid-argument exception. An exception that escapes main() goes to
    // handleUncaughtException() and the operation finishes as usual.
    virtual void start();
    // The work of a non-concurrent operation; empty in the base.
    virtual void main();
    // Marks the operation cancelled; the work itself decides how soon it stops.
    virtual void cancel();

    // Ready once every dependency has finished; a cancelled operation is ready whatever its
    // dependencies do, so that a queue can start it and clear it out. A dropped one never is.
    virtual bool isReady() const;
    virtual bool isExecuting() const;
    virtual bool isFinished() const;
    bool isCancelled() const;
    virtual bool isConcurrent() const;

    // False once nothing can make the operation ready any more: it was dropped, or (unless it is
    // cancelled) one of its dependencies was dropped. Subclasses add their own reasons.
    virtual bool canBecomeReady() const;
    // True once a queue gave up on the operation because it could never become ready: it is
    // cancelled, and it is never started and never finished. Its dependents stay unready.
    bool isDropped() const;
    // What a queue does with an operation that canBecomeReady() no longer: cancels it and marks
    // it dropped, so that waiters return. Does nothing once the operation was started.
    void drop();

    // The operation waits until the other has finished, and a failed one (a KUOperation) or a
    // dropped one keeps it from ever becoming ready. Adding a present ordering dependency makes
    // it a full one.
    void addDependency(const KPOperationRef& operation);
    // The operation waits until the other has finished or was dropped, whatever its outcome: an
    // order, not a condition. It is held and listed as addDependency holds and lists it; a
    // present dependency keeps its kind.
    void addOrderingDependency(const KPOperationRef& operation);
    void removeDependency(const KPOperationRef& operation);
    // Both kinds, in the order of adding.
    QList<KPOperationRef> dependencies() const;
    // Whether the operation is a dependency added with addOrderingDependency.
    bool isOrderingDependency(const KPOperationRef& operation) const;

    // Blocks until the operation has finished or was dropped. Not from inside its own work.
    void waitUntilFinished();
    // The same for each operation in turn.
    static void waitUntilFinished(const QList<KPOperationRef>& operations);
    // The operations as values for key-value coding.
    static QVariantList objectValues(const QList<KPOperationRef>& operations);

    QString name() const;
    void setName(const QString& name);

    // A queue takes an operation at most once: false when a queue (this one or another) has
    // taken it already.
    bool claimForQueue(const void* queue);
    // The queue that took the operation, if any.
    const void* claimingQueue() const { return mQueue.load(std::memory_order_acquire); }
    // Starts the operation the way a queue does: an exception that escapes start() goes to
    // handleUncaughtException(), never further.
    static void startOperation(const KPOperationRef& operation);

    // Called with an exception that escaped the operation's work. The platform writes the
    // operation and the exception to standard error; subclasses may fail the operation instead.
    virtual void handleUncaughtException(std::exception_ptr exception);
    // "Name: reason" of a platform exception, what() of a standard one.
    static QString exceptionText(std::exception_ptr exception);

    QString description() const override;
    QVariant valueForKey(const QString& key) const override;
    bool automaticallyNotifiesObserversForKey(const QString& key) const override;

protected:
    // Whether some dependency passes the test (run under the operation's lock); ordering tells
    // an ordering dependency.
    bool anyDependency(bool (*test)(const KPOperation& dependency, bool ordering)) const;
    // Tells observers of "isReady" to look again: for subclasses whose readiness depends on more
    // than their dependencies.
    void announceReadinessChange();
    // Runs the handler and keeps anything it throws from going further.
    void reportUncaughtException(std::exception_ptr exception);

private:
    struct Dependency;
    void setFlag(std::atomic<bool>& flag, const QString& key);
    // Not dropped, and cancelled or with no dependency that holds it back.
    bool clearOfDependencies(bool (*holdsBack)(const KPOperation& dependency, bool ordering)) const;
    void addDependency(const KPOperationRef& operation, bool ordering);

    std::atomic<bool> mExecuting{false};
    std::atomic<bool> mFinished{false};
    std::atomic<bool> mCancelled{false};
    std::atomic<bool> mDropped{false};
    // Claims that make each transition happen once, whatever the threads race for it.
    std::atomic<bool> mStartClaimed{false};
    std::atomic<bool> mCancelClaimed{false};
    std::atomic<bool> mDropClaimed{false};
    std::atomic<const void*> mQueue{nullptr};

    mutable std::mutex mMutex;
    std::vector<std::unique_ptr<Dependency>> mDependencies;
    QString mName;
};
