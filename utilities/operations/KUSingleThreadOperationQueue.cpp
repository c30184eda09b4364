/*
 * Runs added operations one at a time on a worker thread started on demand, behind a handle whose
 * state lives in a shared Impl. addOperation claims an operation, observes its readiness, queues
 * it and wakes the worker; work() takes the front entry out under the lock, then starts or drops
 * it with the lock released. Impl's mutex guards the pending list, the flags and the name. It is
 * not recursive, so code holding it must not call the handle's locking accessors.
 */
#include "utilities/operations/KUSingleThreadOperationQueue.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPOperationQueueThread.h"
#include "utilities/operations/KUOperationKeys.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

KP_REGISTER_CLASS(KUSingleThreadOperationQueue, KPObject);

// The queue itself, shared by the owner's handle and the worker. It holds itself while
// operations are pending, so that they run after the owner let the handle go.
struct KUSingleThreadOperationQueue::Impl : std::enable_shared_from_this<Impl>
{
    // Members are destroyed in reverse order, so the observation ends while the operation it
    // watches is still held.
    struct Entry
    {
        KPOperationRef operation;
        KPKeyValueObservation ready;
    };

    mutable std::mutex mutex;
    std::condition_variable condition;
    std::deque<std::unique_ptr<Entry>> pending;
    KPOperationRef current;
    bool suspended = false;
    bool workerRunning = false;
    bool ownerAlive = true;
    // What the queue's operations are claimed by: unlike the queue's address, which a later
    // queue may be given once this one is gone, no other queue ever has it (an odd number is
    // no object's address).
    const void* const claimToken = newClaimToken();

    static const void* newClaimToken()
    {
        static std::atomic<std::uintptr_t> next{0};
        // Counts 0, 1 and 2 give the tokens 1, 3 and 5. Relaxed order is enough, as only the
        // uniqueness of each count matters.
        return reinterpret_cast<const void*>((next.fetch_add(1, std::memory_order_relaxed) << 1) | 1);
    }
    std::shared_ptr<Impl> keepAlive;
    QString name;

    // Under the lock: wakes the worker, or makes one when there is none.
    void wakeWorker()
    {
        if (workerRunning) {
            condition.notify_all();
            return;
        }
        // Set before the thread starts, so that a second call does not make another worker. The
        // closure's reference keeps Impl alive while work() runs.
        workerRunning = true;
        std::shared_ptr<Impl> self = shared_from_this();
        if (!KPOperationQueueThread::start(QStringLiteral("KUSingleThreadQ"), [self] { self->work(); }))
            workerRunning = false;
    }

    void work()
    {
        std::unique_lock lock(mutex);
        bool timedOut = false;
        for (;;) {
            if (!suspended && !pending.empty()) {
                const KPOperationRef head = pending.front()->operation;
                const bool ready = head->isReady();
                // A front operation that is unready but may still become ready stays in place, and
                // the worker goes on to the wait below.
                if (ready || !head->canBecomeReady()) {
                    std::unique_ptr<Entry> taken = std::move(pending.front());
                    pending.pop_front();
                    // Set in the same locked step as the removal, so an operation about to start
                    // is seen either as pending or as current.
                    if (ready)
                        current = head;
                    lock.unlock();
                    // Ends the observation outside the lock: a callback under way needs it.
                    taken.reset();
                    if (ready)
                        KPOperation::startOperation(head);
                    else
                        head->drop();
                    KPOperationQueueThread::endPass();
                    lock.lock();
                    current = nullptr;
                    timedOut = false;
                    continue;
                }
            }
            if (pending.empty()) {
                // Released here, under the lock: the worker's own reference keeps the queue.
                keepAlive.reset();
                if (!ownerAlive)
                    break;
            }
            // Checked only after another look at the queue, so a ready operation that arrived just
            // as the wait ran out is still taken. The worker may also end here with an unready or
            // suspended front entry; keepAlive then stays set, and readinessChanged or
            // setSuspended makes a new worker.
            if (timedOut)
                break;
            timedOut = condition.wait_for(lock, KPOperationQueueThread::idleTimeout) == std::cv_status::timeout;
        }
        // Cleared under the lock that wakeWorker's callers hold, so they find either a worker that
        // will look at the queue again or none.
        workerRunning = false;
    }

    // With A unready in front of B, B turning ready wakes nobody; work() reads B's readiness
    // itself once A is gone.
    void readinessChanged(const KPOperation* operation)
    {
        std::lock_guard lock(mutex);
        if (!pending.empty() && pending.front()->operation.get() == operation)
            wakeWorker();
    }
};

KUSingleThreadOperationQueue::KUSingleThreadOperationQueue() : d(std::make_shared<Impl>()) {}

