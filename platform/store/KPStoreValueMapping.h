#pragma once

// The mapping between attribute values and their SQL form, and the binding and reading of
// SQL values on statements (kpStoreValueToSQL and kpStoreValueFromSQL are declared with the
// store, which the migration uses).
#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;
class KPAttributeDescription;

void kpStoreBindSQL(sqlite3_stmt* statement, int index, const QVariant& value);
QVariant kpStoreColumnSQL(sqlite3_stmt* statement, int column);
QString kpStoreSQLType(const KPAttributeDescription* attribute);

// " COLLATE KPUTF16": strings in UTF-16 code unit order, as in memory. Registered on each
// connection before its first statement.
QString kpStoreUTF16Collate();
bool kpStoreRegisterCollations(sqlite3* db);

// The value as the attribute's type stores it (an integer of its width, a finite real, valid
// text and dates, property-list values for transformables): false with the reason when the
// value cannot reach the file as given.
bool kpStoreCoerceValue(const KPAttributeDescription* attribute, const QVariant& given, QVariant& out, QString* reason);
