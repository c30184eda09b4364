#pragma once

#include <optional>

#include "platform/store/KPManagedObjectModel.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class KPManagedObjectID;
class KPStorePredicate;
struct KPStoreBoundValue;
struct KPStoreSortDescriptor;
struct sqlite3;
struct sqlite3_stmt;

// One stored row as the store reads it: a value per property index of the row's entity
// (attributes: their values; to-ones: the destination's identifier; to-manys: invalid).
struct KPStoreRow
{
    const KPEntityDescription* entity = nullptr;
    qint64 rowID = 0;
    qint64 version = 0;
    std::vector<QVariant> values;
    // False when the query's row test (KPStoreQuery::judgeRows) says SQL decided the row alone.
    bool judge = true;
};

// The SQL form of a fetch, built once per request.
struct KPStoreQuery
{
    const KPEntityDescription* entity = nullptr;
    bool subentities = true;
    QString where;          // with "?" placeholders
    QVariantList bindings;  // in SQL form
    QString joins;
    QString orderBy;        // empty: row order
    bool predicateExact = true; // false: the whole predicate is judged again in memory
    // With an inexact predicate: an SQL test of a row, true where memory must judge it (empty:
    // every row). Set where SQL is exact but for rows it can name (non-ASCII text).
    QString judgeRows;
    bool sortExact = true;
    qint64 limit = 0;
};

// The connection a read runs on. Write: the store's one writing connection, under the
// coordinator lock (it sees a transaction's own uncommitted rows). Read: the store's read
// connection, used only by KPPersistentStoreCoordinator::performRead while another thread's
// transaction is open on the write connection; it sees the file as last committed.
enum class KPStoreConnection { Write, Read };

// The SQLite file of one store. Used under its coordinator's lock, but for reads on the read
// connection (see performRead there): those run under the store's read lock, one at a time,
// each statement stepped to its end and reset before the read returns.
//
// Busy: SQLite's locks between the store's own two connections are waited out without a limit
// (a reader's statement is short; a writer's COMMIT, or a spill of its page cache, needs the
// EXCLUSIVE lock and waits for the reader's SHARED one; a reader waits while the writer holds
// PENDING or EXCLUSIVE); a lock held by any other connection is waited for the busy timeout,
// then fails as KPPersistentStoreTimeoutError.
class KPPersistentStore
{
public:
    ~KPPersistentStore();

    // Opens (or creates) the file, holding the library for this program (another program's
    // hold fails with KPPersistentStoreLockedError); SQLite rolls back a crashed save before the
    // file is judged. A file that cannot be written opens read-only. A file whose metadata does
    // not match the model fails.
    static std::unique_ptr<KPPersistentStore> open(const KPManagedObjectModelRef& model, const QString& path,
                                                   const QVariantMap& options, KPError* error);
    // Reads only the metadata row; damaged files give an error.
    static QVariantMap readMetadata(const QString& path, KPError* error);

    const QString& identifier() const;
    const QString& path() const;
    const QString& type() const { return KPSQLiteStoreType; }
    QVariantMap metadata() const;
    bool setMetadata(const QVariantMap& metadata, KPError* error);
    bool isReadOnly() const;
    const KPManagedObjectModelRef& model() const;
    sqlite3* database() const;
    // A count of this program's writes to its stores (each statement that may write, each
    // transaction's start and end, each opening and closing), none while this store is inside a
    // write. Equal stamps mean that no store of the program was written in between, and no other
    // program writes a library this program holds. Writes through database() are not counted.
    std::optional<quint64> writeStamp() const;

