#include "platform/store/KPPersistentStore.h"

#include "platform/core/KPKeyValueCoding.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/core/KPPropertyList.h"
#include "platform/core/KPValue.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtEndian>
#include <sqlite3.h>
#include <cmath>
#include <cstdio>
#include <QSet>
#include <QTimeZone>

// Dates are stored as seconds since the platform's reference date (2001-01-01 UTC).
static constexpr qint64 kReferenceDateMSecs = 978307200000LL;

struct KPPersistentStore::Table
{
    const KPEntityDescription* root = nullptr;
    QString name;
    QStringList columns; // after Z_PK, Z_ENT, Z_OPT
    QHash<const KPPropertyDescription*, int> position;
    QHash<const KPPropertyDescription*, int> entityPosition;
    QString selectList;
    QHash<const KPEntityDescription*, QString> insertSQL;
    QStringList joinCleanup; // statements deleting join rows of a deleted row
};

KPPersistentStore::~KPPersistentStore()
{
    close();
}

void KPPersistentStore::close()
{
    for (sqlite3_stmt* s : std::as_const(mStatements))
        sqlite3_finalize(s);
    mStatements.clear();
    if (mDB) {
        sqlite3_close_v2(mDB);
        mDB = nullptr;
    }
}

KPError KPPersistentStore::sqliteError(const QString& what) const
{
    const int code = mDB ? sqlite3_extended_errcode(mDB) : SQLITE_ERROR;
    const QString message = mDB ? QString::fromUtf8(sqlite3_errmsg(mDB)) : QStringLiteral("no database");
    const bool corrupt = (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
    return kpStoreError(corrupt ? KPFileReadCorruptFileError : KPPersistentStoreSaveError,
                        QStringLiteral("%1: %2 (%3)").arg(what, message).arg(code),
                        {{KPSQLiteErrorKey, code}, {KPFilePathErrorKey, mPath}});
}

sqlite3_stmt* KPPersistentStore::statement(const QString& sql, KPError* error)
{
    if (sqlite3_stmt* s = mStatements.value(sql)) {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return s;
    }
    sqlite3_stmt* s = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (!mDB || sqlite3_prepare_v3(mDB, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        kpSetError(error, sqliteError(QStringLiteral("Could not prepare a statement")));
        return nullptr;
    }
    mStatements.insert(sql, s);
    return s;
}

bool KPPersistentStore::exec(const QString& sql, KPError* error)
{
    char* message = nullptr;
    if (sqlite3_exec(mDB, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        sqlite3_free(message);
        kpSetError(error, sqliteError(QStringLiteral("Could not run %1").arg(sql.left(60))));
        return false;
    }
    return true;
}

static void bindSQL(sqlite3_stmt* s, int index, const QVariant& v)
{
    if (!v.isValid() || v.isNull() || kpIsNull(v)) {
        sqlite3_bind_null(s, index);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
        sqlite3_bind_int64(s, index, v.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(s, index, v.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob64(s, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text64(s, index, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        return;
    }
    }
}

static QVariant columnSQL(sqlite3_stmt* s, int col)
{
    switch (sqlite3_column_type(s, col)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(s, col));
    case SQLITE_FLOAT:
        return sqlite3_column_double(s, col);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, col)), sqlite3_column_bytes(s, col));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(s, col)), sqlite3_column_bytes(s, col));
    default:
        return {};
    }
}

QVariant kpStoreValueToSQL(const KPAttributeDescription* a, const QVariant& v)
{
    if (!v.isValid() || kpIsNull(v) || (v.isNull() && v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QByteArray))
        return {};
    switch (a->attributeType()) {
    case KPAttributeType::Integer16:
    case KPAttributeType::Integer32:
    case KPAttributeType::Integer64:
    case KPAttributeType::Boolean:
        return qlonglong(v.toLongLong());
    case KPAttributeType::Decimal:
    case KPAttributeType::Double:
    case KPAttributeType::Float:
        return v.toDouble();
    case KPAttributeType::String:
        return v.toString();
    case KPAttributeType::Date:
        return double(v.toDateTime().toMSecsSinceEpoch() - kReferenceDateMSecs) / 1000.0;
    case KPAttributeType::BinaryData:
        return v.toByteArray();
    case KPAttributeType::ObjectID:
        if (v.metaType() == QMetaType::fromType<KPManagedObjectID>())
            return v.value<KPManagedObjectID>().URIRepresentation().toString();
        return v.toString();
    case KPAttributeType::Transformable:
    case KPAttributeType::Undefined: {
        // Plain property-list values only: nothing is ever archived by class name.
        QVariant plain = v;
        if (a->transformableKind() == KPTransformableKind::Predicate && v.typeId() != QMetaType::QString) {
            auto predicate = kpObjectFromValue<KPPredicate>(v);
            plain = predicate ? predicate->predicateFormat() : kpDescription(v);
        }
        KPError error;
        const QByteArray data = kpPropertyListData(plain, KPPropertyListFormat::Binary, &error);
        return error ? QVariant() : QVariant(data);
    }
    }
    return {};
}

QVariant kpStoreValueFromSQL(const KPAttributeDescription* a, const QVariant& v)
{
    if (!v.isValid())
        return {};
    switch (a->attributeType()) {
    case KPAttributeType::Integer16:
    case KPAttributeType::Integer32:
        return int(v.toLongLong());
    case KPAttributeType::Integer64:
        return qlonglong(v.toLongLong());
    case KPAttributeType::Boolean:
        return v.toLongLong() != 0;
    case KPAttributeType::Decimal:
    case KPAttributeType::Double:
    case KPAttributeType::Float:
        return v.toDouble();
    case KPAttributeType::String:
        return v.toString();
    case KPAttributeType::Date:
        return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(v.toDouble() * 1000.0)) + kReferenceDateMSecs,
                                              QTimeZone::utc());
    case KPAttributeType::BinaryData:
        return v.toByteArray();
    case KPAttributeType::ObjectID:
        return v.toString();
    case KPAttributeType::Transformable:
    case KPAttributeType::Undefined: {
        const QVariant plain = kpPropertyListFromData(v.toByteArray());
        if (a->transformableKind() == KPTransformableKind::Predicate && plain.typeId() == QMetaType::QString)
            if (KPPredicateRef predicate = KPPredicate::predicateWithFormat(plain.toString()))
                return QVariant::fromValue(std::const_pointer_cast<KPObject>(std::static_pointer_cast<const KPObject>(predicate)));
        return plain;
    }
    }
    return {};
}

