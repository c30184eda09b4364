#include "datastore/KDManagedObjectContext.h"

#include "datastore/KDDataStoreErrors.h"
#include "datastore/KDModelManager.h"
#include "datastore/KDUserInterfaceDelegate.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPThreadExit.h"
#include "platform/core/KPValue.h"
#include "logging/KULogger.h"

#include <QCoreApplication>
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
struct FlushGate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    std::deque<std::function<void()>> mainWork;
    bool wake = false;
};
FlushGate& gate()
{
    static FlushGate* g = new FlushGate;
    return *g;
}
} // namespace

void KDFlushLock::lock()
{
    FlushGate& g = gate();
    std::unique_lock guard(g.mutex);
    g.changed.wait(guard, [&] { return !g.held; });
    g.held = true;
}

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

void KDFlushLock::unlock()
{
    changeAndNotify([](FlushGate& g) { g.held = false; });
}

void KDFlushLock::waitOnMain()
{
    FlushGate& g = gate();
    std::unique_lock guard(g.mutex);
    g.changed.wait_for(guard, std::chrono::milliseconds(50),
                       [&] { return !g.held || g.wake || !g.mainWork.empty(); });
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
        work();
    }
}

void KDFlushLock::performOnMainWhileFlushing(std::function<void()> work)
{
    if (KPMainThread::isMainThread() || !QCoreApplication::instance()) {
        work();
        return;
    }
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
    g.changed.notify_all();
    // Whichever turns first: the main thread's flush poll or its event loop.
    KPMainThread::perform([] { KDFlushLock::runMainWork(); });
    std::unique_lock guard(g.mutex);
    g.changed.wait(guard, [&] { return *done; });
}

KDManagedObjectContext::KDManagedObjectContext(const QString& name, KDModelManager* modelManager)
    : mConflictMergePolicy(mergePolicy()), mName(name), mModelManager(modelManager)
{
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
    if (thread == std::thread::id())
        return {};
    std::ostringstream text;
    text << thread;
    return QString::fromStdString(text.str());
}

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
    KPThreadExit::watchCurrentThread();
    const std::thread::id self = std::this_thread::get_id();
    const std::thread::id holder = mLockingThread.load();
    const bool contended = holder != std::thread::id() && holder != self;
    if (contended)
        KU_LOG_DEBUG(KDLogModule, kpFormat("Attempting to acquire managed object context %@ lock while still locked by thread %@",
                                           mName, threadText(holder)));
    KPManagedObjectContext::lock();
    if (contended)
        KU_LOG_DEBUG(KDLogModule, kpFormat("Provided lock of context %@ to thread %@ after already being locked", mName,
                                           threadText(mLockingThread.load())));
    mLockCount.fetch_add(1);
    mLockingThread.store(self);
}

void KDManagedObjectContext::unlock()
{
    const std::thread::id self = std::this_thread::get_id();
    const std::thread::id holder = mLockingThread.load();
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
    while (mLockingThread.load() == std::this_thread::get_id() && mLockCount.load() > 0)
        unlock();
}

KDManagedObjectTransactionRef KDManagedObjectContext::beginTransactionWithName(const QString& name)
{
    lock();
    auto transaction = std::make_shared<KDManagedObjectTransaction>(name);
    mTransactions.append(transaction);
    return transaction;
}

void KDManagedObjectContext::endTransaction(const KDManagedObjectTransactionRef& transaction)
{
    if (!transaction)
        throw KPException(KPInvalidArgumentException, QStringLiteral("Transaction must not be nil"));
    if (mTransactions.isEmpty() || mTransactions.last() != transaction)
        throw KPException(KPInvalidArgumentException, QStringLiteral("Ended transaction must be last on the stack"));
    mTransactions.removeLast();
    if (isSaveable() && mTransactions.isEmpty()) {
        try {
            flush();
        } catch (...) {
            unlock();
            throw;
        }
    }
    unlock();
}

