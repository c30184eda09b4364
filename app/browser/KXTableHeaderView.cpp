/*
 * Notes which column a context-menu request hits, then lets QHeaderView handle the event.
 */
#include "app/browser/KXTableHeaderView.h"

#include <QContextMenuEvent>

KXTableHeaderView::KXTableHeaderView(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent) {}

qint32 KXTableHeaderView::recordColumnAt(const QPoint& position)
{
    // A visual index follows the order on screen, so it changes when sections are moved.
    mLastClickedColumnIndex = visualIndexAt(orientation() == Qt::Horizontal ? position.x() : position.y());
    return mLastClickedColumnIndex;
}

void KXTableHeaderView::contextMenuEvent(QContextMenuEvent* event)
{
    recordColumnAt(event->pos());
    QHeaderView::contextMenuEvent(event);
}
