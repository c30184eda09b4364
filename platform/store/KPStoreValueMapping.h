#pragma once

// The mapping between attribute values and their SQL form, and the binding and reading of
// SQL values on statements (kpStoreValueToSQL and kpStoreValueFromSQL are declared with the
// store, which the migration uses).
#include <QString>
#include <QVariant>

struct sqlite3_stmt;
class KPAttributeDescription;

void kpStoreBindSQL(sqlite3_stmt* statement, int index, const QVariant& value);
QVariant kpStoreColumnSQL(sqlite3_stmt* statement, int column);
QString kpStoreSQLType(const KPAttributeDescription* attribute);
