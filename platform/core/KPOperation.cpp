/*
 * Carries one unit of work through its observable states. Each state is an atomic flag that is
 * read without a lock, while the mutex guards the dependency list and the name. Starting,
 * cancelling and dropping are each claimed by an atomic exchange before the flag is set and
 * announced. Observations on a dependency's finished and dropped keys turn its end into an isReady
 * announcement here, which tells a queue to look again. Announcements are made with the mutex
 * released, because observers may call straight back into the operation.
 */
#include "platform/core/KPOperation.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPOperationKeys.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>

KP_REGISTER_CLASS(KPOperation, KPObject);

// A dependency and the observations through which its end reaches the dependent's readiness.
struct KPOperation::Dependency
{
    // Declared before the observations so that it is destroyed after them: members go in reverse
    // order, and the watched object must outlive what watches it.
    KPOperationRef operation;
    // True when the dependency's being dropped releases the dependent just as finishing does;
    // false when a drop blocks it for good.
    bool ordering = false;
    KPKeyValueObservation finished;
    KPKeyValueObservation dropped;
};

KPOperation::KPOperation() = default;

KPOperation::~KPOperation()
{
    // The observations go before the dependencies they watch, and no callback runs afterwards.
    std::vector<std::unique_ptr<Dependency>> dependencies;
    {
        // Only the swap happens under the lock. Ending an observation waits for callbacks under
        // way, and those may lead to isReady(), which needs this mutex.
        std::lock_guard lock(mMutex);
        dependencies.swap(mDependencies);
    }
    for (auto& dependency : dependencies) {
        dependency->finished.reset();
        dependency->dropped.reset();
    }
}

// The release store pairs with the acquire loads in the getters, and it comes before didChange so
// that a notified observer reads the new value.
void KPOperation::setFlag(std::atomic<bool>& flag, const QString& key)
{
    willChangeValueForKey(key);
    flag.store(true, std::memory_order_release);
    didChangeValueForKey(key);
}

void KPOperation::start()
{
    // The cancelled test comes first because a dropped operation is cancelled yet never ready: it
    // has to get past this check to reach the quiet return below.
    if (!isCancelled() && !isReady())
        KPException::raise(KPInvalidArgumentException,
                           kpFormat("*** -[%@ start]: receiver is not yet ready to execute", className()));
    // Of several racing callers exactly one gets false and goes on. drop() takes the same claim,
    // so a late start of a dropped operation returns instead of raising.
    if (mStartClaimed.exchange(true)) {
        if (isDropped())
            return;
        KPException::raise(KPInvalidArgumentException,
                           kpFormat("*** -[%@ start]: receiver is already executing or finished", className()));
    }
    // Finishing without ever executing still announces isFinished, which releases waiters and
    // dependents.
    if (isCancelled()) {
        setFlag(mFinished, KPOperationIsFinishedKey);
        return;
    }
    setFlag(mExecuting, KPOperationIsExecutingKey);
    try {
        main();
    } catch (...) {
        // Caught here so that the transition to finished below runs even when the work throws.
        reportUncaughtException(std::current_exception());
    }
    // The two change pairs are nested and both flags are stored before the first didChange, so an
    // observer of either key already sees executing false and finished true.
    willChangeValueForKey(KPOperationIsExecutingKey);
    willChangeValueForKey(KPOperationIsFinishedKey);
    mExecuting.store(false, std::memory_order_release);
    mFinished.store(true, std::memory_order_release);
    didChangeValueForKey(KPOperationIsFinishedKey);
    didChangeValueForKey(KPOperationIsExecutingKey);
}

void KPOperation::main() {}

void KPOperation::cancel()
{
    // A repeated cancel stops here and announces nothing.
    if (mCancelClaimed.exchange(true))
        return;
    setFlag(mCancelled, KPOperationIsCancelledKey);
    // Cancelling overrides the dependencies: with one still unfinished, isReady() goes from false
    // to true, and a queue can then start the operation to finish it at once.
    if (!isExecuting() && !isFinished())
        announceReadinessChange();
}

