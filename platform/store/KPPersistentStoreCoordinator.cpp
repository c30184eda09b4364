/*
 * Opens, reads, replaces and copies a single store file, with mLock deciding which thread may
 * touch it. addPersistentStoreWithType fills mStore; while mStore is empty, whole-store operations
 * and copies fail with an error and the lookups return empty values. Reads go through performRead,
 * which tells the caller's function which connection to use. An operation that replaces the file
 * runs between a close and a reopen of the same store object. Details of a failure travel through
 * the optional KPError pointer, and the return value tells that there was one.
 */
#include "platform/store/KPPersistentStoreCoordinator.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/store/KPPersistentStore.h"

#include <QFileInfo>
#include <chrono>

KP_REGISTER_CLASS(KPPersistentStoreCoordinator, KPObject);

KPPersistentStoreCoordinator::KPPersistentStoreCoordinator() = default;

KPPersistentStoreCoordinator::KPPersistentStoreCoordinator(KPManagedObjectModelRef model) : mModel(std::move(model)) {}

KPPersistentStoreCoordinator::~KPPersistentStoreCoordinator() = default;

QVariantMap KPPersistentStoreCoordinator::metadataForPersistentStoreOfType(const QString& type, const QString& path,
                                                                           KPError* error)
{
    // An empty type passes here and goes on to readMetadata, whereas addPersistentStoreWithType
    // accepts the SQLite type alone.
    if (!type.isEmpty() && type != KPSQLiteStoreType) {
        kpSetError(error, kpStoreError(KPPersistentStoreInvalidTypeError, QStringLiteral("Unknown store type %1").arg(type)));
        return {};
    }
    return KPPersistentStore::readMetadata(path, error);
}

KPPersistentStore* KPPersistentStoreCoordinator::addPersistentStoreWithType(const QString& type, const QString&,
                                                                           const QString& path, const QVariantMap& options,
                                                                           KPError* error)
{
    std::lock_guard guard(mLock);
    if (type != KPSQLiteStoreType) {
        kpSetError(error, kpStoreError(KPPersistentStoreInvalidTypeError, QStringLiteral("Unknown store type %1").arg(type)));
        return nullptr;
    }
    if (!mModel) {
        kpSetError(error, kpStoreError(KPPersistentStoreOpenError, QStringLiteral("The coordinator has no model")));
        return nullptr;
    }
    if (mStore) {
        kpSetError(error, kpStoreError(KPPersistentStoreOpenError, QStringLiteral("The coordinator already has a store")));
        return nullptr;
    }
    // If open returns null, mStore stays empty, so a later call may try again. The coordinator
    // keeps ownership; the caller gets a borrowed pointer.
    mStore = KPPersistentStore::open(mModel, path, options, error);
    return mStore.get();
}

bool KPPersistentStoreCoordinator::removePersistentStore(KPPersistentStore* store, KPError*)
{
    std::lock_guard guard(mLock);
    // A null pointer or one to another store changes nothing and still gives true. A match
    // destroys the store, so pointers handed out earlier dangle from here on.
    if (store && store == mStore.get())
        mStore.reset();
    return true;
}

QVariantMap KPPersistentStoreCoordinator::metadataForPersistentStore(KPPersistentStore* store) const
{
    return store ? store->metadata() : QVariantMap();
}

bool KPPersistentStoreCoordinator::setMetadata(const QVariantMap& metadata, KPPersistentStore* store, KPError* error)
{
    std::lock_guard guard(mLock);
    return store && store->setMetadata(metadata, error);
}

QString KPPersistentStoreCoordinator::storePath() const
{
    return mStore ? mStore->path() : QString();
}

bool KPPersistentStoreCoordinator::isReadOnly() const
{
    return mStore && mStore->isReadOnly();
}

