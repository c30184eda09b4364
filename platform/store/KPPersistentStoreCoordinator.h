#pragma once

#include "platform/store/KPManagedObjectID.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/core/KPObject.h"

#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>

class KPPersistentStore;
enum class KPStoreConnection;

// Owns the model and the store file, and serialises every access to the file: saves of every
// context take its lock; whole-store operations (backups, restores, file copies) hold it.
// Fetches, counts, fault fills and to-many loads (performRead) take it too, but while another
// thread's save has its transaction open on the store's write connection they run on the
// store's read connection instead, under the store's read lock, and see the file as committed
// before that save: as if they had run just before the save took the lock (its did-save merge
// reaches their contexts afterwards). A thread inside its own transaction reads on the write
// connection and sees its own uncommitted rows.
// Lock order: a context's lock, then the coordinator lock, then the store's read lock, then
// SQLite's file locks. A read on the read connection never takes the coordinator lock, and
// steps each statement to its end and resets it before it returns, so that the writer's COMMIT,
// which waits for its SHARED lock, always gets it; SQLite locks between the store's two
// connections are waited out, never reported as busy.
// The store keeps SQLite's rollback journal, so the file is always the whole store whenever
// the lock is free. An open store holds its library for this program (a lock file beside it):
// another program's open fails with KPPersistentStoreLockedError.
class KPPersistentStoreCoordinator : public KPObject
{
    KP_OBJECT(KPPersistentStoreCoordinator)
public:
    KPPersistentStoreCoordinator();
    explicit KPPersistentStoreCoordinator(KPManagedObjectModelRef model);
    ~KPPersistentStoreCoordinator() override;

    const KPManagedObjectModelRef& managedObjectModel() const { return mModel; }

    // Reads the metadata of the store at a path without opening it for use.
    static QVariantMap metadataForPersistentStoreOfType(const QString& type, const QString& path, KPError* error = nullptr);

    // Opens the store, creating a missing file. One store per coordinator.
    KPPersistentStore* addPersistentStoreWithType(const QString& type, const QString& configuration, const QString& path,
                                                  const QVariantMap& options, KPError* error = nullptr);
    bool removePersistentStore(KPPersistentStore* store, KPError* error = nullptr);
    KPPersistentStore* persistentStore() const { return mStore.get(); }
    QVariantMap metadataForPersistentStore(KPPersistentStore* store) const;
    bool setMetadata(const QVariantMap& metadata, KPPersistentStore* store, KPError* error = nullptr);
    QString storePath() const;
    // True when the store is open read-only (asked for, or a file that cannot be written):
    // saves then fail with KPFileWriteNoPermissionError.
    bool isReadOnly() const;

    // Null for a URI that names no entity of this coordinator's store.
    KPManagedObjectID managedObjectIDForURIRepresentation(const QUrl& uri) const;
    // The same for the URI's text.
    KPManagedObjectID managedObjectIDForURIText(QStringView text) const;

    // The coordinator lock (recursive).
    void lock() { mLock.lock(); }
    void unlock() { mLock.unlock(); }
    bool tryLock() { return mLock.try_lock(); }

    // Runs a read of the store (its result is read's): under the coordinator lock on the write
    // connection, or on the read connection while another thread's save holds the lock for its
    // transaction. read must not take the coordinator lock nor call performRead again.
    bool performRead(const std::function<bool(KPStoreConnection connection)>& read);

    // The whole-store hook: runs the operation with the lock held, after every context's
    // access has ended, with the store file's path. When the operation replaced the file
    // (a restore), replacedFile makes the coordinator reopen it. A journal beside the store is
    // resolved before the operation; after a replacement one left there is removed, never
    // applied to the new file.
    bool performWholeStoreOperation(const std::function<bool(const QString& path, KPError* error)>& operation,
                                    KPError* error = nullptr, bool replacedFile = false);
    // A consistent copy of the open store at a new path (SQLite's backup API), taken under the
    // lock and synced after it: the way for tools that only read while this program holds the library.
    bool copyStoreToPath(const QString& path, KPError* error = nullptr);

private:
    KPManagedObjectModelRef mModel;
    std::unique_ptr<KPPersistentStore> mStore;
    std::recursive_timed_mutex mLock;
};
using KPPersistentStoreCoordinatorRef = std::shared_ptr<KPPersistentStoreCoordinator>;