static QString sqlType(const KPAttributeDescription* a)
{
    switch (a->attributeType()) {
    case KPAttributeType::Integer16:
    case KPAttributeType::Integer32:
    case KPAttributeType::Integer64:
    case KPAttributeType::Boolean:
        return QStringLiteral("INTEGER");
    case KPAttributeType::Decimal:
    case KPAttributeType::Double:
    case KPAttributeType::Float:
    case KPAttributeType::Date:
        return QStringLiteral("REAL");
    case KPAttributeType::String:
    case KPAttributeType::ObjectID:
        return QStringLiteral("TEXT");
    default:
        return QStringLiteral("BLOB");
    }
}

// Checks the header of an existing file before SQLite reads it, so that a truncated or foreign
// file gives a clear error.
static bool checkFileHeader(const QString& path, KPError* error)
{
    QFile f(path);
    if (!f.exists() || f.size() == 0)
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        kpSetError(error, kpStoreError(KPFileReadNoSuchFileError, QStringLiteral("The store file %1 cannot be read").arg(path),
                                       {{KPFilePathErrorKey, path}}));
        return false;
    }
    const QByteArray header = f.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0"))) {
        kpSetError(error, kpStoreError(KPFileReadCorruptFileError, QStringLiteral("The file %1 is not a store file").arg(path),
                                       {{KPFilePathErrorKey, path}}));
        return false;
    }
    quint32 pageSize = qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(header.constData()) + 16);
    if (pageSize == 1)
        pageSize = 65536;
    const quint32 pages = qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(header.constData()) + 28);
    if (pageSize < 512 || (pageSize & (pageSize - 1)) || qint64(pageSize) * pages > f.size()) {
        kpSetError(error, kpStoreError(KPFileReadCorruptFileError, QStringLiteral("The store file %1 is damaged (truncated)").arg(path),
                                       {{KPFilePathErrorKey, path}}));
        return false;
    }
    return true;
}

static sqlite3* openDatabase(const QString& path, bool readOnly, bool create, KPError* error)
{
    sqlite3* db = nullptr;
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0)) |
                      SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        if (db)
            sqlite3_close_v2(db);
        kpSetError(error, kpStoreError(KPPersistentStoreOpenError, QStringLiteral("Could not open %1: %2").arg(path, message),
                                       {{KPFilePathErrorKey, path}}));
        return nullptr;
    }
    sqlite3_busy_timeout(db, 30000);
    sqlite3_extended_result_codes(db, 1);
    return db;
}

static bool readMetadataFrom(sqlite3* db, const QString& path, QVariantMap& out, KPError* error)
{
    sqlite3_stmt* s = nullptr;
    auto fail = [&](const QString& reason) {
        if (s)
            sqlite3_finalize(s);
        kpSetError(error, kpStoreError(KPFileReadCorruptFileError,
                                       QStringLiteral("Could not read the metadata of %1: %2").arg(path, reason),
                                       {{KPFilePathErrorKey, path}}));
        return false;
    };
    if (sqlite3_prepare_v2(db, "SELECT Z_PLIST FROM Z_METADATA WHERE Z_VERSION = 1", -1, &s, nullptr) != SQLITE_OK)
        return fail(QString::fromUtf8(sqlite3_errmsg(db)));
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW)
        return fail(rc == SQLITE_DONE ? QStringLiteral("no metadata") : QString::fromUtf8(sqlite3_errmsg(db)));
    const QByteArray data(static_cast<const char*>(sqlite3_column_blob(s, 0)), sqlite3_column_bytes(s, 0));
    sqlite3_finalize(s);
    s = nullptr;
    const QVariant plist = kpPropertyListFromData(data);
    if (plist.typeId() != QMetaType::QVariantMap)
        return fail(QStringLiteral("damaged metadata"));
    out = plist.toMap();
    return true;
}

QVariantMap KPPersistentStore::readMetadata(const QString& path, KPError* error)
{
    if (!QFileInfo::exists(path)) {
        kpSetError(error, kpStoreError(KPFileReadNoSuchFileError, QStringLiteral("No store file at %1").arg(path),
                                       {{KPFilePathErrorKey, path}}));
        return {};
    }
    if (!checkFileHeader(path, error))
        return {};
    sqlite3* db = openDatabase(path, true, false, error);
    if (!db)
        return {};
    QVariantMap metadata;
    const bool ok = readMetadataFrom(db, path, metadata, error);
    sqlite3_close_v2(db);
    return ok ? metadata : QVariantMap();
}

std::unique_ptr<KPPersistentStore> KPPersistentStore::open(const KPManagedObjectModelRef& model, const QString& path,
                                                          const QVariantMap& options, KPError* error)
{
    std::unique_ptr<KPPersistentStore> store(new KPPersistentStore);
    store->mModel = model;
    store->mPath = QFileInfo(path).absoluteFilePath();
    store->mOptions = options;
    store->mReadOnly = options.value(KPReadOnlyPersistentStoreOption).toBool();
    store->prepareTables();
    if (!store->reopen(error))
        return nullptr;
    return store;
}

