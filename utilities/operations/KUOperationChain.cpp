/*
 * Runs operations in sequence by making each depend on the one added before it, and sums up their
 * state as its own observable finished, cancelled and failed values. addOperation() sets up
 * observers whose callbacks all lead to operationChanged(), which looks at the members again and
 * calls the setters. Adding does not start anything; the operations run once they are enqueued.
 * The mutex guards the member list, the last observation, the error and the failed operation,
 * while the flags are atomics. Observations are ended and operations questioned outside the lock.
 */
#include "utilities/operations/KUOperationChain.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPOperationQueue.h"
#include "utilities/operations/KUOperation.h"
#include "utilities/operations/KUOperationKeys.h"
#include "utilities/operations/KUSingleThreadOperationQueue.h"

KP_REGISTER_CLASS(KUOperationChain, KPObject);

// An operation of the chain and the observations of its "isCancelled" and "isFailed".
struct KUOperationChain::Member
{
    // Declared before the observations because members are destroyed in reverse order: the
    // observations end while the operation still exists.
    KPOperationRef operation;
    KPKeyValueObservation cancelled;
    KPKeyValueObservation failed;
};

KUOperationChain::KUOperationChain() = default;

KUOperationChain::~KUOperationChain()
{
    // The callbacks hold a bare pointer to this chain, so the observations must end before its
    // fields are destroyed.
    removeAllOperations();
}

void KUOperationChain::observeFinishedOfLast(const KPOperationRef& operation)
{
    KPKeyValueObservation observation =
        kpObserve(operation.get(), KPOperationIsFinishedKey, 0,
                  [this](const QString& keyPath, KPObject* object, const KPKeyValueChange&) {
                      operationChanged(keyPath, object);
                  });
    // Declared outside the locked block so that the old observation ends after the lock is
    // released. Ending it waits for running callbacks, and those may need the same mutex.
    KPKeyValueObservation previous;
    {
        std::lock_guard lock(mMutex);
        previous = std::move(mLastFinished);
        mLastFinished = std::move(observation);
    }
}

void KUOperationChain::addOperation(const KPOperationRef& operation)
{
    if (!operation)
        return;
    KPOperationRef previous;
    {
        std::lock_guard lock(mMutex);
        // An operation already in the chain is ignored; linking it again could make it depend on
        // itself or on one of its own successors.
        for (const auto& member : mMembers)
            if (member->operation == operation)
                return;
        if (!mMembers.empty())
            previous = mMembers.back()->operation;
    }
    // Adding A, B and C makes B depend on A and C on B. The first operation gets no dependency
    // from the chain.
    if (previous)
        operation->addDependency(previous);
    const auto changed = [this](const QString& keyPath, KPObject* object, const KPKeyValueChange&) {
        operationChanged(keyPath, object);
    };
    auto member = std::make_unique<Member>();
    member->operation = operation;
    member->cancelled = kpObserve(operation.get(), KPOperationIsCancelledKey, 0, changed);
    member->failed = kpObserve(operation.get(), KUOperationIsFailedKey, 0, changed);
    // Observing the new last operation ends the observation of the previous one.
    observeFinishedOfLast(operation);
    std::lock_guard lock(mMutex);
    mMembers.push_back(std::move(member));
}

void KUOperationChain::addOperationFromArray(const QList<KPOperationRef>& operations)
{
    // The order of the list becomes the order of execution.
    for (const KPOperationRef& operation : operations)
        addOperation(operation);
}

// Stops watching the operations but leaves the dependencies between them in place, and leaves the
// chain's own flags and error as they are.
void KUOperationChain::removeAllOperations()
{
    std::vector<std::unique_ptr<Member>> members;
    KPKeyValueObservation lastFinished;
    {
        std::lock_guard lock(mMutex);
        members.swap(mMembers);
        lastFinished = std::move(mLastFinished);
    }
    // Ending an observation waits for its callbacks under way, so it happens outside the lock.
    lastFinished.reset();
    for (auto& member : members) {
        member->cancelled.reset();
        member->failed.reset();
    }
}