    // Fetching.
    KPStoreQuery makeQuery(const KPEntityDescription* entity, bool subentities, const KPStorePredicate* predicate,
                           const std::vector<KPStoreSortDescriptor>& sort) const;
    // With values, a row for which skipValues answers true (asked once per row kept, in order,
    // before its values are read) is kept without them: its object is loaded already.
    // Each read runs its SQL on the given connection (the same SQL on either).
    bool fetchRows(const KPStoreQuery& query, bool values, std::vector<KPStoreRow>& rows, KPError* error,
                   const std::function<bool(const KPStoreRow&)>& skipValues = {},
                   KPStoreConnection connection = KPStoreConnection::Write);
    qint64 countRows(const KPStoreQuery& query, KPError* error, KPStoreConnection connection = KPStoreConnection::Write);
    // found=false for a row that does not exist.
    bool readRow(const KPManagedObjectID& id, KPStoreRow& row, bool& found, KPError* error,
                 KPStoreConnection connection = KPStoreConnection::Write);
    bool relatedIDs(const KPManagedObjectID& source, const KPRelationshipDescription* relationship,
                    std::vector<KPManagedObjectID>& out, KPError* error,
                    KPStoreConnection connection = KPStoreConnection::Write);
    // relatedIDs for several source rows of one table at once: pairs of source row and member,
    // each source's members in relatedIDs' order.
    bool relatedIDsOfRows(const KPRelationshipDescription* relationship, const std::vector<qint64>& sourceRows,
                          std::vector<std::pair<qint64, KPManagedObjectID>>& out, KPError* error,
                          KPStoreConnection connection = KPStoreConnection::Write);
    // Runs read on the read connection, under the store's read lock, when a transaction is open
    // on the write connection (the caller does not hold the coordinator lock; that transaction
    // is another thread's): true with read's result in result. False, with read not run, when
    // no transaction is open or the read connection cannot be opened: the read then waits for
    // the coordinator lock. Never for a read-only store.
    bool readDuringTransaction(const std::function<bool(KPStoreConnection)>& read, bool& result);

    // Saving, inside begin/commit. A save that writes many rows gives SQLite a larger page cache
    // until its transaction ends.
    bool begin(KPError* error, qint64 rowsToWrite = 0);
    // The page cache (KiB) that begin gives a save of that many rows, 0 where SQLite's default
    // stays (benchmarks give their hand-written baselines the same).
    static qint64 saveCacheKiB(qint64 rowsToWrite);
    bool commit(KPError* error);
    void rollback();
    bool allocateRowIDs(const KPEntityDescription* entity, qint64 count, qint64& first, KPError* error);
    // Row version, or -1 when the row is gone.
    bool rowVersion(const KPManagedObjectID& id, qint64& version, KPError* error);
    // The values in bound form (prepared before the lock), one per column of the entity's insert
    // in property order (a to-one with an entity column takes two); Temporary values bind NULL.
    bool insertRow(const KPEntityDescription* entity, qint64 rowID, const KPStoreBoundValue* values,
                           size_t count, KPError* error);
    // Writes the listed property indexes (values[k] for properties[k]) and the new version. With a version (>= 0) only a row
    // that still has it is written: matched says whether it had (false: nothing was written).
    bool updateRow(const KPEntityDescription* entity, qint64 rowID, const std::vector<int>& properties,
                   const std::vector<QVariant>& values, qint64 newVersion, KPError* error, qint64 version = -1,
                   bool* matched = nullptr);
    // The same values and new version written to several rows of one entity, a slice of rows per
    // statement; with a version, matched is false when any row no longer had it (what was written
    // then is for the caller's rollback).
    bool updateRows(const KPEntityDescription* entity, const std::vector<qint64>& rows, const std::vector<int>& properties,
                    const std::vector<QVariant>& values, qint64 newVersion, KPError* error, qint64 version = -1,
                    bool* matched = nullptr);
    // Moves the version of each row on by one in the file, without reading it first (rows that
    // changed nothing but their inverse to-manys, faults in the saving context); versions
    // gets (row, new version) for each row in the file.
    bool bumpRowVersions(const KPEntityDescription* entity, const std::vector<qint64>& rows,
                         std::vector<std::pair<qint64, qint64>>& versions, KPError* error);
    bool deleteRow(const KPManagedObjectID& id, KPError* error);
    // The rows of one entity and their join rows, a slice of rows per statement.
    bool deleteRows(const KPEntityDescription* entity, const std::vector<qint64>& rows, KPError* error);
    bool insertJoin(const KPRelationshipDescription* relationship, const KPManagedObjectID& source,
                    const KPManagedObjectID& destination, qint64 position, KPError* error);
    // The same by row ids and entity numbers, source and destination as the relationship sees them.
    bool insertJoinRow(const KPRelationshipDescription* relationship, qint64 sourceRow, int sourceEntity, qint64 destinationRow,
                       int destinationEntity, qint64 position, KPError* error);
    bool deleteJoin(const KPRelationshipDescription* relationship, const KPManagedObjectID& source,
                    const KPManagedObjectID& destination, KPError* error);
    bool deleteAllJoins(const KPRelationshipDescription* relationship, const KPManagedObjectID& source, KPError* error);

