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

class KDBackupDestinationsManager;
class KDBackupManager;
class KDMigrationPanelController;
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
    // The temporary manager of a migration pass on a store being migrated, with an explicit
    // model file: the store's whole set-up runs, but a store its model does not match is not
    // migrated again, and the user is not asked about it (the migration reports its failure).
    static std::unique_ptr<KDModelManager> migrationPassManager(const QString& storePath, const QString& modelPath);
    bool isMigrationPassManager() const { return mMigrationPass; }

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
    // Why the set-up left the library closed where it refused it (damaged, unreadable, or made by
    // a newer version, with no window to ask the user); null otherwise.
    KPError setupError() const;
    const QString& dataBasePath() const { return mDataBasePath; }
    const QString& modelPath() const { return mModelPath; }
    QString backupFolderPath() const;
    // The folder "Migrations" beside the database.
    QString migrationFolderPath() const;
    // The backups of this database and their destinations; none for a migration pass manager.
    KDBackupManager* backupManager() const { return mBackupManager.get(); }
    KDBackupDestinationsManager* backupDestinationsManager() const { return mBackupDestinationsManager.get(); }
    // The panel of the last migration; null until one was needed.
    std::shared_ptr<KDMigrationPanelController> migrationPanelController() const;
    // The oldest save whose merge has not ended, if any.
    std::optional<KPNotification> pendingMergeNotification() const;

protected:
    // Hooks of the store set-up, filled by the backup manager. The integrity check reports a
    // damaged file; a missing or sound one reports nothing.
    virtual KPError verifyDatabaseIntegrity();
    // The coordinator of the open store, for the backup manager.
    virtual void persistentStoreCoordinatorDidOpen(const KPPersistentStoreCoordinatorRef& coordinator);
    // The set-up's access to the file: the existing store's metadata, and adding the store.
    virtual QVariantMap readStoreMetadata(KPError* error);
    virtual bool addPersistentStore(KPPersistentStoreCoordinator& coordinator, KPError* error);

private:
    struct MigrationPassTag
    {
    };
    KDModelManager(MigrationPassTag, const QString& storePath, const QString& modelPath);
    KDManagedObjectContextRef makeContext(bool unsaveable, const QString& name);
    void observeSaves(const KDManagedObjectContextRef& context);
    // The window's answer (KDUserInterfaceDelegate); false when the library is refused, with
    // mSetupError set from the reason.
    bool runLoadFailedWindow(const QString& title, const QString& message, const QString& reason);
    // Brings the existing store up to the current model; false when the store must stay closed.
    bool migratePersistentStore(const QVariantMap& metadata);
    // Busy or held by another program: told as such, never as a damaged file; true when it was.
    bool reportUnavailableLibrary(const KPError& error);
    void mergePendingSaves();
    void waitUntilMerged(const KDPendingMerge& merge);

    // Lock order: mRegistryLock, then mSetupLock (a registration opens the store on first use);
    // mMergeRunLock, then mRegistryLock or mMergeLock, each taken alone inside a merge pass.
    // mSetupLock is held across the store's set-up, so the set-up registers no context.
    mutable std::recursive_mutex mRegistryLock;
    QMap<QString, KDManagedObjectContextRef> mContexts;                                    // guarded by mRegistryLock
    std::map<const KDManagedObjectContext*, KPNotificationCenter::Token> mSaveObservers;  // guarded by mRegistryLock
    mutable std::recursive_mutex mSetupLock;
    KPPersistentStoreCoordinatorRef mCoordinator;  // guarded by mSetupLock
    KPManagedObjectModelRef mModel;                // guarded by mSetupLock
    KPError mSetupError;                           // guarded by mSetupLock
    mutable std::recursive_mutex mMergeLock;
    std::condition_variable_any mMerged;                          // waits on mMergeLock
    std::deque<std::shared_ptr<KDPendingMerge>> mPendingMerges;  // guarded by mMergeLock; oldest first, until merged
    std::recursive_mutex mMergeRunLock;                           // one merge pass at a time; guards no member
    // Set in the constructor (or right after, for a pass manager), then only read: no lock.
    QString mDataBasePath;
    QString mModelPath;
    bool mMigrationPass = false;
    std::shared_ptr<KDMigrationPanelController> mMigrationPanelController;  // guarded by mSetupLock
    // Made in the constructor, then only read.
    std::unique_ptr<KDBackupManager> mBackupManager;
    std::unique_ptr<KDBackupDestinationsManager> mBackupDestinationsManager;
};
