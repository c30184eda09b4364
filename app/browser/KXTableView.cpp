/*
 * Turns a right click into a row selection and a menu from the provider.
 */
#include "app/browser/KXTableView.h"

#include "app/browser/KXTableViewSupport.h"
#include "platform/ui/KPTableColumn.h"

#include <QContextMenuEvent>

KXTableView::KXTableView(QWidget* parent) : QTableView(parent) {}

QMenu* KXTableView::menuForEvent(const QPoint& position)
{
    if (!mMenuProvider)
        return nullptr;
    const QModelIndex item = indexAt(position);
    // Selecting first lets the provider build its menu from the new selection. A click below the
    // last row keeps the old selection and passes -1.
    kxSelectOnlyClickedRow(this, item, KPTableViewSelectionIsChangingNotification, KPTableViewSelectionDidChangeNotification);
    return mMenuProvider->tableViewMenuForRowAtIndex(this, item.isValid() ? item.row() : -1);
}

void KXTableView::contextMenuEvent(QContextMenuEvent* event)
{
    kxPopUpContextMenu(menuForEvent(event->pos()), event->globalPos());
}
