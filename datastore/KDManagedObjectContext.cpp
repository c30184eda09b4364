/*
 * Adds to a managed object context a lock that knows its holder, nested transactions that save
 * when the outermost one ends, and a save routine with retries, a second merge policy and user
 * alerts. Flushes of different contexts take turns through one process-wide gate, which
 * endTransaction enters while it still holds the context lock. The main thread polls for both
 * locks instead of blocking on them, so it can go on running work and merges that the holders wait
 * for. Merges queued for a context are applied when its lock is first taken or before it saves.
 */
#include "datastore/KDManagedObjectContext.h"

#include "datastore/KDDataStoreErrors.h"
#include "datastore/KDModelManager.h"
#include "datastore/KDUserInterfaceDelegate.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPMainThread.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/store/KPPersistentStore.h"
#include "platform/core/KPThreadExit.h"
#include "platform/core/KPValue.h"
#include "logging/KULogger.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <sstream>

KP_REGISTER_CLASS(KDManagedObjectTransaction, KPObject);
KP_REGISTER_CLASS(KDManagedObjectContext, KPManagedObjectContext);
KP_REGISTER_CLASS(KDUnsaveableManagedObjectContext, KDManagedObjectContext);

namespace {
// The state behind KDFlushLock. The lock itself is the flag held, not the mutex, so a thread can
// wait for the gate, for queued work or for a wake-up on one condition variable. The mutex guards
// the fields and is held briefly, not for the length of a save.
struct FlushGate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    // Work other threads want done on the main thread, run in the order it was queued.
    std::deque<std::function<void()>> mainWork;
    // A one-time request to end a main-thread wait early; the wait that ends resets it.
    bool wake = false;
};
FlushGate& gate()
{
    // Not freed, so threads still running while the process ends find a valid mutex.
    static FlushGate* g = new FlushGate;
    return *g;
}
} // namespace

// Not recursive: no owner is recorded, so a thread that already holds the gate would wait for
// itself.
void KDFlushLock::lock()
{
    FlushGate& g = gate();
    std::unique_lock guard(g.mutex);
    g.changed.wait(guard, [&] { return !g.held; });
    g.held = true;
}

// Lets the main thread try for the gate and do other work between attempts.
bool KDFlushLock::tryLock()
{
    FlushGate& g = gate();
    std::lock_guard guard(g.mutex);
    if (g.held)
        return false;
    g.held = true;
    return true;
}

namespace {
// The change is made under the mutex, so a waiter cannot miss it between testing its condition and
// falling asleep. Everyone is woken because the waiters test different things: the gate, the
// queue, or the end of their own piece of work.
void changeAndNotify(const std::function<void(FlushGate&)>& change)
{
    FlushGate& g = gate();
    {
        std::lock_guard guard(g.mutex);
        change(g);
    }
    g.changed.notify_all();
}
} // namespace

// Does not check who calls: a thread that does not hold the gate must not call this, or two
// flushes could run at once.
void KDFlushLock::unlock()
{
    changeAndNotify([](FlushGate& g) { g.held = false; });
}

void KDFlushLock::waitOnMain()
{
    FlushGate& g = gate();
    std::unique_lock guard(g.mutex);
    // Returning does not mean the gate is free or taken: the caller has to try again, and after 50
    // ms it does so even without a signal.
    g.changed.wait_for(guard, std::chrono::milliseconds(50),
                       [&] { return !g.held || g.wake || !g.mainWork.empty(); });
    g.wake = false;
}

void KDFlushLock::waitForMainWork(int milliseconds)
{
    FlushGate& g = gate();
    std::unique_lock guard(g.mutex);
    // Leaves out the state of the gate, unlike waitOnMain: the caller wants a context lock, and
    // with the gate free the wait would end at once and its loop would spin.
    g.changed.wait_for(guard, std::chrono::milliseconds(milliseconds), [&] { return g.wake || !g.mainWork.empty(); });
    g.wake = false;
}

void KDFlushLock::wakeMain()
{
    changeAndNotify([](FlushGate& g) { g.wake = true; });
}

void KDFlushLock::runMainWork()
{
    FlushGate& g = gate();
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard guard(g.mutex);
            if (g.mainWork.empty())
                return;
            work = std::move(g.mainWork.front());
            g.mainWork.pop_front();
        }
        // Runs with the mutex released, because the queued work takes it again to report that it
        // is done. Items are taken one at a time, so a nested call can go on with the rest of the
        // queue.
        work();
    }
}

