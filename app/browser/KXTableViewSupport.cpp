/*
 * Holds the helpers that tables and outlines share. Two of them convert between a tree's indexes
 * and its display rows by walking down from the top, so their cost grows with the row number. The
 * others select and announce a clicked row, show its menu, and prepare a view for gradient
 * selection.
 */
#include "app/browser/KXTableViewSupport.h"

#include "platform/core/KPNotificationCenter.h"
#include "shared/shell/KXGradientSelectionDrawer.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>

int kxOutlineRowForItem(const QTreeView* outline, const QModelIndex& item)
{
    if (!item.isValid() || !outline->model())
        return -1;
    // The walk starts in column 0, so an item from another column is first mapped to its row's
    // first cell.
    const QModelIndex target = item.siblingAtColumn(0);
    int row = 0;
    // indexBelow() skips the children of collapsed items. With A expanded over A1 and followed by
    // B, the rows are 0, 1 and 2; with A collapsed, B is row 1 and A1 gives -1.
    for (QModelIndex index = outline->model()->index(0, 0, outline->rootIndex()); index.isValid();
         index = outline->indexBelow(index), ++row) {
        if (index == target)
            return row;
    }
    return -1;
}

QModelIndex kxOutlineItemAtRow(const QTreeView* outline, int row)
{
    if (row < 0 || !outline->model())
        return {};
    QModelIndex index = outline->model()->index(0, 0, outline->rootIndex());
    // A row past the end stops the walk with an invalid index, which is then returned.
    for (int at = 0; index.isValid() && at < row; ++at)
        index = outline->indexBelow(index);
    return index;
}

void kxSelectOnlyClickedRow(QAbstractItemView* view, const QModelIndex& item, const QString& isChangingNotification,
                            const QString& didChangeNotification)
{
    if (!item.isValid() || !view->selectionModel())
        return;
    // The selection changes before either post, so observers of both notifications already see the
    // new row.
    view->selectionModel()->select(item, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    KPNotificationCenter& center = KPNotificationCenter::defaultCenter();
    center.post(isChangingNotification, view);
    center.post(didChangeNotification, view);
}

void kxPopUpContextMenu(QMenu* menu, const QPoint& globalPosition)
{
    if (menu && !menu->isEmpty())
        menu->popup(globalPosition);
}

namespace {
class KXGradientSelectionRepaint : public QObject
{
public:
    // The view is also the parent, so the filter is deleted with it and needs no other owner.
    explicit KXGradientSelectionRepaint(QAbstractItemView* view) : QObject(view), mView(view) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            mView->viewport()->update();
            break;
        default:
            break;
        }
        // The event is only watched; false lets the view handle it as usual.
        return false;
    }

private:
    QAbstractItemView* mView;
};
} // namespace

void kxSetUpGradientSelectionView(QAbstractItemView* view)
{
    view->installEventFilter(new KXGradientSelectionRepaint(view));
    kxClearSelectionHighlight(view);
    QPalette palette = view->palette();
    // Each group copies its own text colour, so selected cells in a disabled view keep the
    // disabled colour.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::HighlightedText, palette.color(group, QPalette::Text));
    view->setPalette(palette);
}