// The test runs with the mutex held, and std::mutex is not recursive, so it must not call anything
// that locks this same operation.
bool KPOperation::anyDependency(bool (*test)(const KPOperation& dependency, bool ordering)) const
{
    std::lock_guard lock(mMutex);
    for (const auto& dependency : mDependencies)
        if (test(*dependency->operation, dependency->ordering))
            return true;
    return false;
}

bool KPOperation::clearOfDependencies(bool (*holdsBack)(const KPOperation& dependency, bool ordering)) const
{
    // Dropped is tested before cancelled because drop() also cancels; the other way round a
    // dropped operation would count as ready.
    if (isDropped())
        return false;
    return isCancelled() || !anyDependency(holdsBack);
}

bool KPOperation::isReady() const
{
    // An unfinished dependency holds the operation back, except an ordering one that was dropped.
    // A full dependency that was dropped never finishes, so it holds back for good.
    return clearOfDependencies([](const KPOperation& dependency, bool ordering) {
        return !dependency.isFinished() && !(ordering && dependency.isDropped());
    });
}

bool KPOperation::isExecuting() const
{
    return mExecuting.load(std::memory_order_acquire);
}

bool KPOperation::isFinished() const
{
    return mFinished.load(std::memory_order_acquire);
}

bool KPOperation::isCancelled() const
{
    return mCancelled.load(std::memory_order_acquire);
}

bool KPOperation::isConcurrent() const
{
    return false;
}

bool KPOperation::canBecomeReady() const
{
    // Only a dropped full dependency counts here. Not ready but able to become so means keep
    // waiting; false from both isReady() and this method makes a queue drop the operation.
    return clearOfDependencies(
        [](const KPOperation& dependency, bool ordering) { return !ordering && dependency.isDropped(); });
}

bool KPOperation::isDropped() const
{
    return mDropped.load(std::memory_order_acquire);
}

// The conditions are evaluated left to right, so once start() holds the start claim nothing here
// takes effect. A successful drop keeps that claim for good, which shuts out any later start.
void KPOperation::drop()
{
    // A concurrent subclass's own start() claims nothing, so its states are asked as well.
    if (isExecuting() || isFinished() || mStartClaimed.exchange(true) || mDropClaimed.exchange(true))
        return;
    // Cancelled is set before dropped, so whoever is woken by isDropped finds both flags set.
    cancel();
    setFlag(mDropped, KPOperationIsDroppedKey);
}

void KPOperation::addDependency(const KPOperationRef& operation)
{
    addDependency(operation, false);
}

void KPOperation::addOrderingDependency(const KPOperationRef& operation)
{
    addDependency(operation, true);
}

void KPOperation::addDependency(const KPOperationRef& operation, bool ordering)
{
    if (!operation)
        KPException::raise(KPInvalidArgumentException, QStringLiteral("A dependency is required."));
    if (operation.get() == this)
        KPException::raise(KPInvalidArgumentException, QStringLiteral("An operation cannot depend on itself."));
    bool present = false;
    bool madeFull = false;
    {
        std::lock_guard lock(mMutex);
        for (const auto& dependency : mDependencies)
            if (dependency->operation == operation) {
                present = true;
                // The kind changes in one direction only: ordering becomes full. Adding a present
                // full dependency as an ordering one leaves it full.
                madeFull = dependency->ordering && !ordering;
                if (madeFull)
                    dependency->ordering = false;
                break;
            }
    }
    // The upgrade can take readiness away: a dropped dependency that released the operation as an
    // ordering one blocks it as a full one.
    if (madeFull)
        announceReadinessChange();
    if (present)
        return;
    auto dependency = std::make_unique<Dependency>();
    dependency->operation = operation;
    dependency->ordering = ordering;
    // Capturing the bare pointer holds up because the observations belong to this operation, and
    // the destructor ends them before its members go.
    const auto changed = [this](const QString&, KPObject*, const KPKeyValueChange&) { announceReadinessChange(); };
    // Observed without the lock, since a callback can run at once on another thread and its
    // observers may ask isReady(), which locks.
    dependency->finished = kpObserve(operation.get(), KPOperationIsFinishedKey, 0, changed);
    dependency->dropped = kpObserve(operation.get(), KPOperationIsDroppedKey, 0, changed);
    {
        std::lock_guard lock(mMutex);
        // The lock was released since the first search, so another thread may have added the same
        // operation meanwhile. The surplus entry is then destroyed after the unlock, as it was
        // declared outside this block.
        for (const auto& existing : mDependencies)
            if (existing->operation == operation)
                return;
        mDependencies.push_back(std::move(dependency));
    }
    // Also covers a dependency that ended before it was listed: observers ask isReady() afresh,
    // and that reads the current flags.
    announceReadinessChange();
}

