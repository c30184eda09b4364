/*
 * Keeps the instances of a model in one SQLite file: the entities of an inheritance tree share
 * their root's table, a to-one relationship is a key column, and join-table relationships have
 * tables of their own. Opening takes the file lock, derives the layout from the model, then
 * creates the schema or recovers and checks the existing file. Writes run on the write connection
 * between begin and commit or rollback, through cached prepared statements. While that transaction
 * is open, readDuringTransaction runs reads on a second connection under readLock, and the two
 * busy handlers share atomic flags to wait for each other. Read methods are told which connection
 * to use.
 */
#include "platform/store/KPPersistentStore.h"

#include "platform/core/KPKeyValueCoding.h"
#include "platform/store/KPManagedObjectID.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/core/KPPropertyList.h"
#include "platform/store/KPStoreFileLock.h"
#include "platform/store/KPStoreValueMapping.h"
#include "platform/core/KPValue.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUuid>
#include <QtEndian>
#include <sqlite3.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <QSet>
#include <QTimeZone>

namespace {

// The program's writes to its stores, for writeStamp.
std::atomic<quint64> gKPStoreWrites{1};

// Callers bump the counter before they touch the file, so a write that fails changes the stamp as
// well. The counter is shared by the stores of the process: a write to one store also changes the
// stamp another one gives.
void kpStoreNoteWrite()
{
    gKPStoreWrites.fetch_add(1, std::memory_order_acq_rel);
}

// What the store's two connections tell each other's busy handlers.
struct KPStoreConnectionStates
{
    std::atomic<bool> writing{false};       // a transaction is open on the write connection
    std::atomic<bool> reading{false};       // a read runs on the read connection
    std::atomic<bool> readerWaiting{false}; // that read waits for a lock in its busy handler, holding none
    int timeoutMs = 5000;                   // for locks of other connections
};

// One connection's busy handler state.
struct KPStoreBusyWait
{
    KPStoreConnectionStates* states = nullptr;
    bool writer = false;
    int waitedMs = 0; // for other connections' locks, in the current wait
};

// A lock that the store's other connection holds is waited out: the writer's COMMIT (or a spill
// of its cache) waits for a read's SHARED lock, which the read's short statement gives back; a
// read waits while the writer holds PENDING or EXCLUSIVE (only the store's own writer can, its
// transaction holding RESERVED). Any other connection's lock is waited for the timeout.
int kpStoreBusyHandler(void* argument, int count)
{
    auto* wait = static_cast<KPStoreBusyWait*>(argument);
    KPStoreConnectionStates& states = *wait->states;
    // SQLite counts the handler's calls for one lock from 0, so a count of 0 starts a new wait
    // with a fresh budget.
    if (count == 0)
        wait->waitedMs = 0;
    bool own;
    if (wait->writer) {
        // A reader that is itself in its busy handler holds no lock, so what blocks the writer
        // then belongs to another connection and must count against the timeout. Without the
        // second test the writer could wait without end for a reader that is waiting too.
        own = states.reading.load() && !states.readerWaiting.load();
    } else {
        // Raised before the sleep, so that the writer stops taking this read for the holder of the
        // lock. readStep lowers it once the step returns, and readDuringTransaction once the read
        // ends.
        states.readerWaiting = true;
        own = states.writing.load();
    }
    // Waits for the store's own other connection are not added to waitedMs and have no limit of
    // their own; they end when that connection's flag falls.
    if (own) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 1;
    }
    // Answering 0 makes SQLite give up, and the blocked call fails with SQLITE_BUSY.
    if (wait->waitedMs >= states.timeoutMs)
        return 0;
    static constexpr int kStoreBusyDelaysMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    // The delays grow with the count and stay at the last entry, cut to what is left of the
    // timeout. With 5000 ms and no waits for the store's own connection, the twelve entries add up
    // to 328 ms, 46 more waits of 100 reach 4928, one of 72 reaches 5000, and the next call gives
    // up.
    const int delay = std::min(kStoreBusyDelaysMs[std::min<size_t>(size_t(count), std::size(kStoreBusyDelaysMs) - 1)],
                               std::max(1, states.timeoutMs - wait->waitedMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    wait->waitedMs += delay;
    return 1;
}

} // namespace

// The store's state behind its public class. The busy handlers get raw pointers to writeWait and
// readWait, and both of those point to states, so an Impl must keep its address while a connection
// is open; the owning unique_ptr sees to that.
struct KPPersistentStore::Impl
{
    // The layout of one table, shared by a root entity and its subentities. A row therefore has
    // columns for properties its own entity lacks, and Z_ENT tells which entity it belongs to.
    struct Table
    {
        const KPEntityDescription* root = nullptr;
        QString name;
        QStringList columns; // after Z_PK, Z_ENT, Z_OPT
        // The index into columns of a property's own column. A property without a column has no
        // entry, which is how prepareTables leaves it out of the reads.
        QHash<const KPPropertyDescription*, int> position;
        // The index of the column with the related row's entity number, for to-one relationships
        // that have one; it directly follows the relationship's key column.
        QHash<const KPPropertyDescription*, int> entityPosition;
        QString selectList;
        QString valueList; // ", t0.<column>" for each column after Z_PK, Z_ENT, Z_OPT
        // The INSERT text by entity, not by table, because each entity names only the columns of
        // its own properties. insertStatement fills it on first use.
        QHash<const KPEntityDescription*, QString> insertSQL;
        QStringList joinCleanup; // statements deleting join rows of a deleted row
    };
    // Where a row of an entity reads each of its properties: the property's index, its column
    // after Z_PK, Z_ENT, Z_OPT and that of its destination's entity (-1: none).
    struct ColumnRead
    {
        const KPPropertyDescription* property = nullptr;
        size_t index = 0;
        int column = 0;
        int entityColumn = -1;
    };

    // The entity must come from this store's model: the result is dereferenced without a test, and
    // an entity that prepareTables did not see has no table.
    const Table& tableFor(const KPEntityDescription* entity) const { return *tables.value(entity); }

    KPManagedObjectModelRef model;
    QString path;
    QString identifier;
    QVariantMap metadata;
    QVariantMap options;
    bool readOnly = false;          // as opened
    bool raisedCache = false;       // a large save's page cache, until its transaction ends
    bool readOnlyRequested = false; // by the options
    bool lockless = false;          // the folder takes no lock file
    // Null when the folder takes no lock file. close() leaves it alone, so the lock stays held
    // across a reopen and goes with the store.
    std::unique_ptr<KPStoreFileLock> libraryLock;
    sqlite3* db = nullptr;
    // Compared with db before a statement is prepared. close() clears it, because a later
    // connection may get the same address and would then pass for one that already has the
    // collations.
    sqlite3* collationConnection = nullptr; // the connection that has the store's collations
    // Owns the write connection's statements. The maps by entity and relationship below borrow the
    // same pointers, so they must be emptied whenever this one is finalized.
    QHash<QString, sqlite3_stmt*> statements;
    // Statements of the save's hot paths by entity and relationship (owned by statements).
    QHash<const KPEntityDescription*, sqlite3_stmt*> rowInserts;
    QHash<const KPRelationshipDescription*, sqlite3_stmt*> joinInserts;
    // The save's row reads, updates (by the properties they write) and deletes, likewise.
    QHash<const KPEntityDescription*, sqlite3_stmt*> versionReads;
    // The inner key is the list of written property indexes, with a final -1 for the variant that
    // tests the version; see updateRow.
    QHash<const KPEntityDescription*, std::map<std::vector<int>, sqlite3_stmt*>> rowUpdates;
    std::vector<int> updateKey; // updateRow's lookup key, reused
    QHash<const KPEntityDescription*, std::vector<sqlite3_stmt*>> rowDeletes;
    QHash<const KPEntityDescription*, std::shared_ptr<Table>> tables;
    QHash<const KPEntityDescription*, std::vector<ColumnRead>> reads;