void KDFlushLock::performOnMainWhileFlushing(std::function<void()> work)
{
    // The main thread would wait for itself, and without an application there is no event loop to
    // count on, so the work runs right here.
    if (KPMainThread::isMainThread() || !QCoreApplication::instance()) {
        work();
        return;
    }
    // Shared with the queued closure, because the waiting thread may see the flag and leave this
    // function while the closure is still on its way to notify.
    auto done = std::make_shared<bool>(false);
    FlushGate& g = gate();
    {
        std::lock_guard guard(g.mutex);
        g.mainWork.push_back([work = std::move(work), done, &g] {
            work();
            {
                std::lock_guard inner(g.mutex);
                *done = true;
            }
            g.changed.notify_all();
        });
    }
    // Wakes a main thread that sits in waitOnMain or waitForMainWork, whose callers then run the
    // queue. The later event-loop call finds the queue empty if they were first.
    g.changed.notify_all();
    // Whichever turns first: the main thread's flush poll or its event loop.
    KPMainThread::perform([] { KDFlushLock::runMainWork(); });
    std::unique_lock guard(g.mutex);
    g.changed.wait(guard, [&] { return *done; });
}

// The merge policy in force at construction is remembered as the one flush falls back on when the
// current policy has been changed since.
KDManagedObjectContext::KDManagedObjectContext(const QString& name, KDModelManager* modelManager)
    : mConflictMergePolicy(mergePolicy()), mName(name), mModelManager(modelManager)
{
    // The handler compares the current thread with the lock's holder, so it relies on being called
    // on the thread that exits.
    mThreadExitObservation = KPNotificationObservation(KPThreadWillExitNotification, nullptr,
                                                       [this](const KPNotification&) { threadWillExit(); });
}

KDManagedObjectContext::~KDManagedObjectContext() = default;

QString KDManagedObjectContext::description() const
{
    return kpFormat("%@ \"%@\"", KPObject::description(), mName);
}

QString KDManagedObjectContext::threadText(std::thread::id thread)
{
    // A default id stands for no thread and gives an empty text.
    if (thread == std::thread::id())
        return {};
    std::ostringstream text;
    text << thread;
    return QString::fromStdString(text.str());
}

// Codes other than these two give an empty text, which leaves a blank line in the alert.
QString KDManagedObjectContext::informativeTextForError(const KPError& error)
{
    if (error.code() == 1550)
        return QStringLiteral("Generic validation error");
    if (error.code() == 1570)
        return QStringLiteral("Missing mandatory property error");
    return {};
}

void KDManagedObjectContext::lock()
{
    // Comes before the lock is taken, so that a thread that exits while holding it does not go
    // unnoticed by threadWillExit.
    KPThreadExit::watchCurrentThread();
    const std::thread::id self = std::this_thread::get_id();
    const std::thread::id holder = mLockingThread.load();
    // Taking a further level on the same thread is not contention. The value serves the log lines
    // and does not decide how the lock is taken.
    const bool contended = holder != std::thread::id() && holder != self;
    if (contended)
        KU_LOG_DEBUG(KDLogModule, kpFormat("Attempting to acquire managed object context %@ lock while still locked by thread %@",
                                           mName, threadText(holder)));
    // Whatever the holder seen above: another thread may take the lock at any moment.
    if (KPMainThread::isMainThread())
        lockOnMainThreadServingMerges();
    else
        KPManagedObjectContext::lock();
    if (contended)
        KU_LOG_DEBUG(KDLogModule, kpFormat("Provided lock of context %@ to thread %@ after already being locked", mName,
                                           threadText(mLockingThread.load())));
    noteLockTaken();
}

bool KDManagedObjectContext::tryLockContext()
{
    KPThreadExit::watchCurrentThread();
    if (!KPManagedObjectContext::tryLock())
        return false;
    noteLockTaken();
    return true;
}

void KDManagedObjectContext::noteLockTaken()
{
    // Called with the base lock already held. An old count of 0 marks the first level; deeper
    // levels leave the queue alone, so saved changes do not arrive in the middle of the holder's
    // work.
    const bool first = mLockCount.fetch_add(1) == 0;
    mLockingThread.store(std::this_thread::get_id());
    if (!first || !mHasQueuedMerges.load())
        return;
    // Saves merged while another thread held the lock reach the new holder before it works.
    try {
        mergeQueuedChanges();
    } catch (const KPException& exception) {
        // The exception stops here because the lock is already taken: letting it out would leave
        // the caller with a lock it does not know it has.
        KU_LOG_ERROR(KDLogModule, kpFormat("Could not merge saved changes into context %@: %@", mName, exception.reason()));
    }
}