void KPOperation::removeDependency(const KPOperationRef& operation)
{
    // Carries the entry out of the locked block, so that its observations end without the mutex
    // their callbacks may need.
    std::unique_ptr<Dependency> removed;
    {
        std::lock_guard lock(mMutex);
        for (auto it = mDependencies.begin(); it != mDependencies.end(); ++it) {
            if ((*it)->operation == operation) {
                removed = std::move(*it);
                mDependencies.erase(it);
                break;
            }
        }
    }
    if (!removed)
        return;
    removed->finished.reset();
    removed->dropped.reset();
    announceReadinessChange();
}

bool KPOperation::isOrderingDependency(const KPOperationRef& operation) const
{
    // False means either a full dependency or none at all.
    std::lock_guard lock(mMutex);
    for (const auto& dependency : mDependencies)
        if (dependency->operation == operation)
            return dependency->ordering;
    return false;
}

QList<KPOperationRef> KPOperation::dependencies() const
{
    std::lock_guard lock(mMutex);
    QList<KPOperationRef> out;
    out.reserve(qsizetype(mDependencies.size()));
    for (const auto& dependency : mDependencies)
        out.append(dependency->operation);
    return out;
}

namespace {
// One waiter's wake-up: the observation callbacks and the waiting thread meet here.
struct Waiter
{
    std::mutex mutex;
    std::condition_variable condition;
    void wake()
    {
        // Taking the mutex keeps the notification from falling between the waiting thread's look
        // at the state and its wait, where it would be lost.
        std::lock_guard lock(mutex);
        condition.notify_all();
    }
};
} // namespace

void KPOperation::waitUntilFinished()
{
    if (isFinished() || isDropped())
        return;
    // Lives on this stack frame and is captured by reference, so both observations have to end
    // before the function returns.
    Waiter waiter;
    // Observing the keys (not a flag of the base) covers subclasses that keep their own
    // finished state. A change already announced to the observers found before these were
    // made does not reach them, so the state is also looked at again now and then.
    const auto wake = [&waiter](const QString&, KPObject*, const KPKeyValueChange&) { waiter.wake(); };
    KPKeyValueObservation finished = kpObserve(this, KPOperationIsFinishedKey, 0, wake);
    KPKeyValueObservation dropped = kpObserve(this, KPOperationIsDroppedKey, 0, wake);
    {
        std::unique_lock lock(waiter.mutex);
        while (!isFinished() && !isDropped())
            waiter.condition.wait_for(lock, std::chrono::milliseconds(20));
    }
    // Ending the observations waits for callbacks under way, which need the waiter's lock.
    finished.reset();
    dropped.reset();
}

QString KPOperation::name() const
{
    std::lock_guard lock(mMutex);
    return mName;
}

void KPOperation::setName(const QString& name)
{
    // Announced outside the lock because an observer may call name(), which takes the same mutex.
    willChangeValueForKey(KPOperationNameKey);
    {
        std::lock_guard lock(mMutex);
        mName = name;
    }
    didChangeValueForKey(KPOperationNameKey);
}

