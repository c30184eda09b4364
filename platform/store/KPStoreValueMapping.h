#pragma once

// The mapping between attribute values and their SQL form, and the binding and reading of
// SQL values on statements (kpStoreValueToSQL and kpStoreValueFromSQL are declared with the
// store, which the migration uses).
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class KPAttributeDescription;
class KPError;
class KPStorePredicate;

void kpStoreBindSQL(sqlite3_stmt* statement, int index, const QVariant& value);
QVariant kpStoreColumnSQL(sqlite3_stmt* statement, int column);
// The attribute's value of a column that is not NULL (its sqlite3_column_type given), as
// kpStoreValueFromSQL(attribute, kpStoreColumnSQL(...)) gives it, read straight from the column
// for the usual pairs of attribute and column type.
QVariant kpStoreValueFromColumn(const KPAttributeDescription* attribute, sqlite3_stmt* statement, int column, int columnType);
QString kpStoreSQLType(const KPAttributeDescription* attribute);

// " COLLATE KPUTF16": strings in UTF-16 code unit order, as in memory. Registered on each
// connection before its first statement.
QString kpStoreUTF16Collate();
bool kpStoreRegisterCollations(sqlite3* db);

// The value as the attribute's type stores it (an integer of its width, a finite real, valid
// text and dates, property-list values for transformables): false with the reason when the
// value cannot reach the file as given. Without out, only whether it can (nothing is built).
bool kpStoreCoerceValue(const KPAttributeDescription* attribute, const QVariant& given, QVariant* out, QString* reason);
// False with a validation error (1550 naming the key path) when a comparison of the predicate
// holds a text constant with a lone surrogate: SQL would bind it as "?" and match what memory
// never matches, so a fetch or count refuses it, as a save refuses such a value.
bool kpStoreCheckPredicateConstants(const KPStorePredicate* predicate, KPError* error);

// A value in the form it is bound to a statement, prepared before a save takes the coordinator
// lock so that the lock covers only the SQL. Text and blobs point into a KPStoreBoundBytes of
// the same save. A to-one whose target has no row yet is Temporary (the identifier's serial
// number) until the save resolves it to the row id it assigned.
struct KPStoreBoundValue
{
    enum Kind : quint8 { Null, Integer, Real, Text, Blob, Temporary };
    Kind kind = Null;
    quint32 size = 0; // bytes of text and blobs
    union {
        qint64 integer = 0;
        double real;
        const char* bytes;
    };
};

// The bytes of prepared text and blobs: a few large blocks instead of one allocation each.
class KPStoreBoundBytes
{
public:
    const char* copy(const char* data, size_t size);
    // Room for size bytes (at most a quarter of a block), written by the caller; commit says
    // how many it wrote.
    char* reserve(size_t size);
    void commit(size_t used) { mUsed += used; }
    void clear();

private:
    std::vector<std::unique_ptr<char[]>> mBlocks;
    size_t mUsed = 0;
    size_t mCapacity = 0;
};

// The attribute's value as bound (its SQL form, kpStoreValueToSQL); false when the text or
// blob is longer than a statement takes.
bool kpStorePrepareBoundValue(const KPAttributeDescription* attribute, const QVariant& value, KPStoreBoundBytes& bytes,
                              KPStoreBoundValue& out);
void kpStoreBindPrepared(sqlite3_stmt* statement, int index, const KPStoreBoundValue& value);
