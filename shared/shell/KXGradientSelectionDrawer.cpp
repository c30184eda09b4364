/*
 * Turns the selected rows of a table or tree into viewport rectangles and fills each with a
 * vertical two-colour gradient, picked by whether the view has keyboard focus. A table's selection
 * is reduced to sorted row runs, which are cached on its selection model and binary-searched for
 * the part on screen. A tree is walked row by row instead, since its rows are numbered per parent.
 * Both paths end in drawRuns(), which clips the painting. The set-up functions at the end make the
 * style's own highlight transparent so that it doesn't hide the gradient.
 */
#include "shared/shell/KXGradientSelectionDrawer.h"

#include "shared/shell/KXXandorackColorProvider.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLinearGradient>
#include <QPainter>
#include <QTableView>
#include <QTreeView>
#include <algorithm>

// The gradient runs from the top edge to the bottom edge of this very rect, so a rect cut down to
// its visible part would show different colours while scrolling. Callers therefore pass the full
// run and leave the cutting to the painter's clip.
void KXGradientSelectionDrawer::drawGradientInRect(QPainter& painter, const QRectF& rect, const Gradient& gradient)
{
    QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
    fill.setColorAt(0, gradient.start);
    fill.setColorAt(1, gradient.end);
    painter.fillRect(rect, fill);
}

// A null view is not key. An open popup is accepted beside the active window because it may take
// input without being the active one.
bool KXGradientSelectionDrawer::isViewKey(const QWidget* view)
{
    if (!view)
        return false;
    const QWidget* window = view->window();
    const bool windowIsKey = window->isActiveWindow() || window == QApplication::activePopupWidget();
    if (!windowIsKey)
        return false;
    const QWidget* focus = QApplication::focusWidget();
    // The ancestor test lets focus in a child, such as an editor opened in a cell, still count as
    // focus in the view.
    return focus && (focus == view || view->isAncestorOf(focus));
}

KXGradientSelectionDrawer::Gradient KXGradientSelectionDrawer::themeGradient(bool primary)
{
    const QString& start = primary ? KXColorKeyTableSelectionPrimaryStart : KXColorKeyTableSelectionSecondaryStart;
    const QString& end = primary ? KXColorKeyTableSelectionPrimaryEnd : KXColorKeyTableSelectionSecondaryEnd;
    return {KIColorizer::colorForIdentifier(start).value<QColor>(), KIColorizer::colorForIdentifier(end).value<QColor>()};
}

KXGradientSelectionDrawer::Gradient KXGradientSelectionDrawer::gradientForView(const QWidget* view)
{
    return themeGradient(isViewKey(view));
}

