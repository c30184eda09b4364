#pragma once

#include "datastore/KDManagedObjectContext.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/store/KPPersistentStoreCoordinator.h"

#include <QMap>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

struct KDPendingMerge;

// The owner of one library database: its model, its store coordinator, the registry of named
// contexts, the merge of every save into the registered contexts on the main thread and the
// flush of all contexts.
//
// A save on a thread other than the main thread waits until the main thread has merged it into
// every registered context, so every program that saves from a worker runs the main event loop
// (or opens and saves on the main thread only). Every save waiting for its merge is queued; the
// main thread merges them in order. The merge queues each save on every registered context and
// merges it at once where no other thread holds the context's lock (see KDManagedObjectContext).
class KDModelManager : public KPObject
{
    KP_OBJECT(KDModelManager)
public:
    // Sets the store up at once unless setUp is false: a subclass that fills the set-up hooks
    // passes false and calls setupPersistentStoreCoordinator() from its own constructor.
    explicit KDModelManager(const QString& dataBasePath, const QString& modelPath = {}, bool setUp = true);
    ~KDModelManager() override;

    // Checks, migrates and opens the store once; the coordinator, or null when set-up failed.
    KPPersistentStoreCoordinatorRef setupPersistentStoreCoordinator();

    KPManagedObjectModelRef managedObjectModel();

    void mergeChangesBetweenAllContextsMainThread();
    void managedObjectContextDidSaveOnBackgroundThread(const KPNotification& notification);
    void waitUntilMerged();
    void mergeChangesBetweenAllContexts(const KPNotification& notification);
    bool flushAllContexts(KPError* error = nullptr);

    KDManagedObjectContextRef registerNewManagedObjectContextWithName(const QString& name);
    KDManagedObjectContextRef registerNewUnsaveableManagedObjectContextWithName(const QString& name);
    KDManagedObjectContextRef registerNewBackgroundManagedObjectContextWithName(const QString& name);
    KDManagedObjectContextRef managedObjectContextWithName(const QString& name);
    void deregisterManagedObjectContext(const KDManagedObjectContextRef& context);

    QMap<QString, KDManagedObjectContextRef> managedObjectContexts() const;
    KPPersistentStoreCoordinatorRef persistentStoreCoordinator() const;
    const QString& dataBasePath() const { return mDataBasePath; }
    const QString& modelPath() const { return mModelPath; }
    QString backupFolderPath() const;
    // The oldest save whose merge has not ended, if any.
    std::optional<KPNotification> pendingMergeNotification() const;

protected:
    // Hooks of the store set-up that the backup manager and the migration fill in. The integrity
    // check reports a damaged file; a missing or sound one reports nothing.
    virtual KPError verifyDatabaseIntegrity() { return {}; }
    virtual bool canUpdateModelWithMetadata(const QVariantMap&) { return false; }
    // Backs the store up and migrates it to the current model; false with an error on failure.
    virtual bool migrateStore(KPError* error);
    // The coordinator of the open store, for the backup manager.
    virtual void persistentStoreCoordinatorDidOpen(const KPPersistentStoreCoordinatorRef&) {}
    // The set-up's access to the file: the existing store's metadata, and adding the store.
    virtual QVariantMap readStoreMetadata(KPError* error);
    virtual bool addPersistentStore(KPPersistentStoreCoordinator& coordinator, KPError* error);

private:
    KDManagedObjectContextRef makeContext(bool unsaveable, const QString& name);
    void observeSaves(const KDManagedObjectContextRef& context);
    void runLoadFailedWindow(const QString& title, const QString& message);
    // Busy or held by another program: told as such, never as a damaged file; true when it was.
    bool reportUnavailableLibrary(const KPError& error);
    void mergePendingSaves();
    void waitUntilMerged(const KDPendingMerge& merge);

    mutable std::recursive_mutex mRegistryLock;
    QMap<QString, KDManagedObjectContextRef> mContexts;
    std::map<const KDManagedObjectContext*, KPNotificationCenter::Token> mSaveObservers;
    mutable std::recursive_mutex mSetupLock;
    KPPersistentStoreCoordinatorRef mCoordinator;
    KPManagedObjectModelRef mModel;
    mutable std::recursive_mutex mMergeLock;
    std::condition_variable_any mMerged;
    std::deque<std::shared_ptr<KDPendingMerge>> mPendingMerges; // oldest first, until merged
    std::recursive_mutex mMergeRunLock;                          // one merge pass at a time
    QString mDataBasePath;
    QString mModelPath;
};
