/*
 * Starts operations on worker threads as they become ready, within a concurrency limit. Adding an
 * operation observes its ready and finished keys; those callbacks and the setters call dispatch(),
 * which wakes or makes workers, and each worker loops in work(), taking entries and starting them.
 * An entry leaves when its operation finishes or can never become ready. The public object is a
 * handle on a shared Impl whose one mutex guards the entries, counts and settings. Operations are
 * started, cancelled and dropped with that mutex released, since their announcements come back
 * into the queue and lock it.
 */
#include "platform/core/KPOperationQueue.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPOperationKeys.h"
#include "platform/core/KPOperationQueueThread.h"

#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

KP_REGISTER_CLASS(KPOperationQueue, KPObject);

// The queue itself, shared by the owner's handle and the worker threads. It holds itself while
// it has operations, so that they run to their end after the owner let the handle go.
struct KPOperationQueue::Impl : std::enable_shared_from_this<Impl>
{
    // Held by pointer in the list so that remove() can hand it out whole and the caller can
    // destroy it after unlocking.
    struct Entry
    {
        KPOperationRef operation;
        KPKeyValueObservation ready;
        KPKeyValueObservation finished;
        // Set once, by takeRunnable(); from then until removal the entry occupies a place in
        // running.
        bool started = false;
    };
    using Entries = std::list<std::unique_ptr<Entry>>;

    mutable std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable allDone;
    Entries entries; // not finished, in the order of adding
    // List iterators stay valid while other entries come and go, so an entry is found and erased
    // without a scan. The entry's own reference keeps the key pointer alive.
    std::unordered_map<const KPOperation*, Entries::iterator> index;
    // Counts started operations that have not finished, including concurrent ones whose start()
    // has already returned.
    qsizetype running = 0;
    qint64 maxCount = KPOperationQueueDefaultMaxConcurrentOperationCount;
    bool suspended = false;
    int workers = 0;
    // Workers outside an operation's start(): waiting for work or about to look for it.
    int lookingWorkers = 0;
    // Once false, workers leave as soon as no entries remain instead of waiting out the idle
    // timeout.
    bool ownerAlive = true;
    // A deliberate reference to itself, set by add() with the first entry and given up by remove()
    // with the last.
    std::shared_ptr<Impl> keepAlive;
    QString name;

    // The worker running on this thread, the operation it started, and whether it already
    // counts as looking again: a worker whose operation finished on its own thread is about to
    // look for more, so no new worker is made for the place it freed.
    static thread_local const Impl* tWorkerQueue;
    static thread_local const KPOperation* tWorkerOperation;
    static thread_local bool tWorkerLooking;

    // Places free for new starts. With a limit of 4 and 3 running it is 1; if the limit is then
    // lowered to 2, the result of -1 is raised to 0 and nothing starts until two operations have
    // finished. A negative limit stands for the ideal thread count, at least 1.
    qsizetype capacity() const
    {
        if (suspended)
            return 0;
        const qint64 limit = maxCount < 0 ? std::max(1, QThread::idealThreadCount()) : maxCount;
        return std::max<qsizetype>(0, qsizetype(limit) - running);
    }

    // Under the lock: wakes or makes as many workers as there are operations to start.
    void dispatch()
    {
        const qsizetype room = capacity();
        qsizetype runnable = 0;
        // isReady() may take the operation's own mutex while the queue's is held. The order is
        // always queue first, which is why operations announce changes without holding theirs.
        for (auto it = entries.begin(); it != entries.end() && runnable < room; ++it)
            if (!(*it)->started && (*it)->operation->isReady())
                ++runnable;
        if (runnable == 0)
            return;
        // Workers already looking are counted on first. With room for 3, five ready operations and
        // one looking worker, runnable stops at 3 and two workers are made.
        for (qsizetype missing = runnable - lookingWorkers; missing > 0; --missing) {
            // Counted before the thread runs, so another dispatch() in the meantime does not make
            // a worker for the same operation. work() therefore only ever counts itself out.
            ++workers;
            ++lookingWorkers;
            // The thread's function holds this reference, so the Impl outlives its workers.
            std::shared_ptr<Impl> self = shared_from_this();
            if (!KPOperationQueueThread::start(QStringLiteral("KPOperationQueue"),
                                               [self] { self->work(); })) {
                // No thread could be made: the counts are put back, and the operations stay queued
                // for existing workers or a later dispatch().
                --workers;
                --lookingWorkers;
                break;
            }
        }
        workAvailable.notify_all();
    }