KUSingleThreadOperationQueue::~KUSingleThreadOperationQueue()
{
    // Entries of a suspended queue are moved out under the lock but destroyed after it, because
    // ending an observation may wait for a callback that needs the lock.
    std::deque<std::unique_ptr<Impl::Entry>> dropped;
    {
        std::lock_guard lock(d->mutex);
        d->ownerAlive = false;
        if (d->suspended) {
            dropped.swap(d->pending);
            // The handle's own reference still holds Impl, so this cannot destroy the locked
            // mutex.
            d->keepAlive.reset();
        }
        // An idle worker with nothing pending wakes, finds the owner gone and ends without waiting
        // out its timeout.
        d->condition.notify_all();
    }
    for (auto& entry : dropped) {
        const KPOperationRef operation = entry->operation;
        entry.reset();
        operation->drop();
    }
}

void KUSingleThreadOperationQueue::addOperations(const QList<KPOperationRef>& operations, bool waitUntilFinished)
{
    for (const KPOperationRef& operation : operations)
        addOperation(operation);
    if (waitUntilFinished)
        KPOperation::waitUntilFinished(operations);
}

void KUSingleThreadOperationQueue::addOperation(const KPOperationRef& operation)
{
    if (!operation)
        return;
    // Added here before, pending, running or done: it runs once.
    if (!operation->claimForQueue(d->claimToken)) {
        if (operation->claimingQueue() == d->claimToken)
            return;
        KPException::raise(KPInvalidArgumentException,
                           QStringLiteral("*** -[KUSingleThreadOperationQueue addOperation:]: operation is already "
                                          "enqueued on a queue"));
    }
    auto entry = std::make_unique<Impl::Entry>();
    entry->operation = operation;
    // A strong reference would close a cycle from Impl through the entry and its observation back
    // to Impl.
    const std::weak_ptr<Impl> weak = d;
    entry->ready = kpObserve(operation.get(), KPOperationIsReadyKey, 0, [weak](const QString&, KPObject* object, const auto&) {
        if (const std::shared_ptr<Impl> self = weak.lock())
            self->readinessChanged(static_cast<const KPOperation*>(object));
    });
    // The observation is in place before the entry is queued. A change to ready in between is
    // ignored by readinessChanged but not lost, since wakeWorker below makes the worker read the
    // readiness itself.
    std::lock_guard lock(d->mutex);
    d->pending.push_back(std::move(entry));
    if (!d->keepAlive)
        d->keepAlive = d;
    d->wakeWorker();
}

void KUSingleThreadOperationQueue::removeOperation(const KPOperationRef&)
{
    KPException::raise(KPInvalidArgumentException, QStringLiteral("Method not implemented yet"));
}

bool KUSingleThreadOperationQueue::isSuspended() const
{
    std::lock_guard lock(d->mutex);
    return d->suspended;
}

void KUSingleThreadOperationQueue::setSuspended(bool suspended)
{
    if (isSuspended() == suspended)
        return;
    // Announced outside the lock, because an observer that reads isSuspended would otherwise lock
    // a mutex its thread already holds.
    willChangeValueForKey(KPOperationQueueIsSuspendedKey);
    {
        std::lock_guard lock(d->mutex);
        d->suspended = suspended;
        // Suspending needs no wakeup: the worker reads the flag before it takes each operation.
        if (!suspended && !d->pending.empty())
            d->wakeWorker();
    }
    didChangeValueForKey(KPOperationQueueIsSuspendedKey);
}

QList<KPOperationRef> KUSingleThreadOperationQueue::operations() const
{
    std::lock_guard lock(d->mutex);
    QList<KPOperationRef> out;
    for (const auto& entry : d->pending)
        out.append(entry->operation);
    return out;
}

KPOperationRef KUSingleThreadOperationQueue::currentOperation() const
{
    std::lock_guard lock(d->mutex);
    return d->current;
}

bool KUSingleThreadOperationQueue::hasWorkerThread() const
{
    std::lock_guard lock(d->mutex);
    return d->workerRunning;
}

QString KUSingleThreadOperationQueue::name() const
{
    std::lock_guard lock(d->mutex);
    return d->name;
}

void KUSingleThreadOperationQueue::setName(const QString& name)
{
    // The lock covers just the assignment, so it is free again before observers hear of the new
    // name.
    changeValueForKey(KPOperationNameKey, [&] {
        std::lock_guard lock(d->mutex);
        d->name = name;
    });
}

QVariant KUSingleThreadOperationQueue::valueForKey(const QString& key) const
{
    if (key == KPOperationQueueIsSuspendedKey)
        return isSuspended();
    if (key == KPOperationNameKey)
        return name();
    if (key == KPOperationQueueMaxConcurrentOperationCountKey)
        return maxConcurrentOperationCount();
    if (key == KUOperationQueueCurrentOperationKey) {
        const KPOperationRef operation = currentOperation();
        // Between operations the answer is an invalid QVariant, not a wrapped null reference.
        return operation ? kpObjectValue(operation) : QVariant();
    }
    if (key == KPOperationQueueOperationsKey)
        return KPOperation::objectValues(operations());
    return KPObject::valueForKey(key);
}