    // The read connection, opened on its first use, and its statements: used under readLock by
    // one read at a time. Lock order: the coordinator lock, then readLock; a read under readLock
    // never takes the coordinator lock.
    std::mutex readLock;
    sqlite3* readDB = nullptr;
    QHash<QString, sqlite3_stmt*> readStatements;
    KPStoreConnectionStates states;
    KPStoreBusyWait writeWait{&states, true};
    KPStoreBusyWait readWait{&states, false};
};

KPPersistentStore::KPPersistentStore() : d(std::make_unique<Impl>()) {}

// SQLite's page cache: its default for every statement, and for a large save up to a bound per
// row written (about what the random inserts into a uid index and its upper(uid) twin touch).
// The bound holds a save of a million rows (about 300 MB of pages) without a spill: a spill
// takes the file's EXCLUSIVE lock for the rest of the transaction, and reads on the read
// connection then wait for the COMMIT.
constexpr qint64 kStoreDefaultCacheKiB = 2000;
constexpr qint64 kStoreLargeSaveCacheKiB = 512 * 1024;
// One million rows ask for 500000 KiB, just under the upper bound of 524288 KiB, which is reached
// at 1048576 rows.
constexpr qint64 kStoreCacheBytesPerRow = 512;

KPPersistentStore::~KPPersistentStore()
{
    close();
}

const QString& KPPersistentStore::identifier() const
{
    return d->identifier;
}

const QString& KPPersistentStore::path() const
{
    return d->path;
}

QVariantMap KPPersistentStore::metadata() const
{
    return d->metadata;
}

bool KPPersistentStore::isReadOnly() const
{
    return d->readOnly;
}

const KPManagedObjectModelRef& KPPersistentStore::model() const
{
    return d->model;
}

sqlite3* KPPersistentStore::database() const
{
    return d->db;
}

// Two equal stamps mean that this process noted no write between them; writes by other processes
// do not show. There is no stamp while a transaction is open, since what the write connection sees
// then may still be rolled back.
std::optional<quint64> KPPersistentStore::writeStamp() const
{
    if (d->states.writing.load())
        return std::nullopt;
    return gKPStoreWrites.load(std::memory_order_acquire);
}

// The caller holds readLock. The statements are finalized first, because sqlite3_close_v2 keeps a
// connection alive for as long as one of its statements is left.
void KPPersistentStore::closeReadConnection()
{
    for (sqlite3_stmt* s : std::as_const(d->readStatements))
        sqlite3_finalize(s);
    d->readStatements.clear();
    if (d->readDB) {
        sqlite3_close_v2(d->readDB);
        d->readDB = nullptr;
    }
}

// Waits for a running read by taking readLock, then finalizes the statements before closing the
// write connection. An open transaction is lost, as SQLite rolls it back. Path, options, table
// layout, identifier, metadata and file lock stay, so reopen can start from here, and a second
// call finds nothing left to do.
void KPPersistentStore::close()
{
    // Closing counts as a write, so a stamp taken before a reopen does not match one taken after
    // it.
    kpStoreNoteWrite();
    {
        std::lock_guard guard(d->readLock);
        closeReadConnection();
    }
    d->states.writing = false;
    for (sqlite3_stmt* s : std::as_const(d->statements))
        sqlite3_finalize(s);
    d->statements.clear();
    // These maps do not own their statements, which were just finalized; an entry left here would
    // be used as a dangling pointer after a reopen.
    d->rowInserts.clear();
    d->joinInserts.clear();
    d->versionReads.clear();
    d->rowUpdates.clear();
    d->rowDeletes.clear();
    if (d->db) {
        sqlite3_close_v2(d->db);
        d->db = nullptr;
        d->collationConnection = nullptr;
        d->raisedCache = false;
    }
}

// The error for a failed SQLite call: busy is its own error, damage is 259, the rest a
// save (or open) error.
static KPError storeSQLiteError(int code, const QString& message, const QString& what, const QString& path,
                                qint64 otherwise)
{
    // Connections report extended codes, whose low byte is the primary code: 517
    // (SQLITE_BUSY_SNAPSHOT) & 0xff is 5, SQLITE_BUSY. That way each extended form of busy or
    // corrupt is caught by one comparison.
    const int primary = code & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return kpStoreError(KPPersistentStoreTimeoutError,
                            QStringLiteral("%1: the store file %2 is busy, held by another connection (%3)")
                                .arg(what, path, message),
                            {{KPSQLiteErrorKey, code}, {KPFilePathErrorKey, path}});
    // Compared in full, not by its low byte: the other read-only codes do not mean that a journal
    // waits to be rolled back.
    if (code == SQLITE_READONLY_ROLLBACK)
        return kpStoreError(KPPersistentStoreOpenError,
                            QStringLiteral("%1: the store file %2 holds an unfinished save that cannot be rolled back "
                                           "because the file cannot be written")
                                .arg(what, path),
                            {{KPSQLiteErrorKey, code}, {KPFilePathErrorKey, path}});
    const bool corrupt = primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
    return kpStoreError(corrupt ? KPFileReadCorruptFileError : otherwise, QStringLiteral("%1: %2 (%3)").arg(what, message).arg(code),
                        {{KPSQLiteErrorKey, code}, {KPFilePathErrorKey, path}});
}

// Takes code and text from the write connection's last call, so it must run before another call on
// that connection replaces them.
KPError KPPersistentStore::sqliteError(const QString& what) const
{
    return storeSQLiteError(d->db ? sqlite3_extended_errcode(d->db) : SQLITE_ERROR,
                            d->db ? QString::fromUtf8(sqlite3_errmsg(d->db)) : QStringLiteral("no database"), what, d->path,
                            KPPersistentStoreSaveError);
}

// Answers the cached statement for a text, reset and with no bindings, or prepares and caches it.
// The cache keeps ownership, so callers must not finalize it. The same text gives the same
// statement: asking again while its rows are still being stepped would restart it.
sqlite3_stmt* KPPersistentStore::statement(const QString& sql, KPError* error)
{
    if (sqlite3_stmt* s = d->statements.value(sql)) {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return s;
    }
    // Must come before the prepare, since SQLite cannot compile text that names an unknown
    // collation. If registering fails, collationConnection stays as it was and the next uncached
    // statement tries again.
    if (d->db && d->collationConnection != d->db && kpStoreRegisterCollations(d->db))
        d->collationConnection = d->db;
    sqlite3_stmt* s = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (!d->db || sqlite3_prepare_v3(d->db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        kpSetError(error, sqliteError(QStringLiteral("Could not prepare a statement")));
        return nullptr;
    }
    d->statements.insert(sql, s);
    return s;
}

bool KPPersistentStore::exec(const QString& sql, KPError* error)
{
    kpStoreNoteWrite();
    char* message = nullptr;
    if (sqlite3_exec(d->db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The separate copy of the message has to be freed here; sqliteError reads the same
        // failure from the connection.
        sqlite3_free(message);
        kpSetError(error, sqliteError(QStringLiteral("Could not run %1").arg(sql.left(60))));
        return false;
    }
    return true;
}

// Checks the header of an existing file once SQLite has rolled back what a crashed save left,
// so that a truncated file gives a clear error.
static bool checkFileHeader(const QString& path, KPError* error)
{
    QFile f(path);
    // A missing or empty file is no error here; readMetadata and reopen deal with both before they
    // open an existing store.
    if (!f.exists() || f.size() == 0)
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        kpSetError(error, kpStoreError(KPFileReadNoSuchFileError, QStringLiteral("The store file %1 cannot be read").arg(path),
                                       {{KPFilePathErrorKey, path}}));
        return false;
    }
    const QByteArray header = f.read(100);
    // A database file starts with a 100-byte header whose first 16 bytes are this text with its
    // closing zero byte.
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0"))) {
        kpSetError(error, kpStoreError(KPFileReadCorruptFileError, QStringLiteral("The file %1 is not a store file").arg(path),
                                       {{KPFilePathErrorKey, path}}));
        return false;
    }
    // The page size is a big-endian 16-bit number at offset 16. 65536 does not fit in it and is
    // written as 1.
    quint32 pageSize = qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(header.constData()) + 16);
    if (pageSize == 1)
        pageSize = 65536;
    const quint32 pages = qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(header.constData()) + 28);
    // The page size must be a power of two from 512 up, and the file must hold the pages the
    // header counts. With pages of 4096 bytes and a count of 100 the file needs 409600 bytes; one
    // of 400000 is reported as truncated. A longer file passes.
    if (pageSize < 512 || (pageSize & (pageSize - 1)) || qint64(pageSize) * pages > f.size()) {
        kpSetError(error, kpStoreError(KPFileReadCorruptFileError, QStringLiteral("The store file %1 is damaged (truncated)").arg(path),
                                       {{KPFilePathErrorKey, path}}));
        return false;
    }
    return true;
}

static QString storeJournalPath(const QString& path)
{
    return path + QStringLiteral("-journal");
}

// The option is in seconds: 2.5 gives 2500 ms and 0 means no waiting. A missing, negative or
// non-numeric value gives 5000 ms. The cap of an hour also keeps the product within an int.
static int storeBusyTimeoutMs(const QVariantMap& options)
{
    bool ok = false;
    const double seconds = options.value(KPPersistentStoreTimeoutOption).toDouble(&ok);
    return ok && seconds >= 0 ? int(std::min(seconds, 3600.0) * 1000) : 5000;
}

// Opens a connection; readOnly comes back true when the file cannot be written.
static sqlite3* openDatabase(const QString& path, bool& readOnly, bool create, int busyTimeoutMs, KPError* error)
{
    sqlite3* db = nullptr;
    // NOMUTEX leaves the connection without a lock of its own, so two threads must not use it at
    // the same time; the coordinator lock and readLock keep them apart.
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0)) |
                      SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still hands out a handle, which carries the message and must be
        // closed. It is null only when memory ran out.
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        if (db)
            sqlite3_close_v2(db);
        kpSetError(error, storeSQLiteError(rc, message, QStringLiteral("Could not open %1").arg(path), path,
                                           KPPersistentStoreOpenError));
        return nullptr;
    }
    // This timeout covers the first reads. The store later installs kpStoreBusyHandler in its
    // place, as a connection has one busy handler at a time.
    sqlite3_busy_timeout(db, busyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    // Asked for write access, SQLite falls back to read-only on a file it may not write, and the
    // open still succeeds. The caller learns of it through this reference.
    readOnly = readOnly || sqlite3_db_readonly(db, "main") == 1;
    return db;
}

// The first read: SQLite rolls back a hot journal that a crashed save left before it reads a page.
static int probeDatabase(sqlite3* db)
{
    sqlite3_stmt* s = nullptr;
    // Opening alone does not read the file. Counting the schema's entries makes SQLite take a
    // lock, deal with a journal and read the first page, so damage or a foreign file shows here.
    int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &s, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(s);
        rc = rc == SQLITE_ROW ? SQLITE_OK : sqlite3_extended_errcode(db);
    } else {
        rc = sqlite3_extended_errcode(db);
    }
    sqlite3_finalize(s);
    return rc;
}