    // A consistent copy of the file through SQLite's backup API under a temporary name beside
    // path (set in temporary), not yet synced: the part of a copy that needs the store's lock.
    bool copyToTemporary(const QString& path, QString* temporary, KPError* error);
    // Syncs such a copy and renames it to path, where it then counts as a copy; needs no lock.
    // The temporary file goes on failure.
    static bool finishCopy(const QString& temporary, const QString& path, KPError* error);
    // Closes and reopens the connection (after the file was replaced under the lock).
    bool reopen(KPError* error);
    // Makes the file alone the whole store: a journal beside it is rolled back or, when
    // nobody's, removed, under SQLite's exclusive lock.
    bool resolveJournal(KPError* error);
    // Removes "<store>-journal" while the connection is closed (the file was replaced: a
    // journal there belongs to the old file).
    void discardJournal();
    // Closes both connections (waiting for a read on the read connection to end).
    void close();

    KPError sqliteError(const QString& what) const;

private:
    KPPersistentStore();
    sqlite3_stmt* statement(const QString& sql, KPError* error);
    // A read's statement on the given connection, from that connection's cache.
    sqlite3_stmt* readStatement(KPStoreConnection connection, const QString& sql, KPError* error);
    int readStep(KPStoreConnection connection, sqlite3_stmt* statement);
    KPError readError(KPStoreConnection connection, const QString& what) const;
    bool openReadConnection();
    void closeReadConnection();
    sqlite3_stmt* insertStatement(const KPEntityDescription* entity, KPError* error);
    bool exec(const QString& sql, KPError* error);
    void restoreCacheSize();
    bool createSchema(KPError* error);
    void prepareTables();
    void readRowValues(sqlite3_stmt* stmt, int firstColumn, const KPEntityDescription* entity, KPStoreRow& row) const;
    QString entityList(const KPEntityDescription* entity, bool subentities) const;
    bool translate(const KPStorePredicate* p, const KPEntityDescription* entity, KPStoreQuery& q, QString& sql,
                   bool& exact, int& aliases) const;
    bool resolveColumn(const QString& keyPath, const KPEntityDescription* entity, KPStoreQuery& q, int& aliases,
                       QString& column, const KPPropertyDescription*& property) const;

    struct Impl;
    std::unique_ptr<Impl> d;
};

// Store options.
inline const QString KPReadOnlyPersistentStoreOption = QStringLiteral("NSReadOnlyPersistentStoreOption");
// Seconds to wait for another connection's lock before an operation fails as busy (default 5).
inline const QString KPPersistentStoreTimeoutOption = QStringLiteral("NSPersistentStoreTimeoutOption");

// Storage form of attribute values (shared with the migration).
QVariant kpStoreValueToSQL(const KPAttributeDescription* attribute, const QVariant& value);
QVariant kpStoreValueFromSQL(const KPAttributeDescription* attribute, const QVariant& sqlValue);
