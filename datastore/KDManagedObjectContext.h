#pragma once

#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/store/KPManagedObjectContext.h"
#include "platform/core/KPNotificationCenter.h"

#include <QList>
#include <QMap>
#include <QUrl>
#include <atomic>
#include <deque>
#include <memory>
#include <thread>

class KDModelManager;

// The invalid-argument exception of a save that could not be completed, with the failed saves'
// errors under "naiveSaveError" and "conflictMergeError".
class KDSaveFailedException : public KPException
{
public:
    explicit KDSaveFailedException(QVariantMap userInfo)
        : KPException(KPInvalidArgumentException, QStringLiteral("Could not save model")), mUserInfo(std::move(userInfo))
    {
    }
    const QVariantMap& userInfo() const { return mUserInfo; }

private:
    QVariantMap mUserInfo;
};

// The record of one open transaction.
class KDManagedObjectTransaction : public KPObject
{
    KP_OBJECT(KDManagedObjectTransaction)
public:
    explicit KDManagedObjectTransaction(const QString& name = {}) : mName(name) {}
    const QString& name() const { return mName; }
    void setName(const QString& name) { mName = name; }

private:
    QString mName;
};
using KDManagedObjectTransactionRef = std::shared_ptr<KDManagedObjectTransaction>;

// A named context with a recursive lock that records its holder, a stack of named
// transactions (the context is saved when the outermost one ends) and a save serialised by one
// process-wide flush lock that retries once with the conflict merge policy.
//
// A save on a thread other than the main thread waits, inside the save, until the main thread
// has merged it into every registered context. Every program that saves from a worker must
// therefore run the main event loop (or open and save on the main thread only).
//
// Lock order: context lock, then the flush lock, then the coordinator lock (inside the save).
// The model manager's registry and merge-queue locks are only held to copy or queue, never
// across a wait. A worker holding the flush lock waits for the main thread's merge; so that this
// wait always ends, the main thread never waits for a lock another thread may hold while waiting
// for the flush lock:
// - the merge never waits for a context lock: it queues the save on every registered context
//   and merges at once into those no other thread holds; a context held elsewhere merges its
//   queue when its holder next takes the lock, and before it saves;
// - the main thread polls the flush lock, and a context lock held by another thread, merging
//   pending saves and running handed-over work between polls.
class KDManagedObjectContext : public KPManagedObjectContext
{
    KP_OBJECT(KDManagedObjectContext)
public:
    KDManagedObjectContext(const QString& name = {}, KDModelManager* modelManager = nullptr);
    ~KDManagedObjectContext() override;

    QString description() const override;
    static QString informativeTextForError(const KPError& error);

    // Saves the context; null on success or when there was nothing to save. Called with the
    // context lock held. A busy store is tried again for under a second; a busy or read-only
    // store is reported (alert, error returned) with the changes kept, never ended in an abort.
    virtual KPError flush();

    KPManagedObjectRef existingObjectWithPermanentIDURI(const QUrl& uri);
    KPManagedObjectRef existingObjectWithPermanentID(const KPManagedObjectID& id, KPError* error = nullptr);
    KPManagedObjectRef existingObjectWithTemporaryID(const KPManagedObjectID& id, KPError* error = nullptr);

    void lock();
    // Takes the lock only if no other thread holds it; true when taken.
    bool tryLockContext();
    void unlock();
    KDManagedObjectTransactionRef beginTransactionWithName(const QString& name);
    void endTransaction(const KDManagedObjectTransactionRef& transaction);
    // Called after every detected lock violation.
    virtual void handleLockViolation() {}

    // Queues another context's save for merging into this one (the model manager's merge).
    void enqueueMerge(const KPNotification& notification);
    // Merges the queued saves now unless another thread holds the lock.
    void mergeQueuedChangesIfFree();
    bool hasQueuedMerges() const { return mHasQueuedMerges.load(); }

    // A per-context dictionary under an identifier, created on first use; used under the lock.
    KPMutableDictionary* objectCacheWithID(const QVariant& identifier);