bool KPPersistentStore::reopen(KPError* error)
{
    close();
    const bool existed = QFileInfo(mPath).exists() && QFileInfo(mPath).size() > 0;
    if (!existed && mReadOnly) {
        kpSetError(error, kpStoreError(KPFileReadNoSuchFileError, QStringLiteral("No store file at %1").arg(mPath),
                                       {{KPFilePathErrorKey, mPath}}));
        return false;
    }
    if (!checkFileHeader(mPath, error))
        return false;
    mDB = openDatabase(mPath, mReadOnly, true, error);
    if (!mDB)
        return false;
    // The rollback journal keeps the store one file; whole-file operations need no checkpoint.
    if ((!mReadOnly && !exec(QStringLiteral("PRAGMA journal_mode=DELETE"), error)) ||
        !exec(QStringLiteral("PRAGMA synchronous=FULL"), error)) {
        close();
        return false;
    }
    if (!existed) {
        if (!createSchema(error)) {
            close();
            QFile::remove(mPath);
            return false;
        }
        return true;
    }
    if (!readMetadataFrom(mDB, mPath, mMetadata, error)) {
        close();
        return false;
    }
    if (!mModel->isConfigurationCompatibleWithStoreMetadata(QString(), mMetadata)) {
        close();
        kpSetError(error, kpStoreError(KPPersistentStoreIncompatibleVersionHashError,
                                       QStringLiteral("The model used to open the store is incompatible with the one used to create the store"),
                                       {{KPFilePathErrorKey, mPath}}));
        return false;
    }
    mIdentifier = mMetadata.value(KPStoreUUIDKey).toString();
    return true;
}

void KPPersistentStore::prepareTables()
{
    for (const KPEntityDescription* e : mModel->entities()) {
        if (e->superentity())
            continue;
        auto t = std::make_shared<Table>();
        t->root = e;
        t->name = e->tableName();
        for (const KPEntityDescription* member : e->selfAndSubentities()) {
            for (const KPPropertyDescription* p : member->properties()) {
                if (p->entity() != member || p->columnName().isEmpty() || t->position.contains(p))
                    continue;
                t->position.insert(p, int(t->columns.size()));
                t->columns.append(p->columnName());
                if (!p->isAttribute()) {
                    auto* r = static_cast<const KPRelationshipDescription*>(p);
                    if (!r->entityColumnName().isEmpty()) {
                        t->entityPosition.insert(p, int(t->columns.size()));
                        t->columns.append(r->entityColumnName());
                    }
                }
            }
        }
        QStringList select{QStringLiteral("t0.Z_PK"), QStringLiteral("t0.Z_ENT"), QStringLiteral("t0.Z_OPT")};
        for (const QString& c : t->columns)
            select.append(QStringLiteral("t0.") + c);
        t->selectList = select.join(QStringLiteral(", "));
        for (const KPEntityDescription* member : e->selfAndSubentities())
            mTables.insert(member, t);
    }
    // Join rows that name a deleted row go with it.
    for (const KPEntityDescription* e : mModel->entities()) {
        for (const KPRelationshipDescription* r : e->relationships()) {
            if (r->entity() != e || r->storage() != KPRelationshipStorage::JoinTable || r->joinReversed())
                continue;
            mTables.value(e->rootEntity())->joinCleanup.append(QStringLiteral("DELETE FROM %1 WHERE Z_SOURCE = ?").arg(r->joinTable()));
            mTables.value(r->destinationEntity()->rootEntity())
                ->joinCleanup.append(QStringLiteral("DELETE FROM %1 WHERE Z_DEST = ?").arg(r->joinTable()));
        }
    }
}

const KPPersistentStore::Table& KPPersistentStore::tableFor(const KPEntityDescription* entity) const
{
    return *mTables.value(entity);
}

