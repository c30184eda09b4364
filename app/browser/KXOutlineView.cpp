/*
 * Turns a context menu event into a question to the menu provider and pops up the answer at the
 * event's global position.
 */
#include "app/browser/KXOutlineView.h"

#include "app/browser/KXTableViewSupport.h"
#include "platform/ui/KPTableColumn.h"

#include <QContextMenuEvent>

KXOutlineView::KXOutlineView(QWidget* parent) : QTreeView(parent) {}

QMenu* KXOutlineView::menuForEvent(const QPoint& position)
{
    if (!mMenuProvider)
        return nullptr;
    const QModelIndex item = indexAt(position);
    // Selecting comes before the provider is asked, so a provider that reads the selection finds
    // the clicked row there.
    kxSelectOnlyClickedRow(this, item, KPOutlineViewSelectionIsChangingNotification,
                           KPOutlineViewSelectionDidChangeNotification);
    return mMenuProvider->outlineViewMenuForRowAtIndex(this, kxOutlineRowForItem(this, item));
}

void KXOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    kxPopUpContextMenu(menuForEvent(event->pos()), event->globalPos());
}
