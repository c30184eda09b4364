/*
 * Makes the row under the pointer the table's selection and paints that selection beneath the
 * cells. Mouse moves reach pointerMovedTo, which compares the row and column with the last ones,
 * redraws the rows concerned and selects a new row; leaving the view clears the selection.
 * paintEvent lays the gradient on the viewport before the base class draws the cells, whose
 * delegate drops the selected state and lets the current action alter each cell.
 */
#include "shared/shell/KXMainActionsTableView.h"

#include "shared/shell/KXGradientSelectionDrawer.h"
#include "shared/shell/KXMainAction.h"

#include <QEnterEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <cmath>

namespace {
// Cells draw without their selected state (the gradient lies under them) and as the action
// adjusted them.
class KXMainActionsCellDelegate : public QStyledItemDelegate
{
public:
    explicit KXMainActionsCellDelegate(KXMainActionsTableView* table) : QStyledItemDelegate(table), mTable(table) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        const QVariant value = index.data(Qt::DisplayRole);
        // The exact type is asked for as well, because values of other types can convert to an
        // image.
        if (value.canConvert<QImage>() && value.metaType().id() == QMetaType::QImage) {
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->icon = QIcon(QPixmap::fromImage(value.value<QImage>()));
            option->decorationSize = value.value<QImage>().size();
            option->text.clear();
            option->features &= ~QStyleOptionViewItem::HasDisplay;
        }
        if (KXMainAction* action = mTable->cellDelegate()) {
            KXMainActionCell cell{mTable->columnIdentifier(index.column()), bool(option->state & QStyle::State_Enabled),
                                  option->icon.pixmap(option->decorationSize).toImage()};
            // A QImage gets a new cache key when it is replaced or modified, so comparing keys
            // around the call shows whether the action changed the picture without comparing
            // pixels.
            const qint64 shown = cell.image.cacheKey();
            action->willDisplayCell(cell, index.row());
            // The action can disable a cell but not enable one that the model has disabled.
            if (!cell.enabled)
                option->state &= ~QStyle::State_Enabled;
            if (cell.image.isNull()) {
                option->icon = QIcon();
                option->features &= ~QStyleOptionViewItem::HasDecoration;
            } else if (cell.image.cacheKey() != shown) {
                // The action gave the cell a picture of its own (the eject button).
                option->icon = QIcon(QPixmap::fromImage(cell.image));
                option->decorationSize = cell.image.size();
                option->features |= QStyleOptionViewItem::HasDecoration;
            }
        }
        option->palette.setColor(QPalette::Text, Qt::white);
    }

private:
    KXMainActionsTableView* mTable;
};
} // namespace

KXMainActionsTableView::KXMainActionsTableView(QWidget* parent) : QTableView(parent)
{
    // Without tracking, Qt sends move events just while a button is held, and hovering would
    // select nothing.
    setMouseTracking(true);
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    kxSetUpGradientSelectionTable(this);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // setItemDelegate takes no ownership; the delegate is freed as a child of the table.
    setItemDelegate(new KXMainActionsCellDelegate(this));
    setTableRowHeight(mRowHeight);
}

void KXMainActionsTableView::setTableRowHeight(qreal height)
{
    mRowHeight = height;
    // The header knows no spacing, so it is added to the section: the defaults 17 and 6 give rows
    // of 23 pixels.
    verticalHeader()->setDefaultSectionSize(int(std::lround(mRowHeight + mIntercellSpacing.height())));
}

void KXMainActionsTableView::setIntercellSpacing(const QSizeF& spacing)
{
    mIntercellSpacing = spacing;
    setTableRowHeight(mRowHeight);
}

int KXMainActionsTableView::numberOfRows() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

qreal KXMainActionsTableView::preferredHeight() const
{
    // Three rows at the defaults give 65 + 3 * 23 = 134.
    return 65.0 + numberOfRows() * (mRowHeight + mIntercellSpacing.height());
}

QString KXMainActionsTableView::columnIdentifier(int column) const
{
    // A column beyond the list gives an empty string.
    return mColumnIdentifiers.value(column);
}

void KXMainActionsTableView::selectOnlyRow(int row)
{
    if (!selectionModel())
        return;
    // rowAt answers -1 where there is no row, so moving the pointer past the last row empties the
    // selection.
    if (row < 0)
        selectionModel()->clearSelection();
    else
        selectionModel()->select(model()->index(row, 0, rootIndex()),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    viewport()->update();
}

void KXMainActionsTableView::deselectAll()
{
    if (selectionModel())
        selectionModel()->clearSelection();
    viewport()->update();
}

void KXMainActionsTableView::setNeedsDisplayInRow(int row)
{
    if (row < 0)
        return;
    viewport()->update(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
}

void KXMainActionsTableView::enterEvent(QEnterEvent* event)
{
    QTableView::enterEvent(event);
    mMouseOverView = true;
}

void KXMainActionsTableView::leaveEvent(QEvent* event)
{
    QTableView::leaveEvent(event);
    mMouseOverView = false;
    // The row is redrawn before mMouseOverRow is reset below, since its number is needed here.
    // Resetting mLastOverRow makes a return to the same row count as a change, so that row is
    // selected again.
    setNeedsDisplayInRow(mMouseOverRow);
    deselectAll();
    mMouseOverRow = -1;
    mLastOverRow = -1;
}

void KXMainActionsTableView::mouseMoveEvent(QMouseEvent* event)
{
    QTableView::mouseMoveEvent(event);
    pointerMovedTo(event->position().toPoint());
}

void KXMainActionsTableView::pointerMovedTo(const QPoint& position)
{
    if (!mMouseOverView)
        return;
    mMouseOverRow = rowAt(position.y());
    mMouseOverColumn = columnAt(position.x());
    // Going from row 1 to row 2 redraws row 1, then records and selects row 2.
    if (mLastOverRow != mMouseOverRow) {
        setNeedsDisplayInRow(mLastOverRow);
        mLastOverRow = mMouseOverRow;
        selectOnlyRow(mMouseOverRow);
    }
    if (mLastOverColumn != mMouseOverColumn) {
        // mLastOverRow already equals the new row here, so a change of column redraws the row the
        // pointer is on now.
        setNeedsDisplayInRow(mLastOverRow);
        mLastOverColumn = mMouseOverColumn;
    }
    setNeedsDisplayInRow(mMouseOverRow);
}

void KXMainActionsTableView::paintEvent(QPaintEvent* event)
{
    {
        // The inner scope ends this painter before the base class opens its own on the viewport,
        // as a widget can be painted by one painter at a time.
        QPainter painter(viewport());
        KXGradientSelectionDrawer::drawGradientSelectionInTableView(painter, this, event->rect());
    }
    QTableView::paintEvent(event);
}

bool KXMainActionsTableView::event(QEvent* event)
{
    // The selection gradient depends on whether the window is active.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        viewport()->update();
    return QTableView::event(event);
}