    // Under the lock: the first ready operation not yet started, now counted as running.
    KPOperationRef takeRunnable()
    {
        // Checked again because another worker may have taken the place, or the queue been
        // suspended, since dispatch() counted.
        if (capacity() <= 0)
            return nullptr;
        for (auto& entry : entries) {
            if (!entry->started && entry->operation->isReady()) {
                entry->started = true;
                ++running;
                // The worker is about to be busy in start(), so dispatch() must no longer rely on
                // it.
                --lookingWorkers;
                return entry->operation;
            }
        }
        return nullptr;
    }

    // Under the lock: takes an entry out. The caller destroys it after unlocking, since ending
    // its observations waits for callbacks under way, which take the lock.
    std::unique_ptr<Entry> remove(const KPOperation* operation, std::shared_ptr<Impl>& released)
    {
        auto found = index.find(operation);
        if (found == index.end())
            return nullptr;
        std::unique_ptr<Entry> entry = std::move(*found->second);
        entries.erase(found->second);
        index.erase(found);
        // An entry dropped before its start never took a place, so only started ones give one
        // back.
        if (entry->started)
            --running;
        if (entries.empty()) {
            allDone.notify_all();
            // Moved to the caller instead of being reset here: this may be the last reference, and
            // the Impl must not be destroyed while its mutex is locked.
            released = std::move(keepAlive);
            if (!ownerAlive)
                workAvailable.notify_all();
        }
        return entry;
    }

    void work()
    {
        std::unique_lock lock(mutex);
        bool timedOut = false;
        for (;;) {
            if (KPOperationRef operation = takeRunnable()) {
                // Unlocked for the start, which runs the work itself and whose finish callback
                // takes this mutex.
                lock.unlock();
                tWorkerQueue = this;
                tWorkerOperation = operation.get();
                KPOperation::startOperation(operation);
                tWorkerOperation = nullptr;
                tWorkerQueue = nullptr;
                // Let go before the worker waits, so that an idle thread does not keep a finished
                // operation alive.
                operation.reset();
                KPOperationQueueThread::endPass();
                lock.lock();
                // If the operation finished inside start(), finishedChanged() has already counted
                // this worker as looking, and counting again would leave the number one too high.
                // A concurrent operation that is still running has not done so.
                if (!tWorkerLooking)
                    ++lookingWorkers;
                tWorkerLooking = false;
                timedOut = false;
                continue;
            }
            // A timeout leads here only after another takeRunnable() came back empty, so work that
            // arrived just as the wait ended is still picked up.
            if (timedOut || (!ownerAlive && entries.empty()))
                break;
            timedOut = workAvailable.wait_for(lock, KPOperationQueueThread::idleTimeout) == std::cv_status::timeout;
        }
        // Still under the lock since the last look, so no dispatch() can count on a worker that is
        // already leaving.
        --workers;
        --lookingWorkers;
    }

    void readinessChanged(KPOperation* operation)
    {
        std::unique_ptr<Entry> dropped;
        std::shared_ptr<Impl> released;
        {
            std::lock_guard lock(mutex);
            // Missing means the entry has left already or add() has not listed it yet; add()
            // judges readiness itself. Once started, readiness no longer matters.
            auto found = index.find(operation);
            if (found == index.end() || (*found->second)->started)
                return;
            if (!operation->isReady() && !operation->canBecomeReady())
                dropped = remove(operation, released);
            dispatch();
        }
        if (dropped) {
            // Keeps the operation alive while its entry is destroyed. The observations end first,
            // because drop() cancels and so announces isReady once more.
            const KPOperationRef held = dropped->operation;
            dropped.reset();
            held->drop();
        }
    }