void KDManagedObjectContext::lockOnMainThreadServingMerges()
{
    // The holder may be waiting for the flush lock, whose holder waits for this thread's merge.
    while (!KPManagedObjectContext::tryLock()) {
        KDFlushLock::runMainWork();
        if (mModelManager)
            mModelManager->mergeChangesBetweenAllContextsMainThread();
        // Releasing a context lock does not signal the gate, so the wait is kept to 10 ms before
        // the lock is tried again.
        KDFlushLock::waitForMainWork(10);
    }
}

void KDManagedObjectContext::enqueueMerge(const KPNotification& notification)
{
    std::lock_guard guard(mQueuedMergesMutex);
    mQueuedMerges.push_back(notification);
    // Set under the same mutex as the queue, and cleared under it when the queue is found empty,
    // so a false flag cannot hide a waiting entry.
    mHasQueuedMerges.store(true);
}

// The caller must hold the context lock. Entries are merged in the order they were queued.
void KDManagedObjectContext::mergeQueuedChanges()
{
    for (;;) {
        KPNotification notification;
        {
            std::lock_guard guard(mQueuedMergesMutex);
            if (mQueuedMerges.empty()) {
                mHasQueuedMerges.store(false);
                return;
            }
            notification = std::move(mQueuedMerges.front());
            mQueuedMerges.pop_front();
        }
        // Merged outside the queue's mutex, so other threads can go on queueing meanwhile. If a
        // merge throws, later entries stay queued and the flag stays set.
        mergeChangesFromContextDidSaveNotification(notification);
    }
}

void KDManagedObjectContext::mergeQueuedChangesIfFree()
{
    // Does not wait: when another thread holds the context, the entries stay queued for the next
    // one to take its lock.
    if (!mHasQueuedMerges.load() || !tryLockContext())
        return;
    KDContextUnlockOnExit release{*this};
    // Taking the first level merged the queue already; a thread that held the lock merges here.
    mergeQueuedChanges();
}

void KDManagedObjectContext::unlock()
{
    const std::thread::id self = std::this_thread::get_id();
    const std::thread::id holder = mLockingThread.load();
    // After this branch the test further down fails as well, so a context that is not locked is
    // reported and nothing is released.
    if (mLockCount.load() == 0 || holder == std::thread::id()) {
        KU_LOG_ERROR(KDLogModule, kpFormat("Unlocking context %@ while not being locked", mName));
        handleLockViolation();
    } else if (holder != self) {
        KU_LOG_ERROR(KDLogModule, kpFormat("Unlocking context %@ from thread %@ locked by thread %@", mName, threadText(self),
                                           threadText(holder)));
        handleLockViolation();
        // The holder keeps its lock: a thread that does not hold it releases nothing.
        return;
    }
    if (holder == self && mLockCount.load() > 0) {
        // The holder is cleared before the base lock is released; afterwards another thread may
        // already have stored its own id. With two levels the first unlock takes the count from 2
        // to 1 and keeps the holder, the second from 1 to 0 and clears it.
        if (mLockCount.fetch_sub(1) == 1)
            mLockingThread.store(std::thread::id());
        KPManagedObjectContext::unlock();
    }
}

void KDManagedObjectContext::threadWillExit()
{
    if (mLockingThread.load() != std::this_thread::get_id())
        return;
    KU_LOG_ERROR(KDLogModule, QStringLiteral("Thread will exit without unlocking context"));
    handleLockViolation();
    // Every open transaction belongs to the holder, which can no longer end them: drop them
    // and release every level, so the context can be locked and saved again.
    mTransactions.clear();
    // Each pass gives back one level; the last one clears the holder, which ends the loop.
    while (mLockingThread.load() == std::this_thread::get_id() && mLockCount.load() > 0)
        unlock();
}

KDManagedObjectTransactionRef KDManagedObjectContext::beginTransactionWithName(const QString& name)
{
    // The level taken here is held for the whole transaction and given back by endTransaction, so
    // both must run on the same thread.
    lock();
    auto transaction = std::make_shared<KDManagedObjectTransaction>(name);
    mTransactions.append(transaction);
    return transaction;
}