    const QList<KDManagedObjectTransactionRef>& transactions() const { return mTransactions; }
    const QString& name() const { return mName; }
    void setName(const QString& name) { mName = name; }
    KDModelManager* modelManager() const { return mModelManager; }
    void setModelManager(KDModelManager* manager) { mModelManager = manager; }
    KPMergePolicy conflictMergePolicy() const { return mConflictMergePolicy; }
    void setConflictMergePolicy(KPMergePolicy policy) { mConflictMergePolicy = policy; }
    std::thread::id lockingThread() const { return mLockingThread.load(); }
    quint64 lockCount() const { return mLockCount.load(); }
    bool abortOnFlushError() const { return mAbortOnFlushError; }
    void setAbortOnFlushError(bool flag) { mAbortOnFlushError = flag; }
    bool warnOnFlushError() const { return mWarnOnFlushError; }
    // The error of the last flush when its library could no longer take the changes (the file
    // gone, a full disk, an I/O error): the changes stay in memory for a retry, and the jobs
    // writing to this context end failed with its description. Null after a flush that saved.
    KPError unsavableStoreError() const
    {
        std::lock_guard guard(mUnsavableMutex);
        return mUnsavableStoreError;
    }
    void setWarnOnFlushError(bool flag) { mWarnOnFlushError = flag; }

    // The text of a thread identifier in log lines.
    static QString threadText(std::thread::id thread);

protected:
    virtual bool isSaveable() const { return true; }

private:
    void threadWillExit();
    void noteLockTaken();
    void lockOnMainThreadServingMerges();
    // Holder only: merges the queued saves in the order they were queued.
    void mergeQueuedChanges();
    KPManagedObjectRef lookUp(const KPManagedObjectID& id, KPError* error);
    bool saveRetryingWhileBusy(KPError* error);
    KPError readOnlyStoreError() const;
    KPError reportUnsavedChanges(const KPError& error, bool storeGone = false);
    void setUnsavableStoreError(const KPError& error);
    void runAlert(const QString& informative, const QString& button);
    void showSaveFailureAlert(const KPError& naiveError);

    QList<KDManagedObjectTransactionRef> mTransactions;
    KPMergePolicy mConflictMergePolicy;
    QString mName;
    std::atomic<std::thread::id> mLockingThread{};
    std::atomic<quint64> mLockCount{0};
    QMap<QString, std::shared_ptr<KPMutableDictionary>> mObjectCaches;
    bool mAbortOnFlushError = true;
    mutable std::mutex mUnsavableMutex;
    KPError mUnsavableStoreError;
    bool mWarnOnFlushError = true;
    KDModelManager* mModelManager = nullptr;
    KPNotificationObservation mThreadExitObservation;
    std::mutex mQueuedMergesMutex;
    std::deque<KPNotification> mQueuedMerges;
    std::atomic<bool> mHasQueuedMerges{false};
    bool mReadOnlyReported = false;
};
using KDManagedObjectContextRef = std::shared_ptr<KDManagedObjectContext>;

// Releases one level of a context's lock when it leaves scope, exceptions included.
struct KDContextUnlockOnExit
{
    KDManagedObjectContext& context;
    ~KDContextUnlockOnExit() { context.unlock(); }
};

// A context that can never be saved (scratch objects of the user interface).
class KDUnsaveableManagedObjectContext : public KDManagedObjectContext
{
    KP_OBJECT(KDUnsaveableManagedObjectContext)
public:
    using KDManagedObjectContext::KDManagedObjectContext;
    KPError flush() override;
    bool save(KPError* error = nullptr) override;
    // Identifiers that are permanent for every lookup but never written to the store: negative
    // row numbers, which the store never gives, so the library file stays as it was.
    bool obtainPermanentIDsForObjects(const QList<KPManagedObjectRef>& objects, KPError* error = nullptr) override;

protected:
    bool isSaveable() const override { return false; }
};

// The process-wide flush lock that serialises every save. The main thread waits for it in
// steps of at most 0.05 s and is woken early whenever it is released or main-thread work
// (a pending merge, an alert) arrives.
namespace KDFlushLock {
void lock();
bool tryLock();
void unlock();
// Main thread: waits until the lock may be free or wakeMain() was called, 0.05 s at most.
void waitOnMain();
// Main thread: waits until wakeMain() was called or work was handed over, at most the time given.
void waitForMainWork(int milliseconds);
void wakeMain();
// Runs work on the main thread while the calling worker holds the flush lock: the main
// thread's poll loop or its event loop runs it, whichever comes first; returns when done.
void performOnMainWhileFlushing(std::function<void()> work);
// Main thread: runs work that workers handed over.
void runMainWork();
} // namespace KDFlushLock