bool KPPersistentStore::createSchema(KPError* error)
{
    QStringList sql{QStringLiteral("BEGIN IMMEDIATE"),
                    QStringLiteral("CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID TEXT, Z_PLIST BLOB)"),
                    QStringLiteral("CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME TEXT, Z_SUPER INTEGER, Z_MAX INTEGER)")};
    QSet<QString> joinTables;
    for (const KPEntityDescription* e : mModel->entities()) {
        if (!e->superentity()) {
            const Table& t = tableFor(e);
            QStringList cols{QStringLiteral("Z_PK INTEGER PRIMARY KEY"), QStringLiteral("Z_ENT INTEGER"),
                             QStringLiteral("Z_OPT INTEGER")};
            QStringList indexes{QStringLiteral("Z_ENT")};
            for (int i = 0; i < t.columns.size(); ++i) {
                const KPPropertyDescription* p = nullptr;
                for (auto it = t.position.cbegin(); it != t.position.cend(); ++it)
                    if (it.value() == i)
                        p = it.key();
                if (!p) {
                    cols.append(t.columns[i] + QStringLiteral(" INTEGER"));
                    continue;
                }
                if (p->isAttribute()) {
                    cols.append(t.columns[i] + QLatin1Char(' ') + sqlType(static_cast<const KPAttributeDescription*>(p)));
                    if (p->isIndexed() || p->name() == QLatin1String("uid") || p->name() == QLatin1String("creationDate"))
                        indexes.append(t.columns[i]);
                } else {
                    cols.append(t.columns[i] + QStringLiteral(" INTEGER"));
                    indexes.append(t.columns[i]);
                }
            }
            sql.append(QStringLiteral("CREATE TABLE %1 (%2)").arg(t.name, cols.join(QStringLiteral(", "))));
            for (const QString& c : indexes)
                sql.append(QStringLiteral("CREATE INDEX %1_%2_INDEX ON %1 (%2)").arg(t.name, c));
        }
        for (const KPRelationshipDescription* r : e->relationships()) {
            if (r->entity() != e || r->storage() != KPRelationshipStorage::JoinTable || r->joinReversed() ||
                joinTables.contains(r->joinTable()))
                continue;
            joinTables.insert(r->joinTable());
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
    for (const KPEntityDescription* e : mModel->entities()) {
        sqlite3_stmt* s = statement(QStringLiteral("INSERT INTO Z_PRIMARYKEY VALUES (?, ?, ?, 0)"), error);
        if (!s) {
            exec(QStringLiteral("ROLLBACK"), nullptr);
            return false;
        }
        sqlite3_bind_int(s, 1, e->entityNumber());
        bindSQL(s, 2, e->name());
        sqlite3_bind_int(s, 3, e->superentity() ? e->superentity()->entityNumber() : 0);
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) {
            kpSetError(error, sqliteError(QStringLiteral("Could not create the store")));
            exec(QStringLiteral("ROLLBACK"), nullptr);
            return false;
        }
    }
    mIdentifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    mMetadata = {{KPStoreTypeKey, KPSQLiteStoreType},
                 {KPStoreUUIDKey, mIdentifier},
                 {KPStoreModelVersionHashesKey, mModel->entityVersionHashesByName()},
                 {KPStoreModelVersionIdentifiersKey, mModel->versionIdentifiers()}};
    if (!setMetadata(mMetadata, error) || !exec(QStringLiteral("COMMIT"), error)) {
        exec(QStringLiteral("ROLLBACK"), nullptr);
        return false;
    }
    return true;
}

bool KPPersistentStore::setMetadata(const QVariantMap& metadata, KPError* error)
{
    QVariantMap m = metadata;
    m.insert(KPStoreUUIDKey, mIdentifier);
    m.insert(KPStoreTypeKey, KPSQLiteStoreType);
    sqlite3_stmt* s = statement(QStringLiteral("INSERT OR REPLACE INTO Z_METADATA VALUES (1, ?, ?)"), error);
    if (!s)
        return false;
    bindSQL(s, 1, mIdentifier);
    bindSQL(s, 2, kpPropertyListData(m, KPPropertyListFormat::Binary));
    if (sqlite3_step(s) != SQLITE_DONE) {
        kpSetError(error, sqliteError(QStringLiteral("Could not write the store metadata")));
        return false;
    }
    mMetadata = m;
    return true;
}

QString KPPersistentStore::entityList(const KPEntityDescription* entity, bool subentities) const
{
    if (subentities && !entity->superentity())
        return {};
    QStringList numbers;
    if (subentities)
        for (const KPEntityDescription* e : entity->selfAndSubentities())
            numbers.append(QString::number(e->entityNumber()));
    else
        numbers.append(QString::number(entity->entityNumber()));
    return QStringLiteral("t0.Z_ENT IN (%1)").arg(numbers.join(QLatin1Char(',')));
}

bool KPPersistentStore::resolveColumn(const QString& keyPath, const KPEntityDescription* entity, KPStoreQuery& q,
                                      int& aliases, QString& column, const KPPropertyDescription*& property) const
{
    const QStringList parts = keyPath.split(QLatin1Char('.'));
    QString alias = QStringLiteral("t0");
    const KPEntityDescription* current = entity;
    for (int i = 0; i < parts.size(); ++i) {
        const KPPropertyDescription* p = current->propertyNamed(parts[i]);
        if (!p || p->isTransient())
            return false;
        if (i == parts.size() - 1) {
            if (p->isAttribute() || !static_cast<const KPRelationshipDescription*>(p)->isToMany()) {
                column = alias + QLatin1Char('.') + p->columnName();
                property = p;
                return true;
            }
            return false;
        }
        auto* r = static_cast<const KPRelationshipDescription*>(p);
        if (r->isToMany()) {
            // "toMany.@count" only.
            if (i + 2 != parts.size() || parts[i + 1] != QLatin1String("@count"))
                return false;
            if (r->storage() == KPRelationshipStorage::InverseKey)
                column = QStringLiteral("(SELECT COUNT(*) FROM %1 WHERE %2 = %3.Z_PK)")
                             .arg(r->inverseRelationship()->entity()->tableName(), r->inverseRelationship()->columnName(), alias);
            else if (r->storage() == KPRelationshipStorage::JoinTable)
                column = QStringLiteral("(SELECT COUNT(*) FROM %1 WHERE %2 = %3.Z_PK)")
                             .arg(r->joinTable(), r->joinReversed() ? QStringLiteral("Z_DEST") : QStringLiteral("Z_SOURCE"), alias);
            else
                return false;
            property = nullptr;
            return true;
        }
        const QString next = QStringLiteral("t%1").arg(++aliases);
        q.joins += QStringLiteral(" LEFT JOIN %1 %2 ON %2.Z_PK = %3.%4")
                       .arg(r->destinationEntity()->tableName(), next, alias, r->columnName());
        alias = next;
        current = r->destinationEntity();
    }
    return false;
}

static bool isASCII(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x7f || c.unicode() < 0x20)
            return false;
    return true;
}