void KDManagedObjectContext::endTransaction(const KDManagedObjectTransactionRef& transaction)
{
    if (!transaction)
        throw KPException(KPInvalidArgumentException, QStringLiteral("Transaction must not be nil"));
    // Transactions end in reverse order: after beginning A and then B, ending A throws until B has
    // ended. Both checks come before anything is changed, so a refused call leaves the stack and
    // the lock as they were.
    if (mTransactions.isEmpty() || mTransactions.last() != transaction)
        throw KPException(KPInvalidArgumentException, QStringLiteral("Ended transaction must be last on the stack"));
    mTransactions.removeLast();
    // Gives the level back also when flush throws.
    KDContextUnlockOnExit release{*this};
    // The transaction is already off the stack, since flush refuses to save while one is open.
    // Ending an inner transaction saves nothing; its changes go out with the outermost one.
    if (isSaveable() && mTransactions.isEmpty())
        flush();
}

// Returns a null error when the changes were saved or there were none, and an error when the save
// was refused or the store could not take it. Other save failures throw KDSaveFailedException, or
// end the process when mAbortOnFlushError is set.
KPError KDManagedObjectContext::flush()
{
    if (KPMainThread::isMainThread()) {
        // The gate's holder may be waiting for the main thread to show an alert or to merge its
        // save, so both are served between attempts.
        while (!KDFlushLock::tryLock()) {
            KDFlushLock::runMainWork();
            if (mModelManager)
                mModelManager->mergeChangesBetweenAllContextsMainThread();
            KDFlushLock::waitOnMain();
        }
    } else {
        KDFlushLock::lock();
    }
    // Opens the gate on each way out of flush, exceptions included, unless held was cleared first.
    struct Release
    {
        bool held = true;
        ~Release()
        {
            if (held)
                KDFlushLock::unlock();
        }
    } release;

    // Saves queued for this context while its lock was held are merged before it saves.
    if (isLockedByCurrentThread())
        mergeQueuedChanges();
    if (!mTransactions.isEmpty()) {
        const QString text = kpFormat("Could not flush context %@ because %lu transactions were in progress", mName,
                                      static_cast<qulonglong>(mTransactions.size()));
        KU_LOG_ERROR(KDLogModule, text);
        return KPError(KDDataModelDomain, KDDataModelErrorOpenTransactions, {{KPLocalizedDescriptionKey, text}});
    }
    if (!commitEditing()) {
        const QString text = QStringLiteral("Couldn't commit changes to data model.");
        KU_LOG_ERROR(KDLogModule, text);
        return KPError(KDDataModelDomain, KDDataModelErrorCommitEditing, {{KPLocalizedDescriptionKey, text}});
    }
    // Comes before the checks of the store, so a read-only or closed library without changes gives
    // no error.
    if (!hasChanges())
        return {};
    if (const KPError refused = readOnlyStoreError(); !refused.isNull())
        return reportUnsavedChanges(refused);
    // A library put away on purpose (the program quits: its last flush is done and its store
    // closed) takes no more saves. A change made after that is logged; an alert would hold the
    // quit and a failed save would end the process.
    if (const KPPersistentStoreCoordinatorRef& coordinator = persistentStoreCoordinator(); coordinator) {
        bool closed = false;
        {
            // The coordinator is locked for this one look and is free again before the entities
            // are collected.
            std::lock_guard guard(*coordinator);
            closed = !coordinator->persistentStore();
        }
        if (closed) {
            // The entities named tell which part of the program still changed the library.
            QStringList entities;
            for (const auto& list : {insertedObjects(), updatedObjects(), deletedObjects()})
                for (const KPManagedObjectRef& object : list)
                    if (object && object->entity() && !entities.contains(object->entity()->name()))
                        entities.append(object->entity()->name());
            KU_LOG_ERROR(KDLogModule, kpFormat("Context named %@ changed after its library was closed: the changes of %@ "
                                               "are not saved",
                                               mName, entities.join(QStringLiteral(", "))));
            return kpStoreError(KPPersistentStoreSaveError, QStringLiteral("The library is closed"));
        }
    }

    const QString storePath = persistentStoreCoordinator() ? persistentStoreCoordinator()->storePath() : QString();
    KPError naiveError;
    // The first attempt uses the context's current merge policy. A success also clears the error
    // an earlier flush left behind.
    if (saveRetryingWhileBusy(&naiveError)) {
        setUnsavableStoreError({});
        return {};
    }
    // Failures of the store itself leave here with the changes kept; another merge policy could
    // not help against them. What remains goes on to the second attempt.
    if (kdIsStoreUnavailableForSaving(naiveError))
        return reportUnsavedChanges(naiveError);
    // A library whose volume went away or whose disk is full takes no save however the changes
    // are merged: the changes are kept and the user told, the process goes on.
    if (kdIsStoreGoneForSaving(naiveError, storePath))
        return reportUnsavedChanges(naiveError, true);
    KU_LOG_ERROR(KDLogModule, kpFormat("Naive save of context named %@ failed", mName));
    KPError conflictError;
    bool retried = false;
    // With the same policy a second attempt would repeat the first, so it is skipped, and
    // conflictError stays empty.
    if (mergePolicy() != mConflictMergePolicy) {
        const KPMergePolicy remembered = mergePolicy();
        setMergePolicy(mConflictMergePolicy);
        retried = saveRetryingWhileBusy(&conflictError);
        // Put back before the outcome is looked at, so the next flush starts with the context's
        // own policy again.
        setMergePolicy(remembered);
        if (retried) {
            KU_LOG_ERROR(KDLogModule, kpFormat("Saving context named %@ succeeded with merge policy %@ after failing with policy %@",
                                               mName, mConflictMergePolicy.description(), remembered.description()));
            setUnsavableStoreError({});
            return {};
        }
        if (kdIsStoreUnavailableForSaving(conflictError))
            return reportUnsavedChanges(conflictError);
        if (kdIsStoreGoneForSaving(conflictError, storePath))
            return reportUnsavedChanges(conflictError, true);
    }
    KU_LOG_ERROR(KDLogModule, kpFormat("Merge save of context named %@ failed", mName));
    KU_LOG_ERROR(KDLogModule, kpFormat("%@", naiveError.description()));
    // Shown while the gate is still held; from a worker thread this works because the main thread
    // runs queued work while it waits for the gate.
    if (mWarnOnFlushError)
        showSaveFailureAlert(naiveError);

    // Carries the errors to whoever catches the exception. An empty domain marks an attempt that
    // was not made or left no error.
    QVariantMap info;
    if (!naiveError.domain().isEmpty())
        info.insert(QStringLiteral("naiveSaveError"), QVariant::fromValue(naiveError));
    if (!conflictError.domain().isEmpty())
        info.insert(QStringLiteral("conflictMergeError"), QVariant::fromValue(conflictError));
    KU_LOG_ERROR(KDLogModule, kpFormat("%@", KULogger::callStackText()));
    if (mAbortOnFlushError) {
        // The process ends at once: one line on standard error names the library and the cause,
        // for a program without windows (or whose alert could not be shown) too.
        const QString library = persistentStoreCoordinator() ? persistentStoreCoordinator()->storePath() : QString();
        const QByteArray line = kpFormat("ERROR: could not save the library %@ (context %@): %@\n",
                                         library.isEmpty() ? QStringLiteral("(no store)") : library, mName,
                                         naiveError.localizedDescription().isEmpty() ? naiveError.description()
                                                                                     : naiveError.localizedDescription())
                                    .toLocal8Bit();
        // Logging returns once every appender handled the item; flush what the appenders
        // buffered in stdio so the save errors reach the log before the process ends.
        std::fflush(nullptr);
        std::fputs(line.constData(), stderr);
        std::fflush(stderr);
        std::abort();
    }
    // Cleared before the gate is opened by hand; otherwise the destructor, run as the exception
    // unwinds, would open it again when another flush may already hold it.
    release.held = false;
    KDFlushLock::unlock();
    throw KDSaveFailedException(info);
}