namespace {
QList<QPair<int, int>> kxSelectedRowRuns(const QItemSelectionModel* selection);

// The runs of a selection model, kept until its selection or its model changes, so that a paint
// looks up only the runs on screen.
class KXSelectionRunCache : public QObject
{
public:
    // The selection model becomes the parent, so the cache is deleted with it and mSelection
    // cannot dangle.
    explicit KXSelectionRunCache(QItemSelectionModel* selection) : QObject(selection), mSelection(selection)
    {
        // The class has no Q_OBJECT macro, so findChild() cannot tell it from other QObject
        // children by type; this name is what identifies it and must match the one in
        // kxSelectionRunCache().
        setObjectName(QStringLiteral("KXSelectionRunCache"));
        const auto invalidate = [this] { mValid = false; };
        connect(selection, &QItemSelectionModel::selectionChanged, this, invalidate);
        connect(selection, &QItemSelectionModel::modelChanged, this, invalidate);
        if (const QAbstractItemModel* model = selection->model()) {
            // Inserted, removed or moved rows can shift the selected row numbers without a
            // selectionChanged signal, and a model reset clears the selection silently, so the
            // model's own signals are needed as well.
            connect(model, &QAbstractItemModel::modelReset, this, invalidate);
            connect(model, &QAbstractItemModel::rowsInserted, this, invalidate);
            connect(model, &QAbstractItemModel::rowsRemoved, this, invalidate);
            connect(model, &QAbstractItemModel::rowsMoved, this, invalidate);
            connect(model, &QAbstractItemModel::layoutChanged, this, invalidate);
        }
    }
    // Signals only mark the runs stale; they are rebuilt here on the next request, so many changes
    // between two paints cost one rebuild. The reference points into the cache, and a later call
    // may replace its contents.
    const QList<QPair<int, int>>& runs()
    {
        if (!mValid) {
            mRuns = kxSelectedRowRuns(mSelection);
            mValid = true;
        }
        return mRuns;
    }

private:
    QItemSelectionModel* mSelection;
    QList<QPair<int, int>> mRuns;
    bool mValid = false;
};

// Creates the cache on first use. The new object is owned by the selection model, so nobody
// deletes it here.
KXSelectionRunCache& kxSelectionRunCache(QItemSelectionModel* selection)
{
    auto* cache =
        selection->findChild<KXSelectionRunCache*>(QStringLiteral("KXSelectionRunCache"), Qt::FindDirectChildrenOnly);
    return cache ? *cache : *new KXSelectionRunCache(selection);
}

// Columns are ignored: a range adds its rows even if it covers only some of their cells.
QList<QPair<int, int>> kxSelectedRowRuns(const QItemSelectionModel* selection)
{
    QList<QPair<int, int>> ranges;
    const QItemSelection selected = selection->selection();
    ranges.reserve(selected.size());
    for (const QItemSelectionRange& range : selected) {
        if (range.isValid())
            ranges.append({range.top(), range.bottom()});
    }
    // Ranges come in selection order; most often already sorted.
    if (!std::is_sorted(ranges.begin(), ranges.end()))
        std::sort(ranges.begin(), ranges.end());
    QList<QPair<int, int>> runs;
    for (const QPair<int, int>& range : ranges) {
        // The + 1 joins ranges that merely touch, and max() keeps the longer end when one range
        // lies inside another. Ranges (5,7), (1,2), (3,3) sort to (1,2), (3,3), (5,7); 3 <= 2 + 1
        // extends the first run to (1,3), while 5 <= 3 + 1 fails and starts (5,7).
        if (!runs.isEmpty() && range.first <= runs.last().second + 1)
            runs.last().second = std::max(runs.last().second, range.second);
        else
            runs.append(range);
    }
    return runs;
}
} // namespace

// A null table or one without a selection model gives an empty list.
QList<QPair<int, int>> KXGradientSelectionDrawer::selectedRowRuns(const QTableView* table)
{
    QItemSelectionModel* selection = table ? table->selectionModel() : nullptr;
    return selection ? kxSelectionRunCache(selection).runs() : QList<QPair<int, int>>();
}

// Unlike selectedRowRuns(), this needs a non-null table.
QList<QRectF> KXGradientSelectionDrawer::selectionRunRects(const QTableView* table, const QRect& clip)
{
    QList<QRectF> rects;
    QItemSelectionModel* selection = table->selectionModel();
    if (!selection)
        return rects;
    const QList<QPair<int, int>>& runs = kxSelectionRunCache(selection).runs();
    if (runs.isEmpty())
        return rects;
    const QHeaderView* rows = table->verticalHeader();
    // logicalIndexAt() answers -1 where there is no row; the search then starts at row 0.
    const int firstVisible = std::max(0, rows->logicalIndexAt(clip.top()));
    int lastVisible = rows->logicalIndexAt(clip.bottom());
    // A clip that reaches below the last row also gives -1, so the model's last row is taken as
    // the limit.
    if (lastVisible < 0)
        lastVisible = table->model() ? table->model()->rowCount(table->rootIndex()) - 1 : -1;
    // The first run that ends at or below the first visible row.
    auto run = std::lower_bound(runs.cbegin(), runs.cend(), firstVisible,
                                [](const QPair<int, int>& r, int row) { return r.second < row; });
    const int width = table->viewport()->width();
    for (; run != runs.cend() && run->first <= lastVisible; ++run) {
        // The position is negative for a run that starts above the viewport. With 20-pixel rows
        // scrolled by 50, rows 2 to 4 give top 40 - 50 = -10 and bottom 80 - 50 + 20 = 50, a block
        // 60 high.
        const int top = table->rowViewportPosition(run->first);
        const int bottom = table->rowViewportPosition(run->second) + table->rowHeight(run->second);
        rects.append(QRectF(0, top, width, bottom - top));
    }
    return rects;
}