// The constant in SQL form for a comparison with the property, or false when their kinds
// differ (memory then judges).
static bool constantToSQL(const KPPropertyDescription* p, const QVariant& v, QVariant& out)
{
    if (!v.isValid() || kpIsNull(v)) {
        out = QVariant();
        return true;
    }
    if (!p) {
        if (!kpIsNumber(v))
            return false;
        out = v.toDouble();
        return true;
    }
    if (!p->isAttribute()) {
        KPManagedObjectID id;
        if (v.metaType() == QMetaType::fromType<KPManagedObjectID>())
            id = v.value<KPManagedObjectID>();
        else if (auto object = kpObjectFromValue(v)) {
            QVariant idValue;
            try {
                idValue = object->valueForKey(QStringLiteral("objectID"));
            } catch (const std::exception&) {
                return false;
            }
            id = idValue.value<KPManagedObjectID>();
        } else
            return false;
        auto* r = static_cast<const KPRelationshipDescription*>(p);
        if (!id || id.isTemporaryID() || id.entity()->rootEntity() != r->destinationEntity()->rootEntity())
            out = qlonglong(-1); // matches no row
        else
            out = qlonglong(id.rowID());
        return true;
    }
    auto* a = static_cast<const KPAttributeDescription*>(p);
    switch (a->attributeType()) {
    case KPAttributeType::Integer16:
    case KPAttributeType::Integer32:
    case KPAttributeType::Integer64:
    case KPAttributeType::Boolean:
    case KPAttributeType::Decimal:
    case KPAttributeType::Double:
    case KPAttributeType::Float:
        if (!kpIsNumber(v))
            return false;
        out = (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) ? QVariant(v.toDouble())
                                                                                  : QVariant(v.toLongLong());
        return true;
    case KPAttributeType::String:
        if (v.typeId() != QMetaType::QString)
            return false;
        out = v;
        return true;
    case KPAttributeType::Date:
        if (v.typeId() != QMetaType::QDateTime)
            return false;
        out = kpStoreValueToSQL(a, v);
        return true;
    default:
        return false;
    }
}