bool KDManagedObjectContext::saveRetryingWhileBusy(KPError* error)
{
    // A busy store is usually free again within moments; a longer wait would hold every saver.
    static constexpr int kBusyRetryDelaysMs[] = {50, 100, 200, 400};
    // A store that stays busy is tried five times, with pauses of 50, 100, 200 and 400 ms between,
    // 750 ms in all. Another kind of error ends the loop at once.
    for (size_t attempt = 0;; ++attempt) {
        KPError failure;
        if (save(&failure))
            return true;
        if (!kdIsBusyStoreError(failure) || attempt == std::size(kBusyRetryDelaysMs)) {
            // The caller gets the error of the last attempt; on success its error is left
            // untouched.
            kpSetError(error, failure);
            return false;
        }
        KU_LOG_INFO(KDLogModule, kpFormat("The library is busy; saving context named %@ again in %d ms", mName,
                                          kBusyRetryDelaysMs[attempt]));
        std::this_thread::sleep_for(std::chrono::milliseconds(kBusyRetryDelaysMs[attempt]));
    }
}

KPError KDManagedObjectContext::readOnlyStoreError() const
{
    const KPPersistentStoreCoordinatorRef& coordinator = persistentStoreCoordinator();
    // No coordinator, or one without a store, is not reported as read-only; flush deals with a
    // closed store separately.
    if (!coordinator)
        return {};
    std::lock_guard guard(*coordinator);
    const KPPersistentStore* store = coordinator->persistentStore();
    if (!store || !store->isReadOnly())
        return {};
    // The path goes along so that reportUnsavedChanges can name the library.
    return kpStoreError(KPFileWriteNoPermissionError, QStringLiteral("The store is read-only"),
                        {{KPFilePathErrorKey, store->path()}});
}

