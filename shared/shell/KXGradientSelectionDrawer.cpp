#include "shared/shell/KXGradientSelectionDrawer.h"

#include "shared/shell/KXXandorackColorProvider.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLinearGradient>
#include <QPainter>
#include <QTableView>
#include <algorithm>

void KXGradientSelectionDrawer::drawGradientInRect(QPainter& painter, const QRectF& rect, const Gradient& gradient)
{
    QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
    fill.setColorAt(0, gradient.start);
    fill.setColorAt(1, gradient.end);
    painter.fillRect(rect, fill);
}

bool KXGradientSelectionDrawer::isViewKey(const QWidget* view)
{
    if (!view)
        return false;
    const QWidget* window = view->window();
    const bool windowIsKey = window->isActiveWindow() || window == QApplication::activePopupWidget();
    if (!windowIsKey)
        return false;
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == view || view->isAncestorOf(focus));
}

KXGradientSelectionDrawer::Gradient KXGradientSelectionDrawer::gradientForView(const QWidget* view)
{
    const bool key = isViewKey(view);
    const QString& start = key ? KXColorKeyTableSelectionPrimaryStart : KXColorKeyTableSelectionSecondaryStart;
    const QString& end = key ? KXColorKeyTableSelectionPrimaryEnd : KXColorKeyTableSelectionSecondaryEnd;
    return {KIColorizer::colorForIdentifier(start).value<QColor>(), KIColorizer::colorForIdentifier(end).value<QColor>()};
}

namespace {
QList<QPair<int, int>> kxSelectedRowRuns(const QItemSelectionModel* selection);

// The runs of a selection model, kept until its selection or its model changes, so that a paint
// looks up only the runs on screen.
class KXSelectionRunCache : public QObject
{
public:
    explicit KXSelectionRunCache(QItemSelectionModel* selection) : QObject(selection), mSelection(selection)
    {
        setObjectName(QStringLiteral("KXSelectionRunCache"));
        const auto invalidate = [this] { mValid = false; };
        connect(selection, &QItemSelectionModel::selectionChanged, this, invalidate);
        connect(selection, &QItemSelectionModel::modelChanged, this, invalidate);
        if (const QAbstractItemModel* model = selection->model()) {
            connect(model, &QAbstractItemModel::modelReset, this, invalidate);
            connect(model, &QAbstractItemModel::rowsInserted, this, invalidate);
            connect(model, &QAbstractItemModel::rowsRemoved, this, invalidate);
            connect(model, &QAbstractItemModel::rowsMoved, this, invalidate);
            connect(model, &QAbstractItemModel::layoutChanged, this, invalidate);
        }
    }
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

KXSelectionRunCache& kxSelectionRunCache(QItemSelectionModel* selection)
{
    auto* cache =
        selection->findChild<KXSelectionRunCache*>(QStringLiteral("KXSelectionRunCache"), Qt::FindDirectChildrenOnly);
    return cache ? *cache : *new KXSelectionRunCache(selection);
}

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
        if (!runs.isEmpty() && range.first <= runs.last().second + 1)
            runs.last().second = std::max(runs.last().second, range.second);
        else
            runs.append(range);
    }
    return runs;
}
} // namespace

QList<QPair<int, int>> KXGradientSelectionDrawer::selectedRowRuns(const QTableView* table)
{
    QItemSelectionModel* selection = table ? table->selectionModel() : nullptr;
    return selection ? kxSelectionRunCache(selection).runs() : QList<QPair<int, int>>();
}

int KXGradientSelectionDrawer::drawGradientSelectionInTableView(QPainter& painter, const QTableView* table, const QRect& clip)
{
    QItemSelectionModel* selection = table->selectionModel();
    if (!selection)
        return 0;
    const QList<QPair<int, int>>& runs = kxSelectionRunCache(selection).runs();
    if (runs.isEmpty())
        return 0;
    const QHeaderView* rows = table->verticalHeader();
    const int firstVisible = std::max(0, rows->logicalIndexAt(clip.top()));
    int lastVisible = rows->logicalIndexAt(clip.bottom());
    if (lastVisible < 0)
        lastVisible = table->model() ? table->model()->rowCount(table->rootIndex()) - 1 : -1;
    // The first run that ends at or below the first visible row.
    auto run = std::lower_bound(runs.cbegin(), runs.cend(), firstVisible,
                                [](const QPair<int, int>& r, int row) { return r.second < row; });
    const Gradient gradient = gradientForView(table);
    const int width = table->viewport()->width();
    int visited = 0;
    for (; run != runs.cend() && run->first <= lastVisible; ++run) {
        ++visited;
        const int top = table->rowViewportPosition(run->first);
        const int bottom = table->rowViewportPosition(run->second) + table->rowHeight(run->second);
        painter.save();
        painter.setClipRect(clip);
        drawGradientInRect(painter, QRectF(0, top, width, bottom - top), gradient);
        painter.restore();
    }
    return visited;
}

void kxSetUpGradientSelectionTable(QTableView* table)
{
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->verticalHeader()->setMinimumSectionSize(1);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QPalette palette = table->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Highlight, Qt::transparent);
    table->setPalette(palette);
}
