/*
 * Paints the activity list and supplies its context menu, while a work delegate decides row
 * colours, row heights and cell appearance. Painting goes in layers: paintEvent first fills the
 * row backgrounds, then the base class draws over them, and the item delegate adds texts and
 * progress bars without a background of their own. View and item delegate both identify a row to
 * the work delegate by its tree node. The menu's commands go to the shared selection controller
 * and act on its selection, so a row clicked outside the selection is selected before the menu is
 * built.
 */
#include "app/activity/KXActivityOutlineView.h"

#include "app/activity/KXWorkOutlineModel.h"
#include "app/activity/KXWorkSelectionController.h"
#include "platform/ui/KPResponder.h"
#include "platform/ui/KPTreeModel.h"
#include "ui/kit/KIColorizer.h"
#include "ui/kit/KIIndicatorCells.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>

namespace {
QColor kxWorkListBackground()
{
    const QColor color = KIColorizer::colorForIdentifier(QStringLiteral("center.content.background")).value<QColor>();
    return color.isValid() ? color : QColor(47, 47, 47);
}
} // namespace

KXActivityOutlineView::KXActivityOutlineView(QWidget* parent) : KXGradientSelectionOutlineView(parent)
{
    setAlternatingRowColors(false);
    // Heights come from the work delegate item by item; with uniform heights QTreeView would
    // measure one row and apply its height to the rest.
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setItemDelegate(new KXWorkOutlineItemDelegate(this));
}

KXActivityOutlineView::~KXActivityOutlineView() = default;

// Gives null for an invalid index and also when the model is not itself a KPTreeModel, so callers
// pass on a node that may be null.
KPTreeNode* KXActivityOutlineView::nodeForIndex(const QModelIndex& index) const
{
    const auto* tree = dynamic_cast<const KPTreeModel*>(model());
    return tree && index.isValid() ? tree->nodeForIndex(index) : nullptr;
}

void KXActivityOutlineView::drawRowInRect(QPainter& painter, const QRectF& rect, const QColor& color)
{
    painter.fillRect(rect, color);
}

// Fills the rows the clip touches, then the space beneath the last one. With a clip from 0 to 99
// and two rows of 40, the rows end at 80 and the remaining fill is 99 + 1 - 80 = 20 high.
void KXActivityOutlineView::drawBackgroundInClipRect(QPainter& painter, const QRect& clipRect)
{
    painter.save();
    painter.fillRect(clipRect, kxWorkListBackground());
    int bottom = 0;
    bool drewRow = false;
    // Starts at the row under the clip's top edge, so rows scrolled away above cost nothing;
    // indexBelow then also steps into expanded children.
    for (QModelIndex index = indexAt(QPoint(0, std::max(clipRect.top(), 0))); index.isValid(); index = indexBelow(index)) {
        const QRect row = visualRect(index.siblingAtColumn(0));
        if (row.top() > clipRect.bottom())
            break;
        // Only top and height are taken from the row: the rectangle of column 0 starts after the
        // indentation and ends with the column, whereas the colour has to span the whole clip.
        const QRectF rect(clipRect.left(), row.top(), clipRect.width(), row.height());
        if (mWorkDelegate)
            drawRowInRect(painter, rect, mWorkDelegate->outlineViewColorOfRowByItem(*this, nodeForIndex(index)));
        // One past the row's last pixel, unlike QRect::bottom(), so the fill below starts without
        // a gap or overlap.
        bottom = row.top() + row.height();
        drewRow = true;
    }
    if (!drewRow && model() && model()->rowCount(rootIndex()) > 0) {
        // The clip lies wholly above or below the rows: below, when the last row ends above it.
        const QModelIndex first = model()->index(0, 0, rootIndex());
        // If the first row starts beneath the clip, this value makes the fill below it empty.
        // Otherwise the rows end above the clip and all of it is filled.
        if (visualRect(first).top() > clipRect.bottom())
            bottom = clipRect.bottom() + 1;
        else
            bottom = clipRect.top();
    }
    // The null node asks the work delegate for the colour of the area without rows, so its colour
    // method has to accept null.
    if (clipRect.bottom() >= bottom && mWorkDelegate)
        drawRowInRect(painter, QRectF(clipRect.left(), bottom, clipRect.width(), clipRect.bottom() + 1 - bottom),
                      mWorkDelegate->outlineViewColorOfRowByItem(*this, nullptr));
    painter.restore();
}

void KXActivityOutlineView::paintEvent(QPaintEvent* event)
{
    {
        // The inner scope ends this painter before the base class opens its own: Qt allows only
        // one active painter on a widget at a time.
        QPainter painter(viewport());
        drawBackgroundInClipRect(painter, event->rect());
    }
    KXGradientSelectionOutlineView::paintEvent(event);
}

