/*
 * Paints gradients behind a table's selected rows and changes the selection by row number. Both
 * selection calls go through the selection model, and its changes arrive in selectionChanged,
 * which repaints the viewport.
 */
#include "app/browser/KXGradientSelectionTableView.h"

#include "app/browser/KXTableViewSupport.h"
#include "platform/core/KPIndexSet.h"
#include "shared/shell/KXGradientSelectionDrawer.h"

#include <QPaintEvent>
#include <QPainter>

KXGradientSelectionTableView::KXGradientSelectionTableView(QWidget* parent) : QTableView(parent)
{
    kxSetUpGradientSelectionView(this);
}

void KXGradientSelectionTableView::selectRowIndexes(const KPIndexSet& rows, bool extendSelection)
{
    if (!selectionModel() || !model())
        return;
    // Gathering the rows first makes one select call. Column 0 stands for its row, as the Rows
    // flag widens it. With no rows, ClearAndSelect empties the selection and Select leaves it
    // alone.
    QItemSelection selection;
    for (const qsizetype row : rows)
        selection.select(model()->index(int(row), 0, rootIndex()), model()->index(int(row), 0, rootIndex()));
    selectionModel()->select(selection, (extendSelection ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
                                            QItemSelectionModel::Rows);
    viewport()->update();
}

void KXGradientSelectionTableView::deselectRow(int row)
{
    if (!selectionModel() || !model())
        return;
    selectionModel()->select(model()->index(row, 0, rootIndex()), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    viewport()->update();
}

void KXGradientSelectionTableView::paintEvent(QPaintEvent* event)
{
    {
        // The block ends this painter before QTableView opens its own: a device takes only one
        // active painter at a time.
        QPainter painter(viewport());
        KXGradientSelectionDrawer::drawGradientSelectionInTableView(painter, this, event->rect());
    }
    QTableView::paintEvent(event);
}

void KXGradientSelectionTableView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTableView::selectionChanged(selected, deselected);
    viewport()->update();
}
