#pragma once

#include <QModelIndex>
#include <QString>
#include <functional>

class QAbstractItemView;
class QMenu;
class QPoint;
class QTreeView;

// What the context-menu tables and outlines share: display rows of a tree view, the right click
// that selects its row, and the menu shown for it.

// The tree view's visible rows counted from the top (-1 for an index that is not shown) and the
// index of such a row (invalid out of range).
int kxOutlineRowForItem(const QTreeView* outline, const QModelIndex& item);
QModelIndex kxOutlineItemAtRow(const QTreeView* outline, int row);

// A right click on an item: the item's row becomes the only selected row and the two
// notifications are posted in order with the view as object; an invalid item (no row hit)
// leaves the selection alone and posts nothing.
void kxSelectOnlyClickedRow(QAbstractItemView* view, const QModelIndex& item, const QString& isChangingNotification,
                            const QString& didChangeNotification);

// Pops the menu up at the global point, unless there is none or it holds no item.
void kxPopUpContextMenu(QMenu* menu, const QPoint& globalPosition);

// A view whose selection is painted beneath its cells: the palette makes cells draw as
// unselected, and focus and window activation repaint the viewport (they choose the gradient).
void kxSetUpGradientSelectionView(QAbstractItemView* view);