void KUOperationChain::operationChanged(const QString& keyPath, KPObject* object)
{
    if (keyPath == KPOperationIsFinishedKey) {
        const auto* operation = static_cast<const KPOperation*>(object);
        // A notice can also report a change to false, so the value is checked. The chain takes
        // over just the change to finished.
        if (operation->isFinished())
            setIsFinished(true);
        return;
    }
    // Works on a copy, so the operations and the setters are called without the mutex, which the
    // setters below and observers may need.
    const QList<KPOperationRef> operations = allOperations();
    if (keyPath == KPOperationIsCancelledKey) {
        for (const KPOperationRef& operation : operations) {
            if (operation->isCancelled()) {
                // Cancelling a whole chain brings a notice from one member after another; this
                // check keeps the later ones from announcing the same state again.
                if (!isCancelled())
                    setIsCancelled(true);
                return;
            }
        }
        // Reached when no member is cancelled any more.
        setIsCancelled(false);
    } else if (keyPath == KUOperationIsFailedKey) {
        for (const KPOperationRef& operation : operations) {
            // Plain platform operations have no failed flag; the cast gives null for them and they
            // are passed over.
            const auto failed = std::dynamic_pointer_cast<KUOperation>(operation);
            if (failed && failed->isFailed()) {
                // The first failure reported is kept, and later ones do not replace its error. If
                // several members have failed by the time of the first notice, the earliest in the
                // chain is chosen.
                if (isFailed())
                    return;
                // The failed operation and its error come before the flag, so an observer of the
                // flag finds both in place.
                setFailedOperation(failed);
                setError(failed->error());
                setIsFailed(true);
                return;
            }
        }
        // Resets the flag alone; the stored error and failed operation remain until the next
        // failure.
        setIsFailed(false);
    }
}

void KUOperationChain::enqueueOperationsToOperationQueue(KPOperationQueue& queue)
{
    // Enqueues the members present at this moment; operations added to the chain later must be
    // enqueued separately.
    for (const KPOperationRef& operation : allOperations())
        queue.addOperation(operation);
}

void KUOperationChain::enqueueOperationsToOperationQueue(KUSingleThreadOperationQueue& queue)
{
    for (const KPOperationRef& operation : allOperations())
        queue.addOperation(operation);
}

void KUOperationChain::cancel()
{
    const QList<KPOperationRef> operations = allOperations();
    // Goes from last to first, so that when an operation is cancelled, the ones that depend on it
    // already are. Going forward could release a successor for execution before its own turn to be
    // cancelled.
    for (auto it = operations.rbegin(); it != operations.rend(); ++it)
        (*it)->cancel();
}

KPOperationRef KUOperationChain::firstOperation() const
{
    std::lock_guard lock(mMutex);
    return mMembers.empty() ? nullptr : mMembers.front()->operation;
}

KPOperationRef KUOperationChain::lastOperation() const
{
    std::lock_guard lock(mMutex);
    return mMembers.empty() ? nullptr : mMembers.back()->operation;
}

QList<KPOperationRef> KUOperationChain::allOperations() const
{
    // The copied list shares the operations but not the order-keeping container, so callers can
    // loop over it while the chain changes.
    std::lock_guard lock(mMutex);
    QList<KPOperationRef> out;
    out.reserve(qsizetype(mMembers.size()));
    for (const auto& member : mMembers)
        out.append(member->operation);
    return out;
}

void KUOperationChain::setIsFinished(bool finished)
{
    changeValueForKey(KPOperationIsFinishedKey, [&] { mFinished.store(finished, std::memory_order_release); });
}

void KUOperationChain::setIsCancelled(bool cancelled)
{
    changeValueForKey(KPOperationIsCancelledKey, [&] { mCancelled.store(cancelled, std::memory_order_release); });
}

void KUOperationChain::setIsFailed(bool failed)
{
    changeValueForKey(KUOperationIsFailedKey, [&] { mFailed.store(failed, std::memory_order_release); });
}

KPError KUOperationChain::error() const
{
    std::lock_guard lock(mMutex);
    return mError;
}

void KUOperationChain::setError(const KPError& error)
{
    // As in KUOperation, the lock is taken inside the change, so an observer may call error() from
    // its notice.
    changeValueForKey(KUOperationErrorKey, [&] {
        std::lock_guard lock(mMutex);
        mError = error;
    });
}

std::shared_ptr<KUOperation> KUOperationChain::failedOperation() const
{
    std::lock_guard lock(mMutex);
    return mFailedOperation;
}

void KUOperationChain::setFailedOperation(const std::shared_ptr<KUOperation>& operation)
{
    changeValueForKey(KUOperationChainFailedOperationKey, [&] {
        std::lock_guard lock(mMutex);
        mFailedOperation = operation;
    });
}

QVariant KUOperationChain::valueForKey(const QString& key) const
{
    if (key == KPOperationIsFinishedKey)
        return isFinished();
    if (key == KPOperationIsCancelledKey)
        return isCancelled();
    if (key == KUOperationIsFailedKey)
        return isFailed();
    if (key == KUOperationErrorKey) {
        const KPError e = error();
        // An unset error, like an unset failed operation below, reads as an invalid QVariant.
        return e ? QVariant::fromValue(e) : QVariant();
    }
    if (key == KUOperationChainFailedOperationKey) {
        const auto operation = failedOperation();
        return operation ? kpObjectValue(operation) : QVariant();
    }
    // The member list can be read by key, but addOperation() and removeAllOperations() send no
    // change notice for it.
    if (key == KPOperationQueueOperationsKey)
        return KPOperation::objectValues(allOperations());
    return KPObject::valueForKey(key);
}