    void finishedChanged(KPOperation* operation)
    {
        if (!operation->isFinished())
            return;
        // Declared outside the locked block so that the entry and, perhaps, the last reference to
        // the Impl go after the unlock.
        std::unique_ptr<Entry> finished;
        std::shared_ptr<Impl> released;
        {
            std::lock_guard lock(mutex);
            finished = remove(operation, released);
            if (!finished)
                return;
            // With a limit of 1, one worker and a second operation waiting, the finish leaves
            // running at 0 and looking at 1, so dispatch() finds one runnable, none missing, and
            // makes no thread.
            if (tWorkerQueue == this && tWorkerOperation == operation && !tWorkerLooking) {
                ++lookingWorkers;
                tWorkerLooking = true;
            }
            dispatch();
        }
    }

    void add(const KPOperationRef& operation)
    {
        auto entry = std::make_unique<Entry>();
        entry->operation = operation;
        // Weak, because the Impl owns the entries and a strong reference in their callbacks would
        // form a cycle.
        const std::weak_ptr<Impl> weak = weak_from_this();
        entry->ready = kpObserve(operation.get(), KPOperationIsReadyKey, 0, [weak](const QString&, KPObject* object, const auto&) {
            if (const std::shared_ptr<Impl> self = weak.lock())
                self->readinessChanged(static_cast<KPOperation*>(object));
        });
        entry->finished =
            kpObserve(operation.get(), KPOperationIsFinishedKey, 0, [weak](const QString&, KPObject* object, const auto&) {
                if (const std::shared_ptr<Impl> self = weak.lock())
                    self->finishedChanged(static_cast<KPOperation*>(object));
            });
        bool dropIt = false;
        {
            std::lock_guard lock(mutex);
            // Judged under the lock after the observations exist: an earlier readiness change
            // shows in the current state, a later one arrives as a callback.
            if (!operation->isReady() && !operation->canBecomeReady()) {
                dropIt = true;
            } else {
                if (!keepAlive)
                    keepAlive = shared_from_this();
                entries.push_back(std::move(entry));
                index.emplace(operation.get(), std::prev(entries.end()));
                dispatch();
            }
        }
        if (dropIt) {
            // An operation that can never become ready is not listed at all; its observations end
            // before drop() makes its announcements.
            entry.reset();
            operation->drop();
        }
    }
};

thread_local const KPOperationQueue::Impl* KPOperationQueue::Impl::tWorkerQueue = nullptr;
thread_local const KPOperation* KPOperationQueue::Impl::tWorkerOperation = nullptr;
thread_local bool KPOperationQueue::Impl::tWorkerLooking = false;

KPOperationQueue::KPOperationQueue() : d(std::make_shared<Impl>()) {}

// A queue that is not suspended goes on with its operations after this, through keepAlive. On a
// suspended one, operations already started still run to their end.
KPOperationQueue::~KPOperationQueue()
{
    // Nothing can resume a suspended queue any more: what it has not started is dropped.
    std::vector<std::unique_ptr<Impl::Entry>> dropped;
    std::shared_ptr<Impl> released;
    {
        std::lock_guard lock(d->mutex);
        d->ownerAlive = false;
        if (d->suspended) {
            // Collected first because remove() erases from the list being walked.
            std::vector<const KPOperation*> unstarted;
            for (const auto& entry : d->entries)
                if (!entry->started)
                    unstarted.push_back(entry->operation.get());
            for (const KPOperation* operation : unstarted)
                dropped.push_back(d->remove(operation, released));
        }
        d->workAvailable.notify_all();
    }
    for (auto& entry : dropped) {
        const KPOperationRef operation = entry->operation;
        entry.reset();
        operation->drop();
    }
}

void KPOperationQueue::addOperation(const KPOperationRef& operation)
{
    if (!operation)
        KPException::raise(KPInvalidArgumentException, QStringLiteral("*** -[KPOperationQueue addOperation:]: "
                                                                      "operation must not be null"));
    if (operation->isExecuting() || operation->isFinished())
        KPException::raise(KPInvalidArgumentException,
                           QStringLiteral("*** -[KPOperationQueue addOperation:]: operation is executing or "
                                          "finished and cannot be enqueued"));
    // Claimed last, so an operation refused by the checks above is not marked as taken.
    if (!operation->claimForQueue(d.get()))
        KPException::raise(KPInvalidArgumentException, QStringLiteral("*** -[KPOperationQueue addOperation:]: "
                                                                      "operation is already enqueued on a queue"));
    d->add(operation);
}