QList<QRectF> KXGradientSelectionDrawer::selectionRunRects(const QTreeView* outline, const QRect& clip)
{
    QList<QRectF> rects;
    const QItemSelectionModel* selection = outline->selectionModel();
    if (!selection || !selection->hasSelection())
        return rects;
    // isRowSelected() takes the parent too, because row numbers repeat under each parent in a
    // tree.
    const auto selected = [selection](const QModelIndex& index) {
        return selection->isRowSelected(index.row(), index.parent());
    };
    QModelIndex index = outline->indexAt(QPoint(0, clip.top()));
    if (!index.isValid())
        return rects;
    const int width = outline->viewport()->width();
    // Rows of a run that starts above the clip still count: the gradient spans the whole run.
    QModelIndex first;
    if (selected(index)) {
        first = index;
        for (QModelIndex above = outline->indexAbove(first); above.isValid() && selected(above);
             above = outline->indexAbove(above))
            first = above;
    }
    QModelIndex last = first;
    while (index.isValid()) {
        // An open run is followed past the clip to its real end; the walk stops below the clip
        // only when no run is open.
        if (outline->visualRect(index).top() > clip.bottom() && !first.isValid())
            break;
        if (selected(index)) {
            if (!first.isValid())
                first = index;
            last = index;
        } else if (first.isValid()) {
            const QRect top = outline->visualRect(first), bottom = outline->visualRect(last);
            // QRect::bottom() is the last pixel inside the rectangle, hence the + 1: rows at 20 to
            // 39 and 40 to 59 give a height of 59 + 1 - 20 = 40.
            rects.append(QRectF(0, top.top(), width, bottom.bottom() + 1 - top.top()));
            first = last = QModelIndex();
        }
        index = outline->indexBelow(index);
    }
    // A run that reaches the tree's last row has no unselected row after it to close it in the
    // loop.
    if (first.isValid()) {
        const QRect top = outline->visualRect(first), bottom = outline->visualRect(last);
        rects.append(QRectF(0, top.top(), width, bottom.bottom() + 1 - top.top()));
    }
    return rects;
}

int KXGradientSelectionDrawer::drawGradientSelectionInTableView(QPainter& painter, const QTableView* table, const QRect& clip)
{
    return drawRuns(painter, selectionRunRects(table, clip), gradientForView(table), clip);
}

int KXGradientSelectionDrawer::drawGradientSelectionInOutlineView(QPainter& painter, const QTreeView* outline,
                                                                  const QRect& clip)
{
    return drawRuns(painter, selectionRunRects(outline, clip), gradientForView(outline), clip);
}

int KXGradientSelectionDrawer::drawRuns(QPainter& painter, const QList<QRectF>& rects, const Gradient& gradient,
                                        const QRect& clip)
{
    if (rects.isEmpty())
        return 0;
    painter.save();
    // The rectangles may extend beyond clip, so painting is limited here; save() and restore()
    // keep this clip from affecting the caller's later drawing.
    painter.setClipRect(clip);
    for (const QRectF& rect : rects)
        drawGradientInRect(painter, rect, gradient);
    painter.restore();
    return int(rects.size());
}

void kxSetUpGradientSelectionTable(QTableView* table)
{
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    // The hidden vertical header still decides the row heights; a minimum of 1 keeps the style's
    // own minimum from enlarging low rows.
    table->verticalHeader()->setMinimumSectionSize(1);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    kxClearSelectionHighlight(table);
}

void kxClearSelectionHighlight(QAbstractItemView* view)
{
    QPalette palette = view->palette();
    // The style picks the colour group by the view's state, so all three are cleared; otherwise
    // the highlight would return when the window loses focus or the view is disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Highlight, Qt::transparent);
    view->setPalette(palette);
}