void KPOperation::waitUntilFinished(const QList<KPOperationRef>& operations)
{
    // Waiting in turn takes as long as the slowest operation, since the others go on meanwhile.
    // Null entries are skipped.
    for (const KPOperationRef& operation : operations)
        if (operation)
            operation->waitUntilFinished();
}

QVariantList KPOperation::objectValues(const QList<KPOperationRef>& operations)
{
    QVariantList values;
    values.reserve(operations.size());
    for (const KPOperationRef& operation : operations)
        values.append(kpObjectValue(operation));
    return values;
}

// The pointer moves once from null to the queue and serves as an identity only. A second claim
// fails even for the same queue.
bool KPOperation::claimForQueue(const void* queue)
{
    const void* none = nullptr;
    return mQueue.compare_exchange_strong(none, queue);
}

void KPOperation::startOperation(const KPOperationRef& operation)
{
    if (!operation)
        return;
    try {
        // The base start() handles what main() throws; this catches what start() itself raises,
        // such as the not-ready exception, and anything from an override.
        operation->start();
    } catch (...) {
        operation->reportUncaughtException(std::current_exception());
    }
}

void KPOperation::reportUncaughtException(std::exception_ptr exception)
{
    try {
        // The handler is virtual and an override may throw, so the last resort is standard error.
        handleUncaughtException(exception);
    } catch (...) {
        std::fprintf(stderr, "%s: the exception handler raised: %s\n", qPrintable(description()),
                     qPrintable(exceptionText(std::current_exception())));
    }
}

void KPOperation::handleUncaughtException(std::exception_ptr exception)
{
    std::fprintf(stderr, "%s raised an exception: %s\n", qPrintable(description()),
                 qPrintable(exceptionText(exception)));
}

QString KPOperation::exceptionText(std::exception_ptr exception)
{
    if (!exception)
        return QStringLiteral("no exception");
    try {
        // Rethrowing gives the catch clauses below the exception's real type to match on.
        std::rethrow_exception(exception);
    } catch (const KPException& e) {
        return e.name() + QStringLiteral(": ") + e.reason();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("an exception of unknown type");
    }
}

QString KPOperation::description() const
{
    const QString operationName = name();
    if (operationName.isEmpty())
        return KPObject::description();
    return kpFormat("<%@: %p \"%@\">", className(), static_cast<const void*>(this), operationName);
}

QVariant KPOperation::valueForKey(const QString& key) const
{
    // The state getters asked here are partly virtual, so a subclass that keeps its own executing
    // or finished state reports it through key-value coding too.
    if (key == KPOperationIsReadyKey)
        return isReady();
    if (key == KPOperationIsExecutingKey)
        return isExecuting();
    if (key == KPOperationIsFinishedKey)
        return isFinished();
    if (key == KPOperationIsCancelledKey)
        return isCancelled();
    if (key == KPOperationIsDroppedKey)
        return isDropped();
    if (key == KPOperationIsConcurrentKey)
        return isConcurrent();
    if (key == KPOperationNameKey)
        return name();
    return KPObject::valueForKey(key);
}

bool KPOperation::automaticallyNotifiesObserversForKey(const QString& key) const
{
    // These keys are announced by hand; automatic notification on top would report one change
    // twice.
    if (key == KPOperationIsReadyKey || key == KPOperationIsExecutingKey || key == KPOperationIsFinishedKey || key == KPOperationIsCancelledKey || key == KPOperationIsDroppedKey ||
        key == KPOperationNameKey)
        return false;
    return KPObject::automaticallyNotifiesObserversForKey(key);
}

// Nothing is stored between the two calls because readiness is computed on demand. Observers may
// be told although the value stayed the same, so they must read it again.
void KPOperation::announceReadinessChange()
{
    willChangeValueForKey(KPOperationIsReadyKey);
    didChangeValueForKey(KPOperationIsReadyKey);
}