KPManagedObjectID KPPersistentStoreCoordinator::managedObjectIDForURIRepresentation(const QUrl& uri) const
{
    // The host is compared without case because QUrl turns host names to lower case, whatever the
    // case of the identifier.
    if (!mStore || uri.scheme() != QLatin1String("x-kpstore") || uri.host().compare(mStore->identifier(), Qt::CaseInsensitive) != 0)
        return {};
    const QStringList parts = uri.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The path must be an entity name and a "p" with the row number: "/Item/p12" gives the parts
    // "Item" and "p12", hence row 12. "p", "p0" and "p-3" all end as a null identifier.
    if (parts.size() != 2 || !parts[1].startsWith(QLatin1Char('p')))
        return {};
    const KPEntityDescription* entity = mModel->entityNamed(parts[0]);
    bool ok = false;
    const qint64 row = parts[1].mid(1).toLongLong(&ok);
    if (!entity || !ok || row <= 0)
        return {};
    return KPManagedObjectID::permanent(mStore->identifier(), entity, row);
}

bool KPPersistentStoreCoordinator::performRead(const std::function<bool(KPStoreConnection)>& read)
{
    // Waited for in short steps: a save that opens its transaction meanwhile lets the read run
    // on the read connection.
    constexpr std::chrono::milliseconds kCoordinatorReadPoll(10);
    bool locked = mLock.try_lock();
    // Each failed attempt first offers the read to the store's open transaction. If that ran it,
    // result holds read's own answer, which may be false; otherwise the thread waits up to 10 ms
    // for the lock and tries again.
    while (!locked) {
        bool result = false;
        if (KPPersistentStore* store = mStore.get(); store && store->readDuringTransaction(read, result))
            return result;
        locked = mLock.try_lock_for(kCoordinatorReadPoll);
    }
    // The lock is already owned here, so the guard only takes over its release. Locking once more
    // would leave the recursive count one too high after the return.
    std::lock_guard guard(mLock, std::adopt_lock);
    return read(KPStoreConnection::Write);
}

bool KPPersistentStoreCoordinator::performWholeStoreOperation(
    const std::function<bool(const QString& path, KPError* error)>& operation, KPError* error, bool replacedFile)
{
    std::lock_guard guard(mLock);
    if (!mStore) {
        kpSetError(error, kpStoreError(KPPersistentStoreOpenError, QStringLiteral("The coordinator has no store")));
        return false;
    }
    const QString path = mStore->path();
    // The file alone must be the whole store: a journal beside it is resolved first, and one
    // found after the file was replaced belongs to the old file and never reaches the new one.
    if (!mStore->resolveJournal(error))
        return false;
    // The store must let go of the old file before the operation puts another in its place; path
    // was copied beforehand for that call.
    if (replacedFile)
        mStore->close();
    const bool ok = operation(path, error);
    // This runs after a failed operation too, since the store was closed and has to be opened
    // again either way.
    if (replacedFile) {
        mStore->discardJournal();
        KPError reopenError;
        if (!mStore->reopen(&reopenError)) {
            // After a failed operation its own error is kept, because it explains more than the
            // reopen error that follows it.
            if (ok)
                kpSetError(error, reopenError);
            return false;
        }
    }
    return ok;
}

bool KPPersistentStoreCoordinator::copyStoreToPath(const QString& path, KPError* error)
{
    QString temporary;
    {
        std::lock_guard guard(mLock);
        if (!mStore) {
            kpSetError(error, kpStoreError(KPPersistentStoreOpenError, QStringLiteral("The coordinator has no store")));
            return false;
        }
        if (QFileInfo(path).absoluteFilePath() == mStore->path()) {
            kpSetError(error, kpStoreError(KPFileWriteUnknownError, QStringLiteral("A copy cannot replace the store itself")));
            return false;
        }
        if (!mStore->copyToTemporary(path, &temporary, error))
            return false;
    }
    // The copy is complete and consistent; writing it to the disk needs no lock.
    return KPPersistentStore::finishCopy(temporary, path, error);
}
