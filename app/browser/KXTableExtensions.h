#pragma once

#include <QList>
#include <QStringList>
#include <optional>

class KPTableColumn;
class QAbstractItemView;

// Column look-ups of tables and outlines (over KPTableColumns).
namespace KXTableExtensions {
// The view's columns with the identifiers, in the order of the identifiers; identifiers without
// a column are skipped.
QList<KPTableColumn*> columnsForIdentifiers(QAbstractItemView* table, const QStringList& identifiers);
// The identifiers of all columns ordered by header title (localised, case-insensitive). A
// column without a title is keyed by its identifier (logged); a title of one blank is replaced by
// the header tooltip, and a column left without a key is left out. Two columns with the same key
// give none (logged "Duplicate table column name").
std::optional<QStringList> tableColumnIdentifiersSortedByColumnTitle(QAbstractItemView* table);
} // namespace KXTableExtensions