KPError KDManagedObjectContext::flush()
{
    const bool onMain = KPMainThread::isMainThread();
#ifndef NDEBUG
    if (!onMain && mModelManager && mModelManager->isAnotherRegisteredContextLockedByCurrentThread(this))
        qFatal("A worker flushes a context while holding another registered context's lock");
#endif
    if (onMain) {
        while (!KDFlushLock::tryLock()) {
            KDFlushLock::runMainWork();
            if (mModelManager)
                mModelManager->mergeChangesBetweenAllContextsMainThread();
            KDFlushLock::waitOnMain();
        }
    } else {
        KDFlushLock::lock();
    }
    struct Release
    {
        bool held = true;
        ~Release()
        {
            if (held)
                KDFlushLock::unlock();
        }
    } release;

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
    if (!hasChanges())
        return {};

    KPError naiveError;
    if (save(&naiveError))
        return {};
    KU_LOG_ERROR(KDLogModule, kpFormat("Naive save of context named %@ failed", mName));
    KPError conflictError;
    bool retried = false;
    if (mergePolicy() != mConflictMergePolicy) {
        const KPMergePolicy remembered = mergePolicy();
        setMergePolicy(mConflictMergePolicy);
        retried = save(&conflictError);
        setMergePolicy(remembered);
        if (retried) {
            KU_LOG_ERROR(KDLogModule, kpFormat("Saving context named %@ succeeded with merge policy %@ after failing with policy %@",
                                               mName, mConflictMergePolicy.description(), remembered.description()));
            return {};
        }
    }
    KU_LOG_ERROR(KDLogModule, kpFormat("Merge save of context named %@ failed", mName));
    KU_LOG_ERROR(KDLogModule, kpFormat("%@", naiveError.description()));
    if (mWarnOnFlushError)
        showSaveFailureAlert(naiveError);

    QVariantMap info;
    if (!naiveError.domain().isEmpty())
        info.insert(QStringLiteral("naiveSaveError"), QVariant::fromValue(naiveError));
    if (!conflictError.domain().isEmpty())
        info.insert(QStringLiteral("conflictMergeError"), QVariant::fromValue(conflictError));
    KU_LOG_ERROR(KDLogModule, kpFormat("%@", KULogger::callStackText()));
    if (mAbortOnFlushError) {
        // Logging returns once every appender handled the item; flush what the appenders
        // buffered in stdio so the save errors reach the log before the process ends.
        std::fflush(nullptr);
        std::abort();
    }
    release.held = false;
    KDFlushLock::unlock();
    throw KDSaveFailedException(info);
}

void KDManagedObjectContext::showSaveFailureAlert(const KPError& naiveError)
{
    const QString app = kdApplicationName();
    QString informative = kpFormat("%@ could not save some of your recent changes. Please restart %@ and make sure your "
                                   "latest changes were saved to the library.\n",
                                   app, app);
    if (naiveError.code() == 1560) {
        informative += QStringLiteral("Multiple errors occured:\n");
        for (const QVariant& detailed : naiveError.userInfo().value(KPDetailedErrorsKey).toList())
            informative += informativeTextForError(detailed.value<KPError>()) + QLatin1Char('\n');
    } else {
        informative += informativeTextForError(naiveError) + QLatin1Char('\n');
    }
    const QString message = kpFormat("Couldn't save %@ library", app);
    const QString button = mAbortOnFlushError ? kpFormat("Quit %@", app) : QStringLiteral("OK");
    // The alert runs on the main thread; a worker that flushes hands it to the main thread's
    // flush poll or event loop and waits, so neither thread blocks on the other at once.
    KDFlushLock::performOnMainWhileFlushing(
        [=] { KDUserInterfaceDelegate::shared()->runSaveFailureAlert(message, informative, button); });
}

KPManagedObjectRef KDManagedObjectContext::existingObjectWithPermanentIDURI(const QUrl& uri)
{
    KPManagedObjectID id;
    if (persistentStoreCoordinator())
        id = persistentStoreCoordinator()->managedObjectIDForURIRepresentation(uri);
    return existingObjectWithPermanentID(id);
}

KPManagedObjectRef KDManagedObjectContext::lookUp(const KPManagedObjectID& id, KPError* error)
{
    KPError failure;
    KPManagedObjectRef object = existingObjectWithID(id, &failure);
    if (!object)
        kpSetError(error, failure);
    return object;
}

KPManagedObjectRef KDManagedObjectContext::existingObjectWithPermanentID(const KPManagedObjectID& id, KPError* error)
{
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
    if (!id.isTemporaryID())
        throw KPException(KPInvalidArgumentException,
                          QStringLiteral("objectID passed to existingObjectWithTemporaryID must be temporary"));
    return lookUp(id, error);
}

KPMutableDictionary* KDManagedObjectContext::objectCacheWithID(const QVariant& identifier)
{
    const QString key = kpDescription(identifier);
    auto& cache = mObjectCaches[key];
    if (!cache)
        cache = std::make_shared<KPMutableDictionary>();
    return cache.get();
}

KPError KDUnsaveableManagedObjectContext::flush()
{
    throw KPException(KXUnsaveableManagedObjectContextSavedException, QStringLiteral("Attempt to flush unsaveable context"));
}

bool KDUnsaveableManagedObjectContext::save(KPError*)
{
    throw KPException(KXUnsaveableManagedObjectContextSavedException, QStringLiteral("Attempt to save unsaveable context"));
}