void KDManagedObjectContext::setUnsavableStoreError(const KPError& error)
{
    // Guarded by its own mutex, so it does not depend on the context lock. A null error clears the
    // stored one.
    std::lock_guard guard(mUnsavableMutex);
    mUnsavableStoreError = error;
}

KPError KDManagedObjectContext::reportUnsavedChanges(const KPError& storeError, bool storeGone)
{
    // A store that is gone is not treated as busy, whatever the code of its error.
    const bool busy = !storeGone && kdIsBusyStoreError(storeError);
    QString path = storeError.userInfoValue(KPFilePathErrorKey).toString();
    // For a store that is gone the coordinator's path is preferred to the one in the error, which
    // serves when there is no coordinator.
    if (storeGone || (path.isEmpty() && persistentStoreCoordinator()))
        path = persistentStoreCoordinator() ? persistentStoreCoordinator()->storePath() : path;
    const QString library = kdLibraryName(path);
    QString reason = busy ? kpFormat("The library \"%@\" is busy: another connection is writing to it.", library)
                          : kpFormat("The library \"%@\" is read-only: changes cannot be saved to it.", library);
    if (storeGone)
        reason = QFileInfo::exists(path)
                     ? kpFormat("The library \"%@\" can no longer be saved (%@): its disk is full or failing.", library, path)
                     : kpFormat("The library \"%@\" can no longer be saved: its file %@ is gone (its volume may have been "
                                "unmounted).",
                                library, path);
    // Keeps the code of the store's error, so callers can still test for it, and carries that
    // error along as the underlying one.
    const KPError error = kpStoreError(storeError.code(), reason, {{KPFilePathErrorKey, path}, {KPUnderlyingErrorKey, QVariant::fromValue(storeError)}});
    if (storeGone)
        setUnsavableStoreError(error);
    KU_LOG_ERROR(KDLogModule, kpFormat("Could not save context named %@, its changes are kept: %@", mName, storeError.description()));
    // A read-only library refuses every save: the user is told once per context.
    const bool alreadyTold = !busy && mReadOnlyReported;
    // A busy store neither uses up the one notice nor is silenced by it, because its changes may
    // still be saved later. A store that is gone shares the notice with a read-only one.
    if (!busy)
        mReadOnlyReported = true;
    if (mWarnOnFlushError && !alreadyTold) {
        const QString app = kdApplicationName();
        const QString kept = busy ? kpFormat("Your changes are kept and saved again with your next change or when you quit %@.\n", app)
                                  : kpFormat("Your changes are kept until you quit %@, but they cannot be stored in this library.\n", app);
        runAlert(kpFormat("%@ could not save some of your recent changes. %@\n", app, reason) + kept, QStringLiteral("OK"));
    }
    return error;
}

void KDManagedObjectContext::runAlert(const QString& informative, const QString& button)
{
    const QString message = kpFormat("Couldn't save %@ library", kdApplicationName());
    // The alert runs on the main thread; a worker that flushes hands it to the main thread's
    // flush poll or event loop and waits, so neither thread blocks on the other at once.
    KDFlushLock::performOnMainWhileFlushing(
        [=] { KDUserInterfaceDelegate::shared()->runSaveFailureAlert(message, informative, button); });
}