void KPOperationQueue::addOperations(const QList<KPOperationRef>& operations, bool waitUntilFinished)
{
    // If one operation is refused, the exception leaves the earlier ones on the queue.
    for (const KPOperationRef& operation : operations)
        addOperation(operation);
    if (waitUntilFinished)
        KPOperation::waitUntilFinished(operations);
}

QList<KPOperationRef> KPOperationQueue::operations() const
{
    std::lock_guard lock(d->mutex);
    QList<KPOperationRef> out;
    out.reserve(qsizetype(d->entries.size()));
    for (const auto& entry : d->entries)
        out.append(entry->operation);
    return out;
}

qsizetype KPOperationQueue::operationCount() const
{
    std::lock_guard lock(d->mutex);
    return qsizetype(d->entries.size());
}

qint64 KPOperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard lock(d->mutex);
    return d->maxCount;
}

void KPOperationQueue::setMaxConcurrentOperationCount(qint64 count)
{
    if (count < KPOperationQueueDefaultMaxConcurrentOperationCount)
        KPException::raise(KPInvalidArgumentException,
                           QStringLiteral("*** -[KPOperationQueue setMaxConcurrentOperationCount:]: count must be "
                                          "0 or more, or the default"));
    // The lock lies inside the block, so it is released when the block ends. Raising the limit
    // starts waiting operations at once; lowering it stops none that run.
    changeValueForKey(KPOperationQueueMaxConcurrentOperationCountKey, [&] {
        std::lock_guard lock(d->mutex);
        d->maxCount = count;
        d->dispatch();
    });
}

bool KPOperationQueue::isSuspended() const
{
    std::lock_guard lock(d->mutex);
    return d->suspended;
}

void KPOperationQueue::setSuspended(bool suspended)
{
    if (isSuspended() == suspended)
        return;
    willChangeValueForKey(KPOperationQueueIsSuspendedKey);
    {
        std::lock_guard lock(d->mutex);
        d->suspended = suspended;
        // When suspending, capacity() is 0 and this does nothing; when resuming, it starts what
        // has become ready meanwhile.
        d->dispatch();
    }
    didChangeValueForKey(KPOperationQueueIsSuspendedKey);
}

QString KPOperationQueue::name() const
{
    std::lock_guard lock(d->mutex);
    return d->name;
}

void KPOperationQueue::setName(const QString& name)
{
    changeValueForKey(KPOperationNameKey, [&] {
        std::lock_guard lock(d->mutex);
        d->name = name;
    });
}

void KPOperationQueue::cancelAllOperations()
{
    // Walks a copy without the lock, since each cancel() announces isReady and that callback locks
    // the queue.
    for (const KPOperationRef& operation : operations())
        operation->cancel();
}

void KPOperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock lock(d->mutex);
    // Waits for the list to be empty, so dropped operations count as done, while unstarted ones on
    // a suspended queue keep this blocked.
    d->allDone.wait(lock, [this] { return d->entries.empty(); });
}

int KPOperationQueue::workerThreadCount() const
{
    // Includes idle workers that have not yet timed out.
    std::lock_guard lock(d->mutex);
    return d->workers;
}

QVariant KPOperationQueue::valueForKey(const QString& key) const
{
    if (key == KPOperationQueueIsSuspendedKey)
        return isSuspended();
    if (key == KPOperationQueueMaxConcurrentOperationCountKey)
        return maxConcurrentOperationCount();
    if (key == KPOperationNameKey)
        return name();
    if (key == KPOperationQueueOperationCountKey)
        return qint64(operationCount());
    if (key == KPOperationQueueOperationsKey)
        return KPOperation::objectValues(operations());
    return KPObject::valueForKey(key);
}

void KPOperationQueue::setValueForKey(const QVariant& value, const QString& key)
{
    // Goes through the setters, so limits are checked and changes announced. The operation count
    // and list have no setter and fall through to the base.
    if (key == KPOperationQueueIsSuspendedKey)
        setSuspended(value.toBool());
    else if (key == KPOperationQueueMaxConcurrentOperationCountKey)
        setMaxConcurrentOperationCount(value.toLongLong());
    else if (key == KPOperationNameKey)
        setName(value.toString());
    else
        KPObject::setValueForKey(value, key);
}
