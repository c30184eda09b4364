/*
 * Extends a tree view with a gradient selection painted beneath its rows and with selection by
 * visible row number. Row numbers are translated into model indexes before they reach the
 * selection model. Selection changes schedule a repaint of the whole viewport, not just of the
 * changed rows.
 */
#include "app/browser/KXGradientSelectionOutlineView.h"

#include "app/browser/KXTableViewSupport.h"
#include "platform/core/KPIndexSet.h"
#include "shared/shell/KXGradientSelectionDrawer.h"

#include <QPaintEvent>
#include <QPainter>

KXGradientSelectionOutlineView::KXGradientSelectionOutlineView(QWidget* parent) : QTreeView(parent)
{
    kxSetUpGradientSelectionView(this);
}

void KXGradientSelectionOutlineView::selectRowIndexes(const KPIndexSet& rows, bool extendSelection)
{
    if (!selectionModel() || !model())
        return;
    // The rows are ascending: one walk down the visible rows finds them all.
    QItemSelection selection;
    QModelIndex item = kxOutlineItemAtRow(this, 0);
    qsizetype at = 0;
    // For rows 2 and 5 the walk takes two steps, then three more. A row past the last visible one
    // ends it, and the rows found so far are still selected.
    for (const qsizetype row : rows) {
        for (; item.isValid() && at < row; ++at)
            item = indexBelow(item);
        if (!item.isValid())
            break;
        selection.select(item, item);
    }
    // Without extendSelection an empty set of rows clears the selection; with it, nothing changes.
    selectionModel()->select(selection, (extendSelection ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
                                            QItemSelectionModel::Rows);
    viewport()->update();
}

void KXGradientSelectionOutlineView::deselectRow(int row)
{
    if (!selectionModel() || !model())
        return;
    selectionModel()->select(kxOutlineItemAtRow(this, row), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    viewport()->update();
}

void KXGradientSelectionOutlineView::paintEvent(QPaintEvent* event)
{
    {
        // The inner scope ends this painter before QTreeView::paintEvent opens its own, as Qt
        // allows one active painter per device.
        QPainter painter(viewport());
        KXGradientSelectionDrawer::drawGradientSelectionInOutlineView(painter, this, event->rect());
    }
    paintRows(event);
}

void KXGradientSelectionOutlineView::paintRows(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
}

void KXGradientSelectionOutlineView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    viewport()->update();
}