void KDManagedObjectContext::showSaveFailureAlert(const KPError& naiveError)
{
    const QString app = kdApplicationName();
    QString informative = kpFormat("%@ could not save some of your recent changes. Please restart %@ and make sure your "
                                   "latest changes were saved to the library.\n",
                                   app, app);
    // A 1560 error holds a list, and the alert gets one line for each entry; another error gives a
    // single line.
    if (naiveError.code() == 1560) {
        informative += QStringLiteral("Multiple errors occured:\n");
        for (const QVariant& detailed : naiveError.userInfo().value(KPDetailedErrorsKey).toList())
            informative += informativeTextForError(detailed.value<KPError>()) + QLatin1Char('\n');
    } else {
        informative += informativeTextForError(naiveError) + QLatin1Char('\n');
    }
    // The button says Quit when flush is going to end the process after the alert.
    runAlert(informative, mAbortOnFlushError ? kpFormat("Quit %@", app) : QStringLiteral("OK"));
}

KPManagedObjectRef KDManagedObjectContext::existingObjectWithPermanentIDURI(const QUrl& uri)
{
    // Without a coordinator the id keeps its default value and goes through the checks of
    // existingObjectWithPermanentID like any other.
    KPManagedObjectID id;
    if (persistentStoreCoordinator())
        id = persistentStoreCoordinator()->managedObjectIDForURIRepresentation(uri);
    return existingObjectWithPermanentID(id);
}

KPManagedObjectRef KDManagedObjectContext::lookUp(const KPManagedObjectID& id, KPError* error)
{
    KPError failure;
    KPManagedObjectRef object = existingObjectWithID(id, &failure);
    // The caller's error is written when no object was found and left alone otherwise.
    if (!object)
        kpSetError(error, failure);
    return object;
}

KPManagedObjectRef KDManagedObjectContext::existingObjectWithPermanentID(const KPManagedObjectID& id, KPError* error)
{
    // A null or temporary id is a mistake of the caller and throws, while an object that does not
    // exist is an ordinary outcome: null, with the reason in error.
    if (id.isNull())
        throw KPException(KPInvalidArgumentException, QStringLiteral("nil argument passed to existingObjectWithID"));
    if (id.isTemporaryID())
        throw KPException(KPInvalidArgumentException,
                          QStringLiteral("objectID passed to existingObjectWithID must not be temporary"));
    return lookUp(id, error);
}

KPManagedObjectRef KDManagedObjectContext::existingObjectWithTemporaryID(const KPManagedObjectID& id, KPError* error)
{
    if (id.isNull())
        throw KPException(KPInvalidArgumentException, QStringLiteral("nil argument passed to existingObjectWithTemporaryID"));
    // The mirror image of the permanent form: here a permanent id is the one refused.
    if (!id.isTemporaryID())
        throw KPException(KPInvalidArgumentException,
                          QStringLiteral("objectID passed to existingObjectWithTemporaryID must be temporary"));
    return lookUp(id, error);
}

KPMutableDictionary* KDManagedObjectContext::objectCacheWithID(const QVariant& identifier)
{
    // A text names the cache as it is (what its description gives, without the checks).
    const QString key = identifier.typeId() == QMetaType::QString ? identifier.toString() : kpDescription(identifier);
    auto& cache = mObjectCaches[key];
    // Made on first request. The context owns the cache, so callers get a plain pointer and must
    // not delete it.
    if (!cache)
        cache = std::make_shared<KPMutableDictionary>();
    return cache.get();
}

KPError KDUnsaveableManagedObjectContext::flush()
{
    // Thrown before the gate or the store is touched, so there is nothing to undo.
    throw KPException(KXUnsaveableManagedObjectContextSavedException, QStringLiteral("Attempt to flush unsaveable context"));
}

bool KDUnsaveableManagedObjectContext::save(KPError*)
{
    // Refused here as well, for callers that save directly without going through flush.
    throw KPException(KXUnsaveableManagedObjectContextSavedException, QStringLiteral("Attempt to save unsaveable context"));
}

bool KDUnsaveableManagedObjectContext::obtainPermanentIDsForObjects(const QList<KPManagedObjectRef>& objects, KPError* error)
{
    static std::atomic<qint64> lastScratchRow{0};
    // fetch_sub gives the value before the subtraction, so the rows run -1, -2, -3 and so on. The
    // counter is atomic and shared by the contexts of this class, so two of them do not hand out
    // the same row.
    return assignPermanentIDsWithoutStore(objects, [] { return lastScratchRow.fetch_sub(1) - 1; }, error);
}
