#pragma once

#include <QString>

class QAbstractItemView;

// The column notifications of tables (trees post KPOutlineViewColumnDidMoveNotification through
// KPTableColumns), with the view as object.
inline const QString KPTableViewColumnDidMoveNotification = QStringLiteral("NSTableViewColumnDidMoveNotification");
inline const QString KPTableViewColumnDidResizeNotification = QStringLiteral("NSTableViewColumnDidResizeNotification");
inline const QString KPOutlineViewColumnDidResizeNotification = QStringLiteral("NSOutlineViewColumnDidResizeNotification");

// The saved column state of a table or tree view in the standard user defaults. With automatic
// saving on and an autosave name set, every column move, resize or change of visibility and every
// change of the sort indicator writes three keys:
// - "NSTableView Columns <name>": the columns in display order, each {"Identifier", "Width"};
// - "NSTableView Hidden Columns <name>": the identifiers of the hidden columns;
// - "NSTableView Sort Ordering <name>": [] or [{"Identifier", "Ascending"}].
// Setting the autosave name reads them back (whatever is stored; columns the state does not know
// stay behind the known ones). The state names columns, never header sections, so it survives a
// change of the columns. Moves and resizes post the column notifications above.
namespace KPTableColumnAutosave {
QString columnsKey(const QString& autosaveName);
QString hiddenColumnsKey(const QString& autosaveName);
QString sortOrderingKey(const QString& autosaveName);

bool autosaveTableColumns(QAbstractItemView* view);
void setAutosaveTableColumns(QAbstractItemView* view, bool autosave);
QString autosaveName(QAbstractItemView* view);
void setAutosaveName(QAbstractItemView* view, const QString& name);
} // namespace KPTableColumnAutosave