QMenu* KXActivityOutlineView::menuForEvent(const QPoint& position)
{
    const QModelIndex hit = indexAt(position);
    if (!hit.isValid())
        return nullptr;
    // A click inside a selection of several rows keeps it, so the command applies to them all; a
    // click elsewhere replaces the selection with that row.
    if (selectionModel() && !selectionModel()->isRowSelected(hit.row(), hit.parent()))
        selectionModel()->select(hit, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    KXWorkSelectionController& selection = KXWorkSelectionController::sharedController();
    if (selection.selectedWorkItems().isEmpty())
        return nullptr;
    // The view owns the menu, and building a new one deletes the last, so the returned pointer
    // holds only until the next call. It has to outlive contextMenuEvent, because popup() returns
    // while the menu is still open.
    mMenu = std::make_unique<QMenu>();
    const auto addItem = [&](const QString& title, const QString& action, void (KXWorkSelectionController::*send)()) {
        QAction* item = mMenu->addAction(title);
        item->setData(action);
        QString newTitle;
        // Validation happens once, as the menu is built, and may also supply a title that replaces
        // the given one.
        item->setEnabled(selection.validateMenuItem(KPValidatedItem(action, 0, title), &newTitle));
        if (!newTitle.isEmpty())
            item->setText(newTitle);
        // The weak reference makes a command chosen after the controller has gone do nothing.
        const std::weak_ptr<KPObject> target = selection.weak_from_this();
        QObject::connect(item, &QAction::triggered, mMenu.get(), [target, send] {
            if (const auto controller = std::static_pointer_cast<KXWorkSelectionController>(target.lock()))
                ((*controller).*send)();
        });
    };
    // Outside the history a job can only be aborted; in the history it can be restarted, wholly or
    // for its failed tasks, or marked as read.
    if (selection.currentSelectedPart() != KXWorkSelectionController::HistoryPart) {
        addItem(KXAbortAllSubtasksTitle, QStringLiteral("abortSelectedJob:"), &KXWorkSelectionController::abortSelectedJob);
    } else {
        addItem(KXRestartAllSubtasksTitle, QStringLiteral("restartAllTasksOfSelectedJob:"),
                &KXWorkSelectionController::restartAllTasksOfSelectedJob);
        addItem(KXRestartOnlyFailedSubtasksTitle, QStringLiteral("restartFailedTasksOfSelectedJob:"),
                &KXWorkSelectionController::restartFailedTasksOfSelectedJob);
        addItem(KXMarkAsReadTitle, QStringLiteral("markSelectionAsRead:"), &KXWorkSelectionController::markSelectionAsRead);
    }
    return mMenu.get();
}

void KXActivityOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    if (QMenu* menu = menuForEvent(viewport()->mapFrom(this, event->pos())))
        menu->popup(event->globalPos());
    // Accepted even when there is no menu, so that the event does not travel on to the parent
    // widget.
    event->accept();
}

KXWorkOutlineItemDelegate::KXWorkOutlineItemDelegate(KXActivityOutlineView* outlineView)
    : QStyledItemDelegate(outlineView), mOutlineView(outlineView)
{
}

// Without a work delegate the default appearance is returned unchanged.
KXWorkCellAppearance KXWorkOutlineItemDelegate::appearanceFor(const QModelIndex& index) const
{
    KXWorkCellAppearance appearance;
    if (mOutlineView && mOutlineView->workDelegate())
        mOutlineView->workDelegate()->outlineViewWillDisplayCell(*mOutlineView, appearance,
                                                                 KXWorkOutlineModel::columnIdentifiers().value(index.column()),
                                                                 mOutlineView->nodeForIndex(index));
    return appearance;
}

void KXWorkOutlineItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const KXWorkCellAppearance appearance = appearanceFor(index);
    if (index.column() == KXWorkOutlineModel::columnOfIdentifier(QStringLiteral("progress"))) {
        KIProgressIndicatorCell cell;
        cell.setMinValue(0);
        cell.setMaxValue(1);
        cell.setDoubleValue(index.data(KXWorkOutlineModel::ProgressRole).toDouble());
        cell.setHeight(appearance.progressBarHeight);
        const QRectF frame = option.rect;
        const double height = appearance.progressBarHeight;
        // The bar is centred vertically and inset by 2 on each side: a cell at left 10, top 40,
        // 100 wide and 20 high with a bar height of 8 gives a bar at 12, 46 that is 96 wide.
        cell.drawWithFrame(painter, QRectF(frame.left() + 2, frame.center().y() - height / 2, frame.width() - 4, height),
                           mOutlineView);
        return;
    }
    QStyleOptionViewItem styled(option);
    initStyleOption(&styled, index);
    // This and the following overrides must come after initStyleOption, which fills the same
    // fields from the model.
    styled.displayAlignment = Qt::AlignLeft | Qt::AlignTop;
    if (appearance.textColor.isValid()) {
        styled.palette.setColor(QPalette::Text, appearance.textColor);
        styled.palette.setColor(QPalette::HighlightedText, appearance.textColor);
    }
    styled.state &= ~QStyle::State_Selected;
    styled.state &= ~QStyle::State_HasFocus;
    // A background brush from the model would cover the row colour already painted beneath.
    styled.backgroundBrush = Qt::NoBrush;
    // Drawn as unselected: the selection is the gradient beneath.
    QStyle* style = styled.widget ? styled.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &styled, painter, styled.widget);
}

QSize KXWorkOutlineItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The base class's width is kept; the height is the work delegate's, with any fraction cut
    // off.
    if (mOutlineView && mOutlineView->workDelegate())
        size.setHeight(int(
            mOutlineView->workDelegate()->outlineViewHeightOfRowByItem(*mOutlineView, mOutlineView->nodeForIndex(index))));
    return size;
}