bool KPPersistentStore::translate(const KPStorePredicate* p, const KPEntityDescription* entity, KPStoreQuery& q,
                                  QString& sql, bool& exact, int& aliases) const
{
    using K = KPStorePredicate::Kind;
    switch (p->kind()) {
    case K::True:
        sql = QStringLiteral("1");
        return true;
    case K::False:
        sql = QStringLiteral("0");
        return true;
    case K::Custom:
        return false;
    case K::Not: {
        QString inner;
        bool innerExact = true;
        const qsizetype mark = q.bindings.size();
        const QString joins = q.joins;
        if (!translate(p->children().front().get(), entity, q, inner, innerExact, aliases) || !innerExact) {
            q.bindings.resize(mark);
            q.joins = joins;
            return false;
        }
        sql = QStringLiteral("NOT (%1)").arg(inner);
        return true;
    }
    case K::And:
    case K::Or: {
        QStringList parts;
        const bool isAnd = p->kind() == K::And;
        for (const auto& child : p->children()) {
            QString part;
            bool childExact = true;
            const qsizetype mark = q.bindings.size();
            const QString joins = q.joins;
            if (!translate(child.get(), entity, q, part, childExact, aliases)) {
                q.bindings.resize(mark);
                q.joins = joins;
                if (!isAnd)
                    return false;
                // A conjunct left out makes a wider set; memory narrows it.
                exact = false;
                continue;
            }
            if (!childExact)
                exact = false;
            parts.append(QStringLiteral("(%1)").arg(part));
        }
        if (parts.isEmpty())
            sql = isAnd ? QStringLiteral("1") : QStringLiteral("0");
        else
            sql = parts.join(isAnd ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
        return true;
    }
    case K::Comparison:
        break;
    }
    QString column;
    const KPPropertyDescription* property = nullptr;
    if (!resolveColumn(p->keyPath(), entity, q, aliases, column, property))
        return false;
    const KPComparisonOperator op = p->comparisonOperator();
    const int options = p->options();
    const bool isString = property && property->isAttribute() &&
                          static_cast<const KPAttributeDescription*>(property)->attributeType() == KPAttributeType::String;
    auto bind = [&](const QVariant& v) {
        q.bindings.append(v);
        return QStringLiteral("?");
    };
    // Rows with any non-ASCII text are handed to memory, where case and diacritic folding
    // are exact.
    auto widen = [&](const QString& condition) {
        exact = false;
        return QStringLiteral("(%1) OR %2 GLOB '*[^ -~]*'").arg(condition, column);
    };
    if (op == KPComparisonOperator::In) {
        if (p->value().typeId() != QMetaType::QVariantList && p->value().typeId() != QMetaType::QStringList)
            return false;
        if (options && isString)
            return false;
        QStringList marks;
        bool withNull = false;
        for (const QVariant& member : p->value().toList()) {
            QVariant v;
            if (!constantToSQL(property, member, v))
                return false;
            if (!v.isValid())
                withNull = true;
            else
                marks.append(bind(v));
        }
        QStringList alternatives;
        if (!marks.isEmpty())
            alternatives.append(QStringLiteral("%1 IN (%2)").arg(column, marks.join(QLatin1Char(','))));
        if (withNull)
            alternatives.append(column + QStringLiteral(" IS NULL"));
        sql = alternatives.isEmpty() ? QStringLiteral("0") : alternatives.join(QStringLiteral(" OR "));
        return true;
    }
    if (op == KPComparisonOperator::Between) {
        const QVariantList bounds = p->value().toList();
        QVariant lo, hi;
        if (bounds.size() != 2 || !constantToSQL(property, bounds[0], lo) || !constantToSQL(property, bounds[1], hi) ||
            !lo.isValid() || !hi.isValid() || (options && isString))
            return false;
        const QString first = bind(lo);
        const QString second = bind(hi);
        sql = QStringLiteral("%1 >= %2 AND %1 <= %3").arg(column, first, second);
        return true;
    }
    QVariant v;
    if (!constantToSQL(property, p->value(), v))
        return false;
    switch (op) {
    case KPComparisonOperator::EqualTo:
    case KPComparisonOperator::NotEqualTo: {
        const bool eq = op == KPComparisonOperator::EqualTo;
        if (isString && options && v.isValid()) {
            if (!isASCII(v.toString()) || !eq)
                return false;
            sql = widen(QStringLiteral("upper(%1) = %2").arg(column, bind(v.toString().toUpper())));
            return true;
        }
        sql = QStringLiteral("%1 %2 %3").arg(column, eq ? QStringLiteral("IS") : QStringLiteral("IS NOT"), bind(v));
        return true;
    }
    case KPComparisonOperator::LessThan:
    case KPComparisonOperator::LessThanOrEqualTo:
    case KPComparisonOperator::GreaterThan:
    case KPComparisonOperator::GreaterThanOrEqualTo: {
        if (!v.isValid() || (isString && options) || (property && !property->isAttribute()))
            return false;
        static const char* ops[] = {"<", "<=", ">", ">="};
        sql = QStringLiteral("%1 %2 %3").arg(column, QString::fromLatin1(ops[int(op)]), bind(v));
        return true;
    }
    case KPComparisonOperator::BeginsWith: {
        if (!isString || !v.isValid())
            return false;
        QString prefix = v.toString();
        if (prefix.isEmpty()) {
            sql = column + QStringLiteral(" IS NOT NULL");
            return true;
        }
        if (!isASCII(prefix) || prefix.back().unicode() >= 0x7e)
            return false;
        const bool fold = options & KPStorePredicate::CaseInsensitive;
        if (fold)
            prefix = prefix.toUpper();
        QString upper = prefix;
        upper.back() = QChar(upper.back().unicode() + 1);
        const QString target = fold ? QStringLiteral("upper(%1)").arg(column) : column;
        const QString low = bind(prefix);
        const QString high = bind(upper);
        const QString range = QStringLiteral("%1 >= %2 AND %1 < %3").arg(target, low, high);
        sql = options ? widen(range) : range;
        return true;
    }
    case KPComparisonOperator::EndsWith:
    case KPComparisonOperator::Contains: {
        if (!isString || !v.isValid() || options)
            return false;
        if (op == KPComparisonOperator::Contains)
            sql = QStringLiteral("instr(%1, %2) > 0").arg(column, bind(v));
        else
        {
            const QString a = bind(v);
            const QString b = bind(v);
            sql = QStringLiteral("substr(%1, -length(%2)) = %3").arg(column, a, b);
        }
        return true;
    }
    default:
        return false;
    }
}

KPStoreQuery KPPersistentStore::makeQuery(const KPEntityDescription* entity, bool subentities,
                                          const KPStorePredicate* predicate,
                                          const std::vector<KPStoreSortDescriptor>& sort) const
{
    KPStoreQuery q;
    q.entity = entity;
    q.subentities = subentities;
    int aliases = 0;
    QStringList where;
    const QString entities = entityList(entity, subentities);
    if (!entities.isEmpty())
        where.append(entities);
    if (predicate) {
        QString sql;
        bool exact = true;
        if (translate(predicate, entity, q, sql, exact, aliases)) {
            where.append(QStringLiteral("(%1)").arg(sql));
            q.predicateExact = exact;
        } else {
            q.predicateExact = false;
        }
    }
    q.where = where.join(QStringLiteral(" AND "));
    QStringList order;
    for (const KPStoreSortDescriptor& d : sort) {
        QString column;
        const KPPropertyDescription* property = nullptr;
        if (d.comparison != KPSortComparison::Compare || !resolveColumn(d.keyPath, entity, q, aliases, column, property) ||
            (property && !property->isAttribute())) {
            q.sortExact = false;
            order.clear();
            break;
        }
        order.append(column + (d.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
    }
    if (q.sortExact && !order.isEmpty())
        q.orderBy = order.join(QStringLiteral(", "));
    return q;
}

void KPPersistentStore::readRowValues(sqlite3_stmt* s, int first, const KPEntityDescription* entity, KPStoreRow& row) const
{
    const Table& t = tableFor(entity);
    const auto& props = entity->properties();
    row.values.assign(props.size(), QVariant());
    for (size_t i = 0; i < props.size(); ++i) {
        const KPPropertyDescription* p = props[i];
        const auto it = t.position.constFind(p);
        if (it == t.position.constEnd())
            continue;
        const int col = first + it.value();
        if (p->isAttribute()) {
            row.values[i] = kpStoreValueFromSQL(static_cast<const KPAttributeDescription*>(p), columnSQL(s, col));
            continue;
        }
        if (sqlite3_column_type(s, col) == SQLITE_NULL)
            continue;
        auto* r = static_cast<const KPRelationshipDescription*>(p);
        const KPEntityDescription* dest = r->destinationEntity();
        const auto et = t.entityPosition.constFind(p);
        if (et != t.entityPosition.constEnd())
            if (const KPEntityDescription* e = mModel->entityWithNumber(sqlite3_column_int(s, first + et.value())))
                dest = e;
        row.values[i] = QVariant::fromValue(KPManagedObjectID::permanent(mIdentifier, dest, sqlite3_column_int64(s, col)));
    }
}

bool KPPersistentStore::fetchRows(const KPStoreQuery& q, bool values, std::vector<KPStoreRow>& rows, KPError* error)
{
    const Table& t = tableFor(q.entity);
    QString sql = QStringLiteral("SELECT %1 FROM %2 t0%3")
                      .arg(values ? t.selectList : QStringLiteral("t0.Z_PK, t0.Z_ENT, t0.Z_OPT"), t.name, q.joins);
    if (!q.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + q.where;
    sql += QStringLiteral(" ORDER BY ") + (q.orderBy.isEmpty() ? QString() : q.orderBy + QStringLiteral(", ")) +
           QStringLiteral("t0.Z_PK");
    if (q.limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(q.limit);
    sqlite3_stmt* s = statement(sql, error);
    if (!s)
        return false;
    for (int i = 0; i < q.bindings.size(); ++i)
        bindSQL(s, i + 1, q.bindings[i]);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        KPStoreRow row;
        row.rowID = sqlite3_column_int64(s, 0);
        row.entity = mModel->entityWithNumber(sqlite3_column_int(s, 1));
        row.version = sqlite3_column_int64(s, 2);
        if (!row.entity || !row.entity->isKindOfEntity(q.entity->rootEntity()))
            continue;
        if (values)
            readRowValues(s, 3, row.entity, row);
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        kpSetError(error, sqliteError(QStringLiteral("Could not fetch %1").arg(q.entity->name())));
        sqlite3_reset(s);
        return false;
    }
    sqlite3_reset(s);
    return true;
}

qint64 KPPersistentStore::countRows(const KPStoreQuery& q, KPError* error)
{
    const Table& t = tableFor(q.entity);
    QString inner = QStringLiteral("SELECT 1 FROM %1 t0%2").arg(t.name, q.joins);
    if (!q.where.isEmpty())
        inner += QStringLiteral(" WHERE ") + q.where;
    if (q.limit > 0)
        inner += QStringLiteral(" LIMIT %1").arg(q.limit);
    sqlite3_stmt* s = statement(QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(inner), error);
    if (!s)
        return -1;
    for (int i = 0; i < q.bindings.size(); ++i)
        bindSQL(s, i + 1, q.bindings[i]);
    qint64 count = -1;
    if (sqlite3_step(s) == SQLITE_ROW)
        count = sqlite3_column_int64(s, 0);
    else
        kpSetError(error, sqliteError(QStringLiteral("Could not count %1").arg(q.entity->name())));
    sqlite3_reset(s);
    return count;
}

bool KPPersistentStore::readRow(const KPManagedObjectID& id, KPStoreRow& row, bool& found, KPError* error)
{
    found = false;
    const Table& t = tableFor(id.entity());
    sqlite3_stmt* s = statement(QStringLiteral("SELECT %1 FROM %2 t0 WHERE t0.Z_PK = ?").arg(t.selectList, t.name), error);
    if (!s)
        return false;
    sqlite3_bind_int64(s, 1, id.rowID());
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        row.rowID = id.rowID();
        row.entity = mModel->entityWithNumber(sqlite3_column_int(s, 1));
        row.version = sqlite3_column_int64(s, 2);
        if (row.entity && row.entity->isKindOfEntity(id.entity()->rootEntity())) {
            readRowValues(s, 3, row.entity, row);
            found = true;
        }
    } else if (rc != SQLITE_DONE) {
        kpSetError(error, sqliteError(QStringLiteral("Could not read %1").arg(id.description())));
        sqlite3_reset(s);
        return false;
    }
    sqlite3_reset(s);
    return true;
}

bool KPPersistentStore::relatedIDs(const KPManagedObjectID& source, const KPRelationshipDescription* r,
                                   std::vector<KPManagedObjectID>& out, KPError* error)
{
    QString sql;
    if (r->storage() == KPRelationshipStorage::InverseKey)
        sql = QStringLiteral("SELECT Z_PK, Z_ENT FROM %1 WHERE %2 = ? ORDER BY Z_PK")
                  .arg(r->inverseRelationship()->entity()->tableName(), r->inverseRelationship()->columnName());
    else if (r->storage() == KPRelationshipStorage::JoinTable)
        sql = r->joinReversed()
                  ? QStringLiteral("SELECT Z_SOURCE, Z_SOURCE_ENT FROM %1 WHERE Z_DEST = ? ORDER BY rowid").arg(r->joinTable())
                  : QStringLiteral("SELECT Z_DEST, Z_DEST_ENT FROM %1 WHERE Z_SOURCE = ? ORDER BY Z_POSITION, rowid")
                        .arg(r->joinTable());
    else
        return true;
    sqlite3_stmt* s = statement(sql, error);
    if (!s)
        return false;
    sqlite3_bind_int64(s, 1, source.rowID());
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const KPEntityDescription* e = mModel->entityWithNumber(sqlite3_column_int(s, 1));
        if (e && e->isKindOfEntity(r->destinationEntity()->rootEntity()))
            out.push_back(KPManagedObjectID::permanent(mIdentifier, e, sqlite3_column_int64(s, 0)));
    }
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) {
        kpSetError(error, sqliteError(QStringLiteral("Could not read %1").arg(r->name())));
        return false;
    }
    return true;
}

bool KPPersistentStore::begin(KPError* error)
{
    return exec(QStringLiteral("BEGIN IMMEDIATE"), error);
}

bool KPPersistentStore::commit(KPError* error)
{
    return exec(QStringLiteral("COMMIT"), error);
}

void KPPersistentStore::rollback()
{
    if (mDB && !sqlite3_get_autocommit(mDB))
        exec(QStringLiteral("ROLLBACK"), nullptr);
}

bool KPPersistentStore::allocateRowIDs(const KPEntityDescription* entity, qint64 count, qint64& first, KPError* error)
{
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
    sqlite3_step(s);
    sqlite3_reset(s);
    return true;
}

bool KPPersistentStore::rowVersion(const KPManagedObjectID& id, qint64& version, KPError* error)
{
    sqlite3_stmt* s = statement(QStringLiteral("SELECT Z_OPT FROM %1 WHERE Z_PK = ?").arg(id.entity()->tableName()), error);
    if (!s)
        return false;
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

static void bindPropertyValue(sqlite3_stmt* s, int& index, const KPPropertyDescription* p, const QVariant& value, bool withEntity)
{
    if (p->isAttribute()) {
        bindSQL(s, index++, kpStoreValueToSQL(static_cast<const KPAttributeDescription*>(p), value));
        return;
    }
    const KPManagedObjectID id = value.value<KPManagedObjectID>();
    if (id && !id.isTemporaryID())
        sqlite3_bind_int64(s, index, id.rowID());
    else
        sqlite3_bind_null(s, index);
    ++index;
    if (withEntity) {
        if (id && !id.isTemporaryID())
            sqlite3_bind_int(s, index, id.entity()->entityNumber());
        else
            sqlite3_bind_null(s, index);
        ++index;
    }
}

bool KPPersistentStore::insertRow(const KPEntityDescription* entity, qint64 rowID, const std::vector<QVariant>& values,
                                  KPError* error)
{
    Table& t = *mTables.value(entity);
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
    sqlite3_stmt* s = statement(it.value(), error);
    if (!s)
        return false;
    sqlite3_bind_int64(s, 1, rowID);
    sqlite3_bind_int(s, 2, entity->entityNumber());
    sqlite3_bind_int64(s, 3, 1);
    int index = 4;
    const auto& props = entity->properties();
    for (size_t i = 0; i < props.size(); ++i) {
        const KPPropertyDescription* p = props[i];
        if (p->columnName().isEmpty())
            continue;
        bindPropertyValue(s, index, p, values[i],
                          !p->isAttribute() && !static_cast<const KPRelationshipDescription*>(p)->entityColumnName().isEmpty());
    }
    if (sqlite3_step(s) != SQLITE_DONE) {
        kpSetError(error, sqliteError(QStringLiteral("Could not insert into %1").arg(entity->name())));
        sqlite3_reset(s);
        return false;
    }
    sqlite3_reset(s);
    return true;
}

bool KPPersistentStore::updateRow(const KPEntityDescription* entity, qint64 rowID, const std::vector<int>& properties,
                                  const std::vector<QVariant>& values, qint64 newVersion, KPError* error)
{
    const Table& t = tableFor(entity);
    QStringList sets{QStringLiteral("Z_OPT = ?")};
    for (int i : properties) {
        const KPPropertyDescription* p = entity->properties()[size_t(i)];
        sets.append(p->columnName() + QStringLiteral(" = ?"));
        if (!p->isAttribute() && !static_cast<const KPRelationshipDescription*>(p)->entityColumnName().isEmpty())
            sets.append(static_cast<const KPRelationshipDescription*>(p)->entityColumnName() + QStringLiteral(" = ?"));
    }
    sqlite3_stmt* s = statement(QStringLiteral("UPDATE %1 SET %2 WHERE Z_PK = ?").arg(t.name, sets.join(QStringLiteral(", "))), error);
    if (!s)
        return false;
    int index = 1;
    sqlite3_bind_int64(s, index++, newVersion);
    for (int i : properties) {
        const KPPropertyDescription* p = entity->properties()[size_t(i)];
        bindPropertyValue(s, index, p, values[size_t(i)],
                          !p->isAttribute() && !static_cast<const KPRelationshipDescription*>(p)->entityColumnName().isEmpty());
    }
    sqlite3_bind_int64(s, index, rowID);
    if (sqlite3_step(s) != SQLITE_DONE) {
        kpSetError(error, sqliteError(QStringLiteral("Could not update %1").arg(entity->name())));
        sqlite3_reset(s);
        return false;
    }
    sqlite3_reset(s);
    return true;
}

bool KPPersistentStore::deleteRow(const KPManagedObjectID& id, KPError* error)
{
    const Table& t = tableFor(id.entity());
    QStringList sql{QStringLiteral("DELETE FROM %1 WHERE Z_PK = ?").arg(t.name)};
    sql += t.joinCleanup;
    for (const QString& text : sql) {
        sqlite3_stmt* s = statement(text, error);
        if (!s)
            return false;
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

bool KPPersistentStore::insertJoin(const KPRelationshipDescription* r, const KPManagedObjectID& source,
                                   const KPManagedObjectID& destination, qint64 position, KPError* error)
{
    sqlite3_stmt* s = statement(QStringLiteral("INSERT OR IGNORE INTO %1 (Z_SOURCE, Z_SOURCE_ENT, Z_DEST, Z_DEST_ENT, Z_POSITION) "
                                               "VALUES (?, ?, ?, ?, ?)")
                                    .arg(r->joinTable()),
                                error);
    if (!s)
        return false;
    const KPManagedObjectID& a = r->joinReversed() ? destination : source;
    const KPManagedObjectID& b = r->joinReversed() ? source : destination;
    sqlite3_bind_int64(s, 1, a.rowID());
    sqlite3_bind_int(s, 2, a.entity()->entityNumber());
    sqlite3_bind_int64(s, 3, b.rowID());
    sqlite3_bind_int(s, 4, b.entity()->entityNumber());
    sqlite3_bind_int64(s, 5, position);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) {
        kpSetError(error, sqliteError(QStringLiteral("Could not relate %1").arg(r->name())));
        return false;
    }
    return true;
}

bool KPPersistentStore::deleteJoin(const KPRelationshipDescription* r, const KPManagedObjectID& source,
                                   const KPManagedObjectID& destination, KPError* error)
{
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

bool KPPersistentStore::deleteAllJoins(const KPRelationshipDescription* r, const KPManagedObjectID& source, KPError* error)
{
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

bool KPPersistentStore::copyToPath(const QString& path, KPError* error)
{
    const QString temporary = path + QStringLiteral(".partial-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    sqlite3* target = openDatabase(temporary, false, true, error);
    if (!target)
        return false;
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", mDB, "main");
    int rc = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
    if (backup)
        sqlite3_backup_finish(backup);
    if (rc == SQLITE_DONE)
        rc = sqlite3_exec(target, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) == SQLITE_OK ? SQLITE_DONE : SQLITE_ERROR;
    const QString message = QString::fromUtf8(sqlite3_errmsg(target));
    sqlite3_close_v2(target);
    if (rc != SQLITE_DONE || ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        kpSetError(error, kpStoreError(KPFileWriteUnknownError, QStringLiteral("Could not copy the store to %1: %2").arg(path, message),
                                       {{KPFilePathErrorKey, path}}));
        return false;
    }
    return true;
}
