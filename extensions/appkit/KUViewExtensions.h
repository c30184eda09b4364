#pragma once

#include <QModelIndex>
#include <QString>
#include <QVariant>
#include <functional>

class QTabWidget;
class QTableView;
class QTreeView;
class QWidget;

// The roles through which the view groups read a column's identifier (horizontal header data)
// and a row's represented object (item data).
inline constexpr int KUColumnIdentifierRole = Qt::UserRole + 0x4b55;
inline constexpr int KURepresentedObjectRole = Qt::UserRole + 0x4b56;
// The dynamic property holding a tab page's identifier.
inline constexpr const char* KUTabIdentifierProperty = "identifier";

// NSTableView(KUExtensions): the position of the first column whose identifier equals the
// given one; the number of columns when none does.
namespace KUTableViewExtensions {
int indexOfColumn(const QTableView* table, const QString& identifier);
}

// NSOutlineView(KURepresentedObject) and (KUEnumeration), over the visible rows of a tree view.
namespace KUOutlineViewExtensions {
// Walks the rows from 0: a row whose item has no represented object gives -1 at once; the row
// whose represented object is the very same object answers; -1 when none does.
int rowForRepresentedObject(const QTreeView* outline, const QVariant& object);
using RowBlock = std::function<void(const QModelIndex& item, int row)>;
// Every row from 0 on; rows the block expands are visited.
void enumerateAllRowItems(QTreeView* outline, const RowBlock& block);
// The rows selected at the start, in ascending row order.
void enumerateSelectedRowItems(QTreeView* outline, const RowBlock& block);
} // namespace KUOutlineViewExtensions

// NSTabView(KUExtensions): the first page, in tab order, whose identifier equals the argument.
namespace KUTabWidgetExtensions {
QWidget* tabViewItemWithIdentifier(const QTabWidget* tabs, const QString& identifier);
}