// Opens an existing store file for reading it: SQLite first rolls back what a crashed save left
// (through a brief writable connection when this one is read-only), then the header is judged.
static sqlite3* openExistingStore(const QString& path, bool& readOnly, int busyTimeoutMs, KPError* error)
{
    sqlite3* db = openDatabase(path, readOnly, false, busyTimeoutMs, error);
    if (!db)
        return nullptr;
    int rc = probeDatabase(db);
    // The read-only connection met a hot journal it may not roll back. The writable one does that
    // through its own probe and is closed again; what then counts is the second probe on the first
    // connection, which fails again if the file could not be written.
    if (rc == SQLITE_READONLY_ROLLBACK) {
        bool recoveringReadOnly = false;
        if (sqlite3* recovering = openDatabase(path, recoveringReadOnly, false, busyTimeoutMs, nullptr)) {
            if (!recoveringReadOnly)
                probeDatabase(recovering);
            sqlite3_close_v2(recovering);
        }
        rc = probeDatabase(db);
    }
    if (rc != SQLITE_OK) {
        kpSetError(error, storeSQLiteError(rc, QString::fromUtf8(sqlite3_errmsg(db)),
                                           QStringLiteral("Could not read %1").arg(path), path, KPPersistentStoreOpenError));
        sqlite3_close_v2(db);
        return nullptr;
    }
    if (!checkFileHeader(path, error)) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

// Reads the one row that setMetadata writes, under version 1. On failure the output map is left as
// it was.
static bool readMetadataFrom(sqlite3* db, const QString& path, QVariantMap& out, KPError* error)
{
    sqlite3_stmt* s = nullptr;
    // Finalizes the statement if there is one, which is why callers build the message from
    // sqlite3_errmsg as an argument, before the finalize can change it.
    auto fail = [&](int rc, const QString& reason) {
        if (s)
            sqlite3_finalize(s);
        kpSetError(error, storeSQLiteError(rc, reason, QStringLiteral("Could not read the metadata of %1").arg(path), path,
                                           KPFileReadCorruptFileError));
        return false;
    };
    if (sqlite3_prepare_v2(db, "SELECT Z_PLIST FROM Z_METADATA WHERE Z_VERSION = 1", -1, &s, nullptr) != SQLITE_OK)
        return fail(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
    const int rc = sqlite3_step(s);
    // A table without the row is not an SQLite error, so SQLITE_CORRUPT is passed in its place and
    // the caller gets the damaged-file error.
    if (rc != SQLITE_ROW)
        return rc == SQLITE_DONE ? fail(SQLITE_CORRUPT, QStringLiteral("no metadata"))
                                 : fail(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
    // Copies the blob: the pointer SQLite gives is valid only until the statement is stepped,
    // reset or finalized.
    const QByteArray data(static_cast<const char*>(sqlite3_column_blob(s, 0)), sqlite3_column_bytes(s, 0));
    sqlite3_finalize(s);
    // Keeps fail below from finalizing the statement a second time.
    s = nullptr;
    const QVariant plist = kpPropertyListFromData(data);
    if (plist.typeId() != QMetaType::QVariantMap)
        return fail(SQLITE_CORRUPT, QStringLiteral("damaged metadata"));
    out = plist.toMap();
    return true;
}

// Reads a store's metadata without a store object, through a short-lived read-only connection and
// without taking the store's file lock. An empty map together with an error means failure.
QVariantMap KPPersistentStore::readMetadata(const QString& path, KPError* error)
{
    if (!QFileInfo::exists(path)) {
        kpSetError(error, kpStoreError(KPFileReadNoSuchFileError, QStringLiteral("No store file at %1").arg(path),
                                       {{KPFilePathErrorKey, path}}));
        return {};
    }
    // Tested up front because SQLite opens a file of zero bytes as a valid empty database, and the
    // missing table would then be the error reported.
    if (QFileInfo(path).size() == 0) {
        kpSetError(error, kpStoreError(KPFileReadCorruptFileError, QStringLiteral("The store file %1 is empty").arg(path),
                                       {{KPFilePathErrorKey, path}}));
        return {};
    }
    bool readOnly = true;
    sqlite3* db = openExistingStore(path, readOnly, storeBusyTimeoutMs({}), error);
    if (!db)
        return {};
    QVariantMap metadata;
    const bool ok = readMetadataFrom(db, path, metadata, error);
    sqlite3_close_v2(db);
    return ok ? metadata : QVariantMap();
}

// Takes the file lock, derives the tables from the model, then lets reopen do the work on the
// file. On failure the half-made store is destroyed, which closes its connections and releases the
// lock.
std::unique_ptr<KPPersistentStore> KPPersistentStore::open(const KPManagedObjectModelRef& model, const QString& path,
                                                          const QVariantMap& options, KPError* error)
{
    std::unique_ptr<KPPersistentStore> store(new KPPersistentStore);
    store->d->model = model;
    // Made absolute so that later reopens and the journal's path do not depend on the current
    // folder.
    store->d->path = QFileInfo(path).absoluteFilePath();
    store->d->options = options;
    store->d->readOnlyRequested = options.value(KPReadOnlyPersistentStoreOption).toBool();
    KPError lockError;
    // Three outcomes: a lock; null with an error, which ends the open; null without an error,
    // which means a folder that takes no lock file and leads to a read-only store.
    store->d->libraryLock = KPStoreFileLock::acquire(store->d->path, &lockError);
    if (lockError) {
        kpSetError(error, lockError);
        return nullptr;
    }
    // A folder that takes no lock file takes no journal either: such a store is read-only.
    store->d->lockless = !store->d->libraryLock;
    // Before reopen, since createSchema builds its statements from these tables. They depend on
    // the model alone and are not rebuilt by a later reopen.
    store->prepareTables();
    if (!store->reopen(error))
        return nullptr;
    return store;
}

// The caller holds readLock. Failing is not reported as an error: false merely means that there is
// no read connection, and the caller has to read on the write connection. The connection is kept
// for later reads until close().
bool KPPersistentStore::openReadConnection()
{
    if (d->readDB)
        return true;
    if (d->readOnly || !d->db)
        return false;
    // Through the default VFS like the write connection; writable, so that whichever connection
    // meets a hot journal first rolls it back, but it never writes.
    bool readOnly = false;
    sqlite3* db = openDatabase(d->path, readOnly, false, d->states.timeoutMs, nullptr);
    if (!db)
        return false;
    // Without the collations a query that names one would not compile here although it does on the
    // write connection. query_only makes SQLite refuse changes to the data on a connection that
    // was opened writable.
    if (readOnly || !kpStoreRegisterCollations(db) ||
        sqlite3_exec(db, "PRAGMA query_only=1", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return false;
    }
    // Replaces the plain timeout set by openDatabase, so that locks of the store's own writer are
    // waited out.
    sqlite3_busy_handler(db, kpStoreBusyHandler, &d->readWait);
    d->readDB = db;
    return true;
}

// True means that the read ran and result is set. False means it did not run, because no
// transaction is open or there is no read connection, and the caller must read on the write
// connection. The read sees the last committed state, not the open transaction's changes. It must
// not call back into this method, as readLock is held throughout.
bool KPPersistentStore::readDuringTransaction(const std::function<bool(KPStoreConnection)>& read, bool& result)
{
    std::lock_guard guard(d->readLock);
    if (!d->states.writing.load() || !openReadConnection())
        return false;
    // Lowers both flags on every way out, a thrown exception included. A reading flag left up
    // would make the writer's COMMIT take a foreign lock for its own reader's and wait on it
    // without limit.
    struct Reading
    {
        KPStoreConnectionStates& states;
        explicit Reading(KPStoreConnectionStates& s) : states(s) { states.reading = true; }
        ~Reading()
        {
            states.readerWaiting = false;
            states.reading = false;
        }
    } reading(d->states);
    try {
        result = read(KPStoreConnection::Read);
    } catch (...) {
        // No statement keeps its SHARED lock: the writer's COMMIT would wait for it.
        for (sqlite3_stmt* s = sqlite3_next_stmt(d->readDB, nullptr); s; s = sqlite3_next_stmt(d->readDB, s))
            if (sqlite3_stmt_busy(s))
                sqlite3_reset(s);
        throw;
    }
    return true;
}

// For the read connection this works like statement, with a cache of its own, because a prepared
// statement belongs to one connection. Call it with Read only inside a readDuringTransaction
// callback: that is where the connection exists and readLock is held.
sqlite3_stmt* KPPersistentStore::readStatement(KPStoreConnection connection, const QString& sql, KPError* error)
{
    if (connection == KPStoreConnection::Write)
        return statement(sql, error);
    if (sqlite3_stmt* s = d->readStatements.value(sql)) {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return s;
    }
    sqlite3_stmt* s = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (!d->readDB ||
        sqlite3_prepare_v3(d->readDB, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        kpSetError(error, readError(connection, QStringLiteral("Could not prepare a statement")));
        return nullptr;
    }
    d->readStatements.insert(sql, s);
    return s;
}

// Steps a statement obtained from readStatement. With a bare sqlite3_step the waiting flag raised
// by the busy handler would stay up, and the writer would count this read's lock against its
// timeout although it goes away by itself.
int KPPersistentStore::readStep(KPStoreConnection connection, sqlite3_stmt* s)
{
    const int rc = sqlite3_step(s);
    // A step that returns holds its lock or none: it waits no longer.
    if (connection == KPStoreConnection::Read)
        d->states.readerWaiting.store(false, std::memory_order_relaxed);
    return rc;
}

KPError KPPersistentStore::readError(KPStoreConnection connection, const QString& what) const
{
    if (connection == KPStoreConnection::Write)
        return sqliteError(what);
    return storeSQLiteError(d->readDB ? sqlite3_extended_errcode(d->readDB) : SQLITE_ERROR,
                            d->readDB ? QString::fromUtf8(sqlite3_errmsg(d->readDB)) : QStringLiteral("no database"), what,
                            d->path, KPPersistentStoreSaveError);
}

// Succeeds without doing anything when the store is closed, read-only or has no journal file.
// Otherwise it needs the exclusive lock, and a store kept busy by another connection makes it fail
// after the timeout.
bool KPPersistentStore::resolveJournal(KPError* error)
{
    if (!d->db || d->readOnly || !QFileInfo::exists(storeJournalPath(d->path)))
        return true;
    // Taking the exclusive lock rolls back a hot journal; one still there then is nobody's.
    if (!exec(QStringLiteral("BEGIN EXCLUSIVE"), error))
        return false;
    QFile::remove(storeJournalPath(d->path));
    // Nothing was written under the lock; this ends the empty transaction and gives the lock back.
    exec(QStringLiteral("ROLLBACK"), nullptr);
    return true;
}

// Removes the journal without taking a lock or asking whether it is needed. If it belongs to an
// unfinished save, that save can no longer be rolled back.
void KPPersistentStore::discardJournal()
{
    QFile::remove(storeJournalPath(d->path));
}

// Closes what is open and opens the file afresh: a missing or empty file gets a new schema, an
// existing one is recovered, checked and matched against the model. On failure the store is left
// closed. The order matters, since metadata may be read only after the journal is settled.
bool KPPersistentStore::reopen(KPError* error)
{
    close();
    const QFileInfo file(d->path);
    // Noted before the open, which creates the file: the failure paths below delete the file only
    // if it was not there before.
    const bool existed = file.exists();
    const bool empty = !existed || file.size() == 0;
    // Computed anew each time, because openDatabase may have turned it to true for a file that
    // could not be written then.
    d->readOnly = d->readOnlyRequested || d->lockless;
    if (empty && d->readOnly) {
        kpSetError(error, existed ? kpStoreError(KPFileWriteNoPermissionError,
                                                 QStringLiteral("The store file %1 is empty and cannot be written").arg(d->path),
                                                 {{KPFilePathErrorKey, d->path}})
                                  : kpStoreError(KPFileReadNoSuchFileError, QStringLiteral("No store file at %1").arg(d->path),
                                                 {{KPFilePathErrorKey, d->path}}));
        return false;
    }
    const int busyTimeoutMs = storeBusyTimeoutMs(d->options);
    // Asked before the open, because rolling back a hot journal also removes it. An empty journal
    // holds nothing to roll back.
    const bool hadJournal = QFileInfo(storeJournalPath(d->path)).size() > 0;
    d->db = empty ? openDatabase(d->path, d->readOnly, true, busyTimeoutMs, error)
                : openExistingStore(d->path, d->readOnly, busyTimeoutMs, error);
    if (!d->db)
        return false;
    // From here on the store's own read connection's locks are waited out, others' for the timeout.
    d->states.timeoutMs = busyTimeoutMs;
    sqlite3_busy_handler(d->db, kpStoreBusyHandler, &d->writeWait);
    // Write access was asked for, but the open fell back to read-only, so there is no way to
    // create the schema.
    if (empty && d->readOnly) {
        close();
        if (!existed)
            QFile::remove(d->path);
        kpSetError(error, kpStoreError(KPFileWriteNoPermissionError,
                                       QStringLiteral("The store file %1 is empty and cannot be written").arg(d->path),
                                       {{KPFilePathErrorKey, d->path}}));
        return false;
    }
    auto fail = [&] {
        close();
        return false;
    };
    // The rollback journal keeps the store one file; whole-file operations need no checkpoint.
    if ((!d->readOnly && !exec(QStringLiteral("PRAGMA journal_mode=DELETE"), error)) ||
        !exec(QStringLiteral("PRAGMA synchronous=FULL"), error))
        return fail();
    if (empty) {
        if (!createSchema(error)) {
            close();
            // Only a file this call made goes again: an empty file of the user's stays.
            if (!existed) {
                QFile::remove(d->path);
                QFile::remove(storeJournalPath(d->path));
            }
            return false;
        }
        return true;
    }
    if (!resolveJournal(error))
        return fail();
    // After a crashed save was rolled back, the file is judged as SQLite sees it.
    if (hadJournal) {
        // quick_check walks the whole file, so it runs only after a journal was found. A sound
        // file gives the single row "ok"; otherwise the first row describes a fault and becomes
        // part of the error.
        sqlite3_stmt* s = nullptr;
        QString verdict;
        if (sqlite3_prepare_v2(d->db, "PRAGMA quick_check", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        else
            verdict = QString::fromUtf8(sqlite3_errmsg(d->db));
        sqlite3_finalize(s);
        if (verdict != QLatin1String("ok")) {
            kpSetError(error, kpStoreError(KPFileReadCorruptFileError,
                                           QStringLiteral("The store file %1 is damaged: %2").arg(d->path, verdict),
                                           {{KPFilePathErrorKey, d->path}}));
            return fail();
        }
    }
    if (!readMetadataFrom(d->db, d->path, d->metadata, error))
        return fail();
    // The stored version hashes tell whether the file was made with a compatible model. A mismatch
    // gets an error of its own, apart from damage, as such a file is intact.
    if (!d->model->isConfigurationCompatibleWithStoreMetadata(QString(), d->metadata)) {
        close();
        kpSetError(error, kpStoreError(KPPersistentStoreIncompatibleVersionHashError,
                                       QStringLiteral("The model used to open the store is incompatible with the one used to create the store"),
                                       {{KPFilePathErrorKey, d->path}}));
        return false;
    }
    d->identifier = d->metadata.value(KPStoreUUIDKey).toString();
    return true;
}

// Builds the layout in three steps: the columns of each table, then where each entity finds its
// properties in them, then the join cleanups. It is meant to run once per store, since it appends
// to the read lists and a second run would double their entries.
void KPPersistentStore::prepareTables()
{
    for (const KPEntityDescription* e : d->model->entities()) {
        if (e->superentity())
            continue;
        auto t = std::make_shared<Impl::Table>();
        t->root = e;
        t->name = e->tableName();
        for (const KPEntityDescription* member : e->selfAndSubentities()) {
            for (const KPPropertyDescription* p : member->properties()) {
                // Each property is placed once, by the entity that declares it; an inherited one
                // is already in place. A property without a column name is kept elsewhere, in the
                // other side's key or in a join table.
                if (p->entity() != member || p->columnName().isEmpty() || t->position.contains(p))
                    continue;
                t->position.insert(p, int(t->columns.size()));
                t->columns.append(p->columnName());
                if (!p->isAttribute()) {
                    auto* r = static_cast<const KPRelationshipDescription*>(p);
                    if (!r->entityColumnName().isEmpty()) {
                        // The entity column follows its key column at once. Columns for an
                        // attribute a and a to-one b with an entity column get a = 0, b = 1 and
                        // b's entity = 2.
                        t->entityPosition.insert(p, int(t->columns.size()));
                        t->columns.append(r->entityColumnName());
                    }
                }
            }
        }
        QStringList select{QStringLiteral("t0.Z_PK"), QStringLiteral("t0.Z_ENT"), QStringLiteral("t0.Z_OPT")};
        for (const QString& c : t->columns) {
            select.append(QStringLiteral("t0.") + c);
            t->valueList += QStringLiteral(", t0.") + c;
        }
        t->selectList = select.join(QStringLiteral(", "));
        for (const KPEntityDescription* member : e->selfAndSubentities()) {
            d->tables.insert(member, t);
            std::vector<Impl::ColumnRead>& reads = d->reads[member];
            const auto& props = member->properties();
            // The index i is the property's place in the entity's own list and also its slot in
            // KPStoreRow::values, while the column position is that in the shared table. The two
            // differ as soon as sibling entities add columns.
            for (size_t i = 0; i < props.size(); ++i) {
                const auto it = t->position.constFind(props[i]);
                if (it == t->position.constEnd())
                    continue;
                reads.push_back({props[i], i, it.value(), t->entityPosition.value(props[i], -1)});
            }
        }
    }
    // Join rows that name a deleted row go with it.
    for (const KPEntityDescription* e : d->model->entities()) {
        for (const KPRelationshipDescription* r : e->relationships()) {
            // Both ends of a relationship may name the same join table. Skipping the reversed end
            // gives one pair of cleanups: by Z_SOURCE for this side's table and by Z_DEST for the
            // destination's.
            if (r->entity() != e || r->storage() != KPRelationshipStorage::JoinTable || r->joinReversed())
                continue;
            d->tables.value(e->rootEntity())->joinCleanup.append(QStringLiteral("DELETE FROM %1 WHERE Z_SOURCE = ?").arg(r->joinTable()));
            d->tables.value(r->destinationEntity()->rootEntity())
                ->joinCleanup.append(QStringLiteral("DELETE FROM %1 WHERE Z_DEST = ?").arg(r->joinTable()));
        }
    }
}

// Creates the tables, indexes, key counters and metadata in one transaction, so that a crash or an
// error leaves no half-made schema. Needs the tables from prepareTables, whose column order
// becomes the order in the file.
bool KPPersistentStore::createSchema(KPError* error)
{
    QStringList sql{QStringLiteral("BEGIN IMMEDIATE"),
                    QStringLiteral("CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID TEXT, Z_PLIST BLOB)"),
                    QStringLiteral("CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME TEXT, Z_SUPER INTEGER, Z_MAX INTEGER)")};
    QSet<QString> joinTables;
    for (const KPEntityDescription* e : d->model->entities()) {
        if (!e->superentity()) {
            const Impl::Table& t = d->tableFor(e);
            QStringList cols{QStringLiteral("Z_PK INTEGER PRIMARY KEY"), QStringLiteral("Z_ENT INTEGER"),
                             QStringLiteral("Z_OPT INTEGER")};
            QStringList indexes{QStringLiteral("Z_ENT")};
            for (int i = 0; i < t.columns.size(); ++i) {
                const KPPropertyDescription* p = nullptr;
                // position maps properties to columns, so the property of a column is found by a
                // search. A column with none is a relationship's entity column, which gets no
                // index.
                for (auto it = t.position.cbegin(); it != t.position.cend(); ++it)
                    if (it.value() == i)
                        p = it.key();
                if (!p) {
                    cols.append(t.columns[i] + QStringLiteral(" INTEGER"));
                    continue;
                }
                if (p->isAttribute()) {
                    cols.append(t.columns[i] + QLatin1Char(' ') + kpStoreSQLType(static_cast<const KPAttributeDescription*>(p)));
                    if (p->isIndexed() || p->name() == QLatin1String("uid") || p->name() == QLatin1String("creationDate"))
                        indexes.append(t.columns[i]);
                } else {
                    cols.append(t.columns[i] + QStringLiteral(" INTEGER"));
                    // Relationship keys are indexed because relatedIDs finds the members of a
                    // to-many by the inverse's key column.
                    indexes.append(t.columns[i]);
                }
            }
            sql.append(QStringLiteral("CREATE TABLE %1 (%2)").arg(t.name, cols.join(QStringLiteral(", "))));
            // The table and column are both part of the name, since index names are unique in the
            // whole file: table T and column C give T_C_INDEX.
            for (const QString& c : indexes)
                sql.append(QStringLiteral("CREATE INDEX %1_%2_INDEX ON %1 (%2)").arg(t.name, c));
            // Case-insensitive prefix ranges over uid (built-in functions only): the folded
            // column, and the few rows with non-ASCII text that memory judges.
            if (const KPAttributeDescription* uid = e->attributeNamed(QStringLiteral("uid"));
                uid && uid->attributeType() == KPAttributeType::String) {
                const QString c = uid->columnName();
                sql.append(QStringLiteral("CREATE INDEX %1_%2_UPPER_INDEX ON %1 (upper(%2))").arg(t.name, c));
                sql.append(QStringLiteral("CREATE INDEX %1_%2_NONASCII_INDEX ON %1 (%2) WHERE %2 GLOB '*[^ -~]*'").arg(t.name, c));
            }
        }
        for (const KPRelationshipDescription* r : e->relationships()) {
            // A join table is made once, by the end that is not reversed; the set guards against
            // two relationships that name the same table.
            if (r->entity() != e || r->storage() != KPRelationshipStorage::JoinTable || r->joinReversed() ||
                joinTables.contains(r->joinTable()))
                continue;
            joinTables.insert(r->joinTable());
            // The UNIQUE pair is what insertJoinRow's OR IGNORE relies on. Its index also serves
            // lookups by Z_SOURCE, so just Z_DEST needs an index of its own below.
            sql.append(QStringLiteral("CREATE TABLE %1 (Z_SOURCE INTEGER, Z_SOURCE_ENT INTEGER, Z_DEST INTEGER, "
                                      "Z_DEST_ENT INTEGER, Z_POSITION INTEGER, UNIQUE (Z_SOURCE, Z_DEST))")
                           .arg(r->joinTable()));
            sql.append(QStringLiteral("CREATE INDEX %1_Z_DEST_INDEX ON %1 (Z_DEST)").arg(r->joinTable()));
        }
    }
    for (const QString& s : sql)
        if (!exec(s, error)) {
            exec(QStringLiteral("ROLLBACK"), nullptr);
            return false;
        }
    for (const KPEntityDescription* e : d->model->entities()) {
        // Z_MAX starts at 0, so the first row of a table gets key 1. Each entity has a row here,
        // but allocateRowIDs counts on the root's alone.
        sqlite3_stmt* s = statement(QStringLiteral("INSERT INTO Z_PRIMARYKEY VALUES (?, ?, ?, 0)"), error);
        if (!s) {
            exec(QStringLiteral("ROLLBACK"), nullptr);
            return false;
        }
        sqlite3_bind_int(s, 1, e->entityNumber());
        kpStoreBindSQL(s, 2, e->name());
        sqlite3_bind_int(s, 3, e->superentity() ? e->superentity()->entityNumber() : 0);
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) {
            kpSetError(error, sqliteError(QStringLiteral("Could not create the store")));
            exec(QStringLiteral("ROLLBACK"), nullptr);
            return false;
        }
    }
    // Set before setMetadata, which writes d->identifier over whatever UUID the given map holds.
    d->identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    d->metadata = {{KPStoreTypeKey, KPSQLiteStoreType},
                 {KPStoreUUIDKey, d->identifier},
                 {KPStoreModelVersionHashesKey, d->model->entityVersionHashesByName()},
                 {KPStoreModelVersionIdentifiersKey, d->model->versionIdentifiers()}};
    if (!setMetadata(d->metadata, error) || !exec(QStringLiteral("COMMIT"), error)) {
        exec(QStringLiteral("ROLLBACK"), nullptr);
        return false;
    }
    return true;
}

// Replaces the whole metadata map. Store identifier and type come from the store itself, so a
// caller cannot change them. It opens no transaction: within one the change is committed with the
// rest, otherwise at once. The copy in memory changes only after the row was written.
bool KPPersistentStore::setMetadata(const QVariantMap& metadata, KPError* error)
{
    kpStoreNoteWrite();
    QVariantMap m = metadata;
    m.insert(KPStoreUUIDKey, d->identifier);
    m.insert(KPStoreTypeKey, KPSQLiteStoreType);
    sqlite3_stmt* s = statement(QStringLiteral("INSERT OR REPLACE INTO Z_METADATA VALUES (1, ?, ?)"), error);
    if (!s)
        return false;
    kpStoreBindSQL(s, 1, d->identifier);
    kpStoreBindSQL(s, 2, kpPropertyListData(m, KPPropertyListFormat::Binary));
    if (sqlite3_step(s) != SQLITE_DONE) {
        kpSetError(error, sqliteError(QStringLiteral("Could not write the store metadata")));
        return false;
    }
    d->metadata = m;
    return true;
}

// Fills row.values with one slot per property of the entity, in the order of its property list.
// The argument first is the result column where the table's columns begin: 3 after the fixed Z_PK,
// Z_ENT and Z_OPT, or 4 when fetchRows adds its judge column. Properties without a column, and
// NULLs, keep an empty value.
void KPPersistentStore::readRowValues(sqlite3_stmt* s, int first, const KPEntityDescription* entity, KPStoreRow& row) const
{
    // Made empty in place, not copied from an empty value.
    row.values.clear();
    row.values.resize(entity->properties().size());
    const auto reads = d->reads.constFind(entity);
    if (reads == d->reads.constEnd())
        return;
    for (const Impl::ColumnRead& c : *reads) {
        const int col = first + c.column;
        // An absent value stays the empty value the row starts with.
        const int columnType = sqlite3_column_type(s, col);
        if (columnType == SQLITE_NULL)
            continue;
        if (c.property->isAttribute()) {
            row.values[c.index] = kpStoreValueFromColumn(static_cast<const KPAttributeDescription*>(c.property), s, col, columnType);
            continue;
        }
        // The key alone does not tell the related row's entity. Where an entity column exists its
        // number names the actual subentity; an unknown number leaves the declared destination.
        const KPEntityDescription* dest = static_cast<const KPRelationshipDescription*>(c.property)->destinationEntity();
        if (c.entityColumn >= 0)
            if (const KPEntityDescription* e = d->model->entityWithNumber(sqlite3_column_int(s, first + c.entityColumn)))
                dest = e;
        row.values[c.index] = QVariant::fromValue(KPManagedObjectID::permanent(d->identifier, dest, sqlite3_column_int64(s, col)));
    }
}

// Appends the rows of a query, with their values if asked for. The statement is cached by its
// text, so predicate values travel as bindings, while a limit is part of the text and makes a
// statement of its own. After a failure the rows fetched before it stay in the list.
bool KPPersistentStore::fetchRows(const KPStoreQuery& q, bool values, std::vector<KPStoreRow>& rows, KPError* error,
                                  const std::function<bool(const KPStoreRow&)>& skipValues, KPStoreConnection connection)
{
    const Impl::Table& t = d->tableFor(q.entity);
    // When SQL can only approximate the predicate, the query brings an expression whose result
    // marks the rows that need judging. It becomes column 3 and moves the values to column 4.
    const bool judging = !q.predicateExact && !q.judgeRows.isEmpty();
    QString select = QStringLiteral("t0.Z_PK, t0.Z_ENT, t0.Z_OPT");
    if (judging)
        select += QStringLiteral(", (%1)").arg(q.judgeRows);
    if (values)
        select += t.valueList;
    QString sql = QStringLiteral("SELECT %1 FROM %2 t0%3").arg(select, t.name, q.joins);
    if (!q.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + q.where;
    // The key is always the last order term, so rows with equal sort values come in the same order
    // on every run and a limit cuts at a definite place.
    sql += QStringLiteral(" ORDER BY ") + (q.orderBy.isEmpty() ? QString() : q.orderBy + QStringLiteral(", ")) +
           QStringLiteral("t0.Z_PK");
    if (q.limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(q.limit);
    sqlite3_stmt* s = readStatement(connection, sql, error);
    if (!s)
        return false;
    for (int i = 0; i < q.bindings.size(); ++i)
        kpStoreBindSQL(s, i + 1, q.bindings[i]);
    int rc;
    while ((rc = readStep(connection, s)) == SQLITE_ROW) {
        KPStoreRow row;
        row.rowID = sqlite3_column_int64(s, 0);
        row.entity = d->model->entityWithNumber(sqlite3_column_int(s, 1));
        row.version = sqlite3_column_int64(s, 2);
        // Drops rows whose entity number is unknown to the model or belongs to another tree. The
        // test is against the root, so limiting the rows to q.entity or its subentities is up to
        // the query's where text.
        if (!row.entity || !row.entity->isKindOfEntity(q.entity->rootEntity()))
            continue;
        if (judging)
            row.judge = sqlite3_column_int(s, 3) != 0;
        // skipValues sees key, entity, version and judge mark, but no values yet. Answering true
        // leaves the values out, which saves decoding a row the caller does not need them for.
        if (values && !(skipValues && skipValues(row)))
            readRowValues(s, judging ? 4 : 3, row.entity, row);
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        kpSetError(error, readError(connection, QStringLiteral("Could not fetch %1").arg(q.entity->name())));
        sqlite3_reset(s);
        return false;
    }
    // Ends the statement and with it the read's lock; on the read connection a statement left open
    // would hold up the writer's COMMIT.
    sqlite3_reset(s);
    return true;
}

// Counts the rows SQL finds, without regard to predicateExact, and answers -1 on failure. The
// limit sits in the inner query because COUNT itself gives one row: with a limit of 1 the answer
// is 0 or 1 and the search ends at the first match.
qint64 KPPersistentStore::countRows(const KPStoreQuery& q, KPError* error, KPStoreConnection connection)
{
    const Impl::Table& t = d->tableFor(q.entity);
    QString inner = QStringLiteral("SELECT 1 FROM %1 t0%2").arg(t.name, q.joins);
    if (!q.where.isEmpty())
        inner += QStringLiteral(" WHERE ") + q.where;
    if (q.limit > 0)
        inner += QStringLiteral(" LIMIT %1").arg(q.limit);
    sqlite3_stmt* s = readStatement(connection, QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(inner), error);
    if (!s)
        return -1;
    for (int i = 0; i < q.bindings.size(); ++i)
        kpStoreBindSQL(s, i + 1, q.bindings[i]);
    qint64 count = -1;
    if (readStep(connection, s) == SQLITE_ROW)
        count = sqlite3_column_int64(s, 0);
    else
        kpSetError(error, readError(connection, QStringLiteral("Could not count %1").arg(q.entity->name())));
    sqlite3_reset(s);
    return count;
}

// A missing row is not an error: the method answers true and leaves found false. False means that
// SQLite failed. The row's entity comes from the file and may be any member of the tree, not just
// the one the ID names.
bool KPPersistentStore::readRow(const KPManagedObjectID& id, KPStoreRow& row, bool& found, KPError* error,
                                KPStoreConnection connection)
{
    found = false;
    const Impl::Table& t = d->tableFor(id.entity());
    sqlite3_stmt* s =
        readStatement(connection, QStringLiteral("SELECT %1 FROM %2 t0 WHERE t0.Z_PK = ?").arg(t.selectList, t.name), error);
    if (!s)
        return false;
    sqlite3_bind_int64(s, 1, id.rowID());
    const int rc = readStep(connection, s);
    if (rc == SQLITE_ROW) {
        row.rowID = id.rowID();
        row.entity = d->model->entityWithNumber(sqlite3_column_int(s, 1));
        row.version = sqlite3_column_int64(s, 2);
        if (row.entity && row.entity->isKindOfEntity(id.entity()->rootEntity())) {
            readRowValues(s, 3, row.entity, row);
            found = true;
        }
    } else if (rc != SQLITE_DONE) {
        kpSetError(error, readError(connection, QStringLiteral("Could not read %1").arg(id.description())));
        sqlite3_reset(s);
        return false;
    }
    sqlite3_reset(s);
    return true;
}

namespace {
// Where a to-many's members are read from: the table, the column holding the source's key, the
// member's row and entity columns, and the members' order. False for a relationship kept
// otherwise.
struct KPStoreRelatedColumns
{
    QString table, key, member, memberEntity, order;
};

// Two kinds of storage have members to list. With InverseKey they are the rows of the inverse's
// table whose key column names the source. With JoinTable they are in the column opposite the
// source, and a reversed relationship swaps the two.
bool kpStoreRelatedColumns(const KPRelationshipDescription* r, KPStoreRelatedColumns& out)
{
    if (r->storage() == KPRelationshipStorage::InverseKey) {
        out = {r->inverseRelationship()->entity()->tableName(), r->inverseRelationship()->columnName(), QStringLiteral("Z_PK"),
               QStringLiteral("Z_ENT"), QStringLiteral("Z_PK")};
        return true;
    }
    if (r->storage() == KPRelationshipStorage::JoinTable) {
        const QString member = r->joinReversed() ? QStringLiteral("Z_SOURCE") : QStringLiteral("Z_DEST");
        // The position belongs to the side that is not reversed. The reversed side has none and
        // falls back on rowid, normally the order of insertion.
        out = {r->joinTable(), r->joinReversed() ? QStringLiteral("Z_DEST") : QStringLiteral("Z_SOURCE"), member,
               member + QStringLiteral("_ENT"), r->joinReversed() ? QStringLiteral("rowid") : QStringLiteral("Z_POSITION, rowid")};
        return true;
    }
    return false;
}
} // namespace

// Appends the IDs of a to-many's members in their stored order. A relationship with another kind
// of storage adds nothing and still succeeds, and so do rows whose entity does not fit the
// destination.
bool KPPersistentStore::relatedIDs(const KPManagedObjectID& source, const KPRelationshipDescription* r,
                                   std::vector<KPManagedObjectID>& out, KPError* error, KPStoreConnection connection)
{
    KPStoreRelatedColumns c;
    if (!kpStoreRelatedColumns(r, c))
        return true;
    const QString sql =
        QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ? ORDER BY %5").arg(c.member, c.memberEntity, c.table, c.key, c.order);
    sqlite3_stmt* s = readStatement(connection, sql, error);
    if (!s)
        return false;
    sqlite3_bind_int64(s, 1, source.rowID());
    int rc;
    while ((rc = readStep(connection, s)) == SQLITE_ROW) {
        const KPEntityDescription* e = d->model->entityWithNumber(sqlite3_column_int(s, 1));
        if (e && e->isKindOfEntity(r->destinationEntity()->rootEntity()))
            out.push_back(KPManagedObjectID::permanent(d->identifier, e, sqlite3_column_int64(s, 0)));
    }
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) {
        kpSetError(error, readError(connection, QStringLiteral("Could not read %1").arg(r->name())));
        return false;
    }
    return true;
}

bool KPPersistentStore::relatedIDsOfRows(const KPRelationshipDescription* r, const std::vector<qint64>& sourceRows,
                                         std::vector<std::pair<qint64, KPManagedObjectID>>& out, KPError* error,
                                         KPStoreConnection connection)
{
    // relatedIDs' statements with the source's key among the columns: one order of all rows by
    // relatedIDs' keys keeps each source's members in relatedIDs' order.
    KPStoreRelatedColumns c;
    if (!kpStoreRelatedColumns(r, c))
        return true;
    // Bounds the parameters of one statement. 1200 sources run as 500, 500 and 200, which makes
    // two statement texts, as the full slices share one.
    constexpr size_t kKPRelatedRowsSlice = 500;
    for (size_t first = 0; first < sourceRows.size(); first += kKPRelatedRowsSlice) {
        const size_t count = std::min(sourceRows.size() - first, kKPRelatedRowsSlice);
        const QStringList marks(qsizetype(count), QStringLiteral("?"));
        sqlite3_stmt* s = readStatement(connection,
                                        QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE %1 IN (%5) ORDER BY %6")
                                            .arg(c.key, c.member, c.memberEntity, c.table, marks.join(QLatin1Char(',')), c.order),
                                        error);
        if (!s)
            return false;
        for (size_t i = 0; i < count; ++i)
            sqlite3_bind_int64(s, int(i) + 1, sourceRows[first + i]);
        int rc;
        while ((rc = readStep(connection, s)) == SQLITE_ROW) {
            const KPEntityDescription* e = d->model->entityWithNumber(sqlite3_column_int(s, 2));
            // The rows of a slice are ordered by member, not grouped by source, so the source's
            // key goes along and the caller has to group by it.
            if (e && e->isKindOfEntity(r->destinationEntity()->rootEntity()))
                out.emplace_back(sqlite3_column_int64(s, 0), KPManagedObjectID::permanent(d->identifier, e, sqlite3_column_int64(s, 1)));
        }
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) {
            kpSetError(error, readError(connection, QStringLiteral("Could not read %1").arg(r->name())));
            return false;
        }
    }
    return true;
}

// Starts a save. rowsToWrite is an estimate that only sizes the page cache; 0 or less keeps the
// default. A successful begin must be followed by commit or rollback, which lower the writing flag
// and restore the cache.
bool KPPersistentStore::begin(KPError* error, qint64 rowsToWrite)
{
    if (d->readOnly) {
        kpSetError(error, kpStoreError(KPFileWriteNoPermissionError, QStringLiteral("The store file %1 is read-only").arg(d->path),
                                       {{KPFilePathErrorKey, d->path}}));
        return false;
    }
    // IMMEDIATE takes the write lock at once, so a store held by another writer fails here, before
    // any row was written, and not in the middle of the save.
    if (!exec(QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    // Reads of other threads now run on the read connection.
    d->states.writing = true;
    // A large save keeps the pages it touches in memory: with SQLite's default cache (2 MB) every
    // row of a large save spills dirty index pages to the file and reads them back.
    const qint64 kib = saveCacheKiB(rowsToWrite);
    if (kib > 0 && exec(QStringLiteral("PRAGMA cache_size=-%1").arg(kib), nullptr))
        d->raisedCache = true;
    return true;
}

// Answers 0 where the default cache is enough. 4000 rows need 2000 KiB, not more than the default,
// and give 0; 10000 rows give 5000; two million would need 1000000 and are held to 524288.
qint64 KPPersistentStore::saveCacheKiB(qint64 rowsToWrite)
{
    const qint64 kib = std::min<qint64>(kStoreLargeSaveCacheKiB, std::max<qint64>(rowsToWrite, 0) * kStoreCacheBytesPerRow / 1024);
    return kib > kStoreDefaultCacheKiB ? kib : 0;
}

void KPPersistentStore::restoreCacheSize()
{
    if (d->raisedCache && d->db)
        exec(QStringLiteral("PRAGMA cache_size=-%1").arg(kStoreDefaultCacheKiB), nullptr);
    d->raisedCache = false;
}

// On failure, for example when another connection keeps a lock beyond the timeout, the writing
// flag and the raised cache stay, so the caller can try again or must call rollback.
bool KPPersistentStore::commit(KPError* error)
{
    const bool done = exec(QStringLiteral("COMMIT"), error);
    if (done) {
        d->states.writing = false;
        restoreCacheSize();
    }
    return done;
}

void KPPersistentStore::rollback()
{
    // SQLite ends a transaction by itself after some errors, such as a full disk. Autocommit is
    // then on again, and a ROLLBACK would fail for want of a transaction.
    if (d->db && !sqlite3_get_autocommit(d->db))
        exec(QStringLiteral("ROLLBACK"), nullptr);
    d->states.writing = false;
    restoreCacheSize();
}

// Reserves count consecutive keys and answers the first. The counter is the root entity's, as the
// whole tree shares one table and so one range of keys. With Z_MAX at 10 and a count of 3 the
// update returns 13 and first is 13 - 3 + 1 = 11, for the keys 11 to 13.
bool KPPersistentStore::allocateRowIDs(const KPEntityDescription* entity, qint64 count, qint64& first, KPError* error)
{
    kpStoreNoteWrite();
    const int root = entity->rootEntity()->entityNumber();
    sqlite3_stmt* s = statement(QStringLiteral("UPDATE Z_PRIMARYKEY SET Z_MAX = Z_MAX + ? WHERE Z_ENT = ? RETURNING Z_MAX"), error);
    if (!s)
        return false;
    sqlite3_bind_int64(s, 1, count);
    sqlite3_bind_int(s, 2, root);
    if (sqlite3_step(s) != SQLITE_ROW) {
        kpSetError(error, sqliteError(QStringLiteral("Could not allocate row ids")));
        sqlite3_reset(s);
        return false;
    }
    first = sqlite3_column_int64(s, 0) - count + 1;
    // The first step gave the returned row; this one runs the statement to its end.
    sqlite3_step(s);
    sqlite3_reset(s);
    return true;
}

// Answers the stored version, or -1 with success when there is no such row; false means that
// SQLite failed. updateRow can be given this version to test against.
bool KPPersistentStore::rowVersion(const KPManagedObjectID& id, qint64& version, KPError* error)
{
    // Looked up by entity: a save reads the version of every row it updates, deletes or names.
    sqlite3_stmt*& s = d->versionReads[id.entity()];
    if (!s)
        s = statement(QStringLiteral("SELECT Z_OPT FROM %1 WHERE Z_PK = ?").arg(id.entity()->tableName()), error);
    if (!s) {
        // The lookup by [] has already made an entry. It is taken out again, so the map holds no
        // null statement, and s must not be used after this.
        d->versionReads.remove(id.entity());
        return false;
    }
    sqlite3_bind_int64(s, 1, id.rowID());
    const int rc = sqlite3_step(s);
    version = rc == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_reset(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        kpSetError(error, sqliteError(QStringLiteral("Could not read the version of %1").arg(id.description())));
        return false;
    }
    return true;
}

// Binds one property and moves index past what it bound: one parameter, or two for a to-one with
// an entity column. withEntity must match the columns in the statement's text, or the later values
// land in the wrong columns.
static void bindPropertyValue(sqlite3_stmt* s, int& index, const KPPropertyDescription* p, const QVariant& value, bool withEntity)
{
    if (p->isAttribute()) {
        kpStoreBindSQL(s, index++, kpStoreValueToSQL(static_cast<const KPAttributeDescription*>(p), value));
        return;
    }
    const KPManagedObjectID* held = kpStoreHeldID(value);
    // A temporary ID has no row key in the file yet, so it is stored as NULL, the same as no
    // related object.
    const bool stored = held && *held && !held->isTemporaryID();
    if (stored)
        sqlite3_bind_int64(s, index, held->rowID());
    else
        sqlite3_bind_null(s, index);
    ++index;
    if (withEntity) {
        if (stored)
            sqlite3_bind_int(s, index, held->entity()->entityNumber());
        else
            sqlite3_bind_null(s, index);
        ++index;
    }
}

// Builds and caches the INSERT for an entity. The parameters are key, entity number and version,
// then the entity's properties in list order, a to-one's entity column right after its key.
// Columns of other entities in the table are not named and stay NULL.
sqlite3_stmt* KPPersistentStore::insertStatement(const KPEntityDescription* entity, KPError* error)
{
    Impl::Table& t = *d->tables.value(entity);
    auto it = t.insertSQL.find(entity);
    if (it == t.insertSQL.end()) {
        QStringList cols{QStringLiteral("Z_PK"), QStringLiteral("Z_ENT"), QStringLiteral("Z_OPT")};
        for (const KPPropertyDescription* p : entity->properties()) {
            if (p->columnName().isEmpty())
                continue;
            cols.append(p->columnName());
            if (!p->isAttribute() && !static_cast<const KPRelationshipDescription*>(p)->entityColumnName().isEmpty())
                cols.append(static_cast<const KPRelationshipDescription*>(p)->entityColumnName());
        }
        QStringList marks(cols.size(), QStringLiteral("?"));
        it = t.insertSQL.insert(entity, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                            .arg(t.name, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    }
    return statement(it.value(), error);
}

// The values must follow insertStatement's columns after the first three, entity columns included,
// and count must match them: value i goes to parameter i + 4. The key comes from allocateRowIDs.
bool KPPersistentStore::insertRow(const KPEntityDescription* entity, qint64 rowID, const KPStoreBoundValue* values,
                                          size_t count, KPError* error)
{
    kpStoreNoteWrite();
    // Looked up by pointer: every statement leaves this function reset and unbound.
    sqlite3_stmt*& s = d->rowInserts[entity];
    if (!s)
        s = insertStatement(entity, error);
    if (!s) {
        d->rowInserts.remove(entity);
        return false;
    }
    sqlite3_bind_int64(s, 1, rowID);
    sqlite3_bind_int(s, 2, entity->entityNumber());
    // A new row starts at version 1.
    sqlite3_bind_int64(s, 3, 1);
    for (size_t i = 0; i < count; ++i)
        kpStoreBindPrepared(s, int(i) + 4, values[i]);
    const bool done = sqlite3_step(s) == SQLITE_DONE;
    if (!done)
        kpSetError(error, sqliteError(QStringLiteral("Could not insert into %1").arg(entity->name())));
    sqlite3_reset(s);
    // The texts were bound without a copy: no binding outlives the caller's values.
    sqlite3_clear_bindings(s);
    return done;
}

// The SET part of an update of the properties: the version first, then each property's column
// (and a to-one's entity column).
static QString kpStoreUpdateSets(const KPEntityDescription* entity, const std::vector<int>& properties)
{
    // An empty property list leaves just the version. For an attribute a and a to-one b with an
    // entity column e the result is "Z_OPT = ?, a = ?, b = ?, e = ?". The indexes must name
    // properties that have a column.
    QStringList sets{QStringLiteral("Z_OPT = ?")};
    for (int i : properties) {
        const KPPropertyDescription* p = entity->properties()[size_t(i)];
        sets.append(p->columnName() + QStringLiteral(" = ?"));
        if (!p->isAttribute() && !static_cast<const KPRelationshipDescription*>(p)->entityColumnName().isEmpty())
            sets.append(static_cast<const KPRelationshipDescription*>(p)->entityColumnName() + QStringLiteral(" = ?"));
    }
    return sets.join(QStringLiteral(", "));
}

// Binds the new version and the values of kpStoreUpdateSets' columns from the first parameter on;
// answers the next parameter's index.
static int kpStoreBindUpdateValues(sqlite3_stmt* s, const KPEntityDescription* entity, const std::vector<int>& properties,
                                   const std::vector<QVariant>& values, qint64 newVersion)
{
    // values[k] belongs to properties[k]. The walk is the same as in kpStoreUpdateSets, and the
    // two must change together; the caller binds its WHERE parameters from the returned index.
    int index = 1;
    sqlite3_bind_int64(s, index++, newVersion);
    for (size_t k = 0; k < properties.size(); ++k) {
        const KPPropertyDescription* p = entity->properties()[size_t(properties[k])];
        bindPropertyValue(s, index, p, values[k],
                          !p->isAttribute() && !static_cast<const KPRelationshipDescription*>(p)->entityColumnName().isEmpty());
    }
    return index;
}

// Writes the given properties and the new version of one row. With a version of 0 or more the row
// is changed only if it still has that version, and matched tells whether it had. Without one,
// matched is true even if no such row exists.
bool KPPersistentStore::updateRow(const KPEntityDescription* entity, qint64 rowID, const std::vector<int>& properties,
                                  const std::vector<QVariant>& values, qint64 newVersion, KPError* error, qint64 version,
                                  bool* matched)
{
    kpStoreNoteWrite();
    // One statement per entity, set of written properties and version test, looked up without
    // building its text (a version-tested one by the properties and a final -1); every
    // statement leaves this function reset.
    const bool tested = version >= 0;
    std::vector<int>& key = d->updateKey;
    // The properties 2 and 5 give the key {2, 5}, or {2, 5, -1} with the version test. No property
    // has the index -1, so the two cannot clash. The order counts: {5, 2} is another statement.
    key.assign(properties.begin(), properties.end());
    if (tested)
        key.push_back(-1);
    std::map<std::vector<int>, sqlite3_stmt*>& updates = d->rowUpdates[entity];
    auto cached = updates.find(key);
    sqlite3_stmt* s = cached == updates.end() ? nullptr : cached->second;
    if (!s) {
        const Impl::Table& t = d->tableFor(entity);
        s = statement(
            QStringLiteral("UPDATE %1 SET %2 WHERE Z_PK = ?%3")
                .arg(t.name, kpStoreUpdateSets(entity, properties), tested ? QStringLiteral(" AND Z_OPT = ?") : QString()),
            error);
        if (!s)
            return false;
        updates.emplace(key, s);
    }
    int index = kpStoreBindUpdateValues(s, entity, properties, values, newVersion);
    sqlite3_bind_int64(s, index++, rowID);
    if (tested)
        sqlite3_bind_int64(s, index, version);
    if (sqlite3_step(s) != SQLITE_DONE) {
        kpSetError(error, sqliteError(QStringLiteral("Could not update %1").arg(entity->name())));
        sqlite3_reset(s);
        return false;
    }
    // sqlite3_changes speaks of the last completed change on the connection, so it is read before
    // anything else runs there. No row changed means that the row is gone or has another version.
    if (matched)
        *matched = !tested || sqlite3_changes(d->db) > 0;
    sqlite3_reset(s);
    return true;
}

// "?,?,…": count parameters of an IN list.
static QString kpStoreMarks(size_t count)
{
    // Starts with one mark, so a count of 0 still gives "?"; callers pass at least 1.
    QString marks = QStringLiteral("?");
    for (size_t i = 1; i < count; ++i)
        marks += QStringLiteral(",?");
    return marks;
}

// Writes the same values and version to many rows. 237 rows take two statements of 100, three of
// 10 and seven calls of updateRow. On a version mismatch it stops and answers true with matched
// false; rows written before that stay changed within the transaction, so the caller must roll
// back to undo them.
bool KPPersistentStore::updateRows(const KPEntityDescription* entity, const std::vector<qint64>& rows,
                                   const std::vector<int>& properties, const std::vector<QVariant>& values,
                                   qint64 newVersion, KPError* error, qint64 version, bool* matched)
{
    kpStoreNoteWrite();
    // Slices of 100 rows, then of 10, then single rows: three statements per column set at most
    // (one statement per row made most of the cost of saving many rows).
    const bool tested = version >= 0;
    if (matched)
        *matched = true;
    size_t first = 0;
    for (const size_t slice : {size_t(100), size_t(10)}) {
        QString sql;
        for (; rows.size() - first >= slice; first += slice) {
            if (sql.isEmpty()) {
                sql = QStringLiteral("UPDATE %1 SET %2 WHERE Z_PK IN (%3)%4")
                          .arg(d->tableFor(entity).name, kpStoreUpdateSets(entity, properties), kpStoreMarks(slice),
                               tested ? QStringLiteral(" AND Z_OPT = ?") : QString());
            }
            sqlite3_stmt* s = statement(sql, error);
            if (!s)
                return false;
            int index = kpStoreBindUpdateValues(s, entity, properties, values, newVersion);
            for (size_t i = 0; i < slice; ++i)
                sqlite3_bind_int64(s, index++, rows[first + i]);
            if (tested)
                sqlite3_bind_int64(s, index, version);
            if (sqlite3_step(s) != SQLITE_DONE) {
                kpSetError(error, sqliteError(QStringLiteral("Could not update rows of %1").arg(entity->name())));
                sqlite3_reset(s);
                return false;
            }
            // Fewer changed rows than keys means that at least one was missing or had another
            // version. A key listed twice counts once in an IN list, so with the version test the
            // rows must be distinct.
            const bool all = !tested || size_t(sqlite3_changes(d->db)) == slice;
            sqlite3_reset(s);
            if (!all) {
                if (matched)
                    *matched = false;
                return true;
            }
        }
    }
    for (; first < rows.size(); ++first) {
        bool one = true;
        if (!updateRow(entity, rows[first], properties, values, newVersion, error, version, &one))
            return false;
        if (!one) {
            if (matched)
                *matched = false;
            return true;
        }
    }
    return true;
}

// Adds 1 to the version of each row and appends its key and new version as the file has them.
// SQLite returns the rows of a statement in no promised order and a missing row not at all, so
// callers must match by key and not by position.
bool KPPersistentStore::bumpRowVersions(const KPEntityDescription* entity, const std::vector<qint64>& rows,
                                        std::vector<std::pair<qint64, qint64>>& versions, KPError* error)
{
    kpStoreNoteWrite();
    // Slices of 100 rows, then of 10, then single rows, as updateRows.
    size_t first = 0;
    for (const size_t slice : {size_t(100), size_t(10), size_t(1)}) {
        QString sql;
        for (; rows.size() - first >= slice; first += slice) {
            if (sql.isEmpty()) {
                sql = QStringLiteral("UPDATE %1 SET Z_OPT = Z_OPT + 1 WHERE Z_PK IN (%2) RETURNING Z_PK, Z_OPT")
                          .arg(d->tableFor(entity).name, kpStoreMarks(slice));
            }
            sqlite3_stmt* s = statement(sql, error);
            if (!s)
                return false;
            for (size_t i = 0; i < slice; ++i)
                sqlite3_bind_int64(s, int(i) + 1, rows[first + i]);
            int step;
            // The loop must run to SQLITE_DONE to collect each returned row; anything else that
            // ends it is an error.
            while ((step = sqlite3_step(s)) == SQLITE_ROW)
                versions.emplace_back(sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1));
            if (step != SQLITE_DONE) {
                kpSetError(error, sqliteError(QStringLiteral("Could not update rows of %1").arg(entity->name())));
                sqlite3_reset(s);
                return false;
            }
            sqlite3_reset(s);
        }
    }
    return true;
}

// Deletes the row, then the join rows that name it on either side. To-one columns of other rows
// that hold its key are not touched here. A failure part way leaves the earlier deletes in the
// transaction for the caller to roll back.
bool KPPersistentStore::deleteRow(const KPManagedObjectID& id, KPError* error)
{
    kpStoreNoteWrite();
    std::vector<sqlite3_stmt*>& deletes = d->rowDeletes[id.entity()];
    if (deletes.empty()) {
        const Impl::Table& t = d->tableFor(id.entity());
        QStringList sql{QStringLiteral("DELETE FROM %1 WHERE Z_PK = ?").arg(t.name)};
        sql += t.joinCleanup;
        for (const QString& text : sql) {
            sqlite3_stmt* s = statement(text, error);
            if (!s) {
                // A list that is not empty counts as complete on the next call, so one that was
                // built in part must not stay; the row would go and some of its join rows would
                // not.
                deletes.clear();
                return false;
            }
            deletes.push_back(s);
        }
    }
    for (sqlite3_stmt* s : deletes) {
        sqlite3_bind_int64(s, 1, id.rowID());
        if (sqlite3_step(s) != SQLITE_DONE) {
            kpSetError(error, sqliteError(QStringLiteral("Could not delete %1").arg(id.description())));
            sqlite3_reset(s);
            return false;
        }
        sqlite3_reset(s);
    }
    return true;
}

// The same as deleteRow for many rows, up to 500 keys at a time. An empty list does nothing. The
// keys must belong to the entity's table, since keys are unique per table only.
bool KPPersistentStore::deleteRows(const KPEntityDescription* entity, const std::vector<qint64>& rows, KPError* error)
{
    kpStoreNoteWrite();
    constexpr size_t kDeleteSlice = 500;
    const Impl::Table& t = d->tableFor(entity);
    // The row statement and the join cleanups, each with a list of keys in place of one key.
    QStringList texts{QStringLiteral("DELETE FROM %1 WHERE Z_PK = ?").arg(t.name)};
    texts += t.joinCleanup;
    for (size_t first = 0; first < rows.size(); first += kDeleteSlice) {
        const size_t count = std::min(kDeleteSlice, rows.size() - first);
        const QString marks = kpStoreMarks(count);
        for (const QString& text : texts) {
            QString sql = text;
            // Relies on each text having exactly one " = ?", its key test: "WHERE Z_SOURCE = ?"
            // becomes "WHERE Z_SOURCE IN (?,?)" for two rows. A cleanup with a second parameter
            // would break this.
            sql.replace(QStringLiteral(" = ?"), QStringLiteral(" IN (%1)").arg(marks));
            sqlite3_stmt* s = statement(sql, error);
            if (!s)
                return false;
            for (size_t i = 0; i < count; ++i)
                sqlite3_bind_int64(s, int(i + 1), rows[first + i]);
            if (sqlite3_step(s) != SQLITE_DONE) {
                kpSetError(error, sqliteError(QStringLiteral("Could not delete rows of %1").arg(entity->name())));
                sqlite3_reset(s);
                return false;
            }
            sqlite3_reset(s);
        }
    }
    return true;
}

bool KPPersistentStore::insertJoin(const KPRelationshipDescription* r, const KPManagedObjectID& source,
                                   const KPManagedObjectID& destination, qint64 position, KPError* error)
{
    kpStoreNoteWrite();
    return insertJoinRow(r, source.rowID(), source.entity()->entityNumber(), destination.rowID(),
                         destination.entity()->entityNumber(), position, error);
}

// Writes one pair of a join table, given as the relationship sees it. A pair that is already there
// is left as it is, with its old position, and counts as success.
bool KPPersistentStore::insertJoinRow(const KPRelationshipDescription* r, qint64 sourceRow, int sourceEntity, qint64 destinationRow,
                                      int destinationEntity, qint64 position, KPError* error)
{
    kpStoreNoteWrite();
    // One statement per relationship, looked up by pointer (a save may write a million join rows).
    sqlite3_stmt*& s = d->joinInserts[r];
    if (!s)
        s = statement(QStringLiteral("INSERT OR IGNORE INTO %1 (Z_SOURCE, Z_SOURCE_ENT, Z_DEST, Z_DEST_ENT, Z_POSITION) "
                                     "VALUES (?, ?, ?, ?, ?)")
                          .arg(r->joinTable()),
                      error);
    if (!s) {
        d->joinInserts.remove(r);
        return false;
    }
    const bool reversed = r->joinReversed();
    // The table keeps the direction of the end that is not reversed. Seen from the reversed end,
    // source row 7 and destination row 3 are stored as Z_SOURCE 3 and Z_DEST 7, so both ends find
    // the same pair.
    sqlite3_bind_int64(s, 1, reversed ? destinationRow : sourceRow);
    sqlite3_bind_int(s, 2, reversed ? destinationEntity : sourceEntity);
    sqlite3_bind_int64(s, 3, reversed ? sourceRow : destinationRow);
    sqlite3_bind_int(s, 4, reversed ? sourceEntity : destinationEntity);
    sqlite3_bind_int64(s, 5, position);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) {
        kpSetError(error, sqliteError(QStringLiteral("Could not relate %1").arg(r->name())));
        return false;
    }
    return true;
}

// Removes one pair, swapping the keys for a reversed relationship as insertJoinRow does. A pair
// that does not exist is no error.
bool KPPersistentStore::deleteJoin(const KPRelationshipDescription* r, const KPManagedObjectID& source,
                                   const KPManagedObjectID& destination, KPError* error)
{
    kpStoreNoteWrite();
    sqlite3_stmt* s = statement(QStringLiteral("DELETE FROM %1 WHERE Z_SOURCE = ? AND Z_DEST = ?").arg(r->joinTable()), error);
    if (!s)
        return false;
    sqlite3_bind_int64(s, 1, (r->joinReversed() ? destination : source).rowID());
    sqlite3_bind_int64(s, 2, (r->joinReversed() ? source : destination).rowID());
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) {
        kpSetError(error, sqliteError(QStringLiteral("Could not unrelate %1").arg(r->name())));
        return false;
    }
    return true;
}

// Removes the pairs of one source in this relationship, looking for its key in the column that its
// end of the relationship uses.
bool KPPersistentStore::deleteAllJoins(const KPRelationshipDescription* r, const KPManagedObjectID& source, KPError* error)
{
    kpStoreNoteWrite();
    sqlite3_stmt* s = statement(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                                    .arg(r->joinTable(), r->joinReversed() ? QStringLiteral("Z_DEST") : QStringLiteral("Z_SOURCE")),
                                error);
    if (!s)
        return false;
    sqlite3_bind_int64(s, 1, source.rowID());
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) {
        kpSetError(error, sqliteError(QStringLiteral("Could not unrelate %1").arg(r->name())));
        return false;
    }
    return true;
}

// First half of a copy: writes the store's contents to a new file beside the target, whose name
// comes back in temporary. finishCopy must follow to sync and rename it. Being in the same folder
// keeps the rename within one file system. On failure the partial file is removed.
bool KPPersistentStore::copyToTemporary(const QString& path, QString* temporary, KPError* error)
{
    *temporary = path + QStringLiteral(".partial-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    bool targetReadOnly = false;
    sqlite3* target = openDatabase(*temporary, targetReadOnly, true, storeBusyTimeoutMs(d->options), error);
    if (!target)
        return false;
    // The copy is synced once, whole, by finishCopy after the lock is released: SQLite's own
    // syncs at the copy's commit would hold the store's lock while the disk writes it.
    int rc = sqlite3_exec(target, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr) == SQLITE_OK ? SQLITE_OK : SQLITE_ERROR;
    sqlite3_backup* backup = rc == SQLITE_OK ? sqlite3_backup_init(target, "main", d->db, "main") : nullptr;
    // -1 copies all pages in a single step, so the copy shows one state of the store.
    rc = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
    if (backup)
        sqlite3_backup_finish(backup);
    if (rc == SQLITE_DONE)
        rc = sqlite3_exec(target, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) == SQLITE_OK ? SQLITE_DONE : SQLITE_ERROR;
    // Read before the close, after which the handle and its message are gone.
    const QString message = QString::fromUtf8(sqlite3_errmsg(target));
    sqlite3_close_v2(target);
    if (rc != SQLITE_DONE) {
        QFile::remove(*temporary);
        kpSetError(error, kpStoreError(KPFileWriteUnknownError, QStringLiteral("Could not copy the store to %1: %2").arg(path, message),
                                       {{KPFilePathErrorKey, path}}));
        return false;
    }
    return true;
}

// Second half of a copy: syncs the temporary file and renames it over the target, which replaces
// an existing file in one step. The sync comes first, or a crash could leave the final name on
// contents that never reached the disk. On failure the temporary file is removed and the target
// stays as it was.
bool KPPersistentStore::finishCopy(const QString& temporary, const QString& path, KPError* error)
{
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const int fd = ::open(temporaryName.constData(), O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && ::fsync(fd) == 0;
    // Taken before the close below, which may overwrite errno.
    QString reason = ok ? QString() : QString::fromLocal8Bit(strerror(errno));
    if (fd >= 0)
        ::close(fd);
    if (ok && ::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) {
        ok = false;
        reason = QString::fromLocal8Bit(strerror(errno));
    }
    if (!ok) {
        QFile::remove(temporary);
        kpSetError(error, kpStoreError(KPFileWriteUnknownError, QStringLiteral("Could not copy the store to %1: %2").arg(path, reason),
                                       {{KPFilePathErrorKey, path}}));
        return false;
    }
    // The new name as well.
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A rename lasts through a crash only once the folder itself is synced. The copy is already in
    // place by now, so a failure here is not reported.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}
