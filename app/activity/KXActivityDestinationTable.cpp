/*
 * Shows destination paths in a table with a status light and a reveal button, each row as high as
 * its wrapped path needs. The rows come from an array controller through a KPArrayModel, and the
 * table writes its selection back to that controller. New rows or a new width of the path column
 * lead to reloadData, which measures the paths with the geometry functions, sizes the vertical
 * header's sections and then calls heightsChanged, where an owner can fit the enclosing box. The
 * two delegates paint the narrow columns and leave the default item painting out.
 */
#include "app/activity/KXActivityDestinationTable.h"

#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPArrayModel.h"
#include "platform/ui/KPFonts.h"
#include "ui/kit/KIMarbleTableSkin.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The mount light of the row, centred.
class KXDestinationStatusDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The status image arrives as the cell's display data; a value that doesn't convert to a
        // QIcon gives a null icon and an empty cell.
        const QIcon icon = index.data().value<QIcon>();
        if (icon.isNull())
            return;
        const int side = std::min(12, std::min(option.rect.width(), option.rect.height()));
        QRect place(0, 0, side, side);
        place.moveCenter(option.rect.center());
        icon.paint(painter, place);
    }
};

// A small arrow button; a transparent cell draws nothing.
class KXDestinationRevealDelegate : public QStyledItemDelegate
{
public:
    // Starts without a parent because the table comes in as const; the table's constructor makes
    // itself the parent afterwards and so owns the delegate.
    KXDestinationRevealDelegate(const KXDestinationTableView* table) : QStyledItemDelegate(nullptr), mTable(table) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (mTable->isRevealCellTransparent(index.row()))
            return;
        const int side = std::min(12, std::min(option.rect.width(), option.rect.height()));
        QRectF circle(0, 0, side, side);
        circle.moveCenter(QRectF(option.rect).center());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor::fromRgbF(0.8f, 0.8f, 0.8f));
        painter->drawEllipse(circle);
        QPolygonF arrow;
        const QPointF c = circle.center();
        // At the full side of 12, a is 3: the left corners lie 1.8 left of the centre, 3 above and
        // 3 below it, and the tip lies 3 to the right.
        const double a = side * 0.25;
        arrow << QPointF(c.x() - a * 0.6, c.y() - a) << QPointF(c.x() + a, c.y()) << QPointF(c.x() - a * 0.6, c.y() + a);
        painter->setBrush(QColor::fromRgbF(0.25f, 0.25f, 0.25f));
        painter->drawPolygon(arrow);
        painter->restore();
    }

private:
    const KXDestinationTableView* mTable;
};

} // namespace

int KXDestinationTableGeometry::linesForTextWidth(double textWidth, double columnWidth)
{
    const double available = columnWidth - kColumnPadding;
    // A column no wider than its padding would divide by nothing or less.
    if (!(available > 0))
        return 1;
    // A column of 300 leaves 290 points, so a text 600 points wide gives ceil(2.07) = 3 lines.
    const double lines = std::ceil(textWidth / available);
    // An empty text has width 0 and comes to 0 lines; the negated test raises that to one and
    // catches a NaN as well.
    if (!(lines >= 1))
        return 1;
    // The cap comes before the cast, since converting a double beyond the range of int is
    // undefined.
    return lines > 100000 ? 100000 : int(lines);
}

double KXDestinationTableGeometry::rowHeightForText(const QString& text, const QFontMetricsF& metrics, double columnWidth,
                                                    double rowHeight)
{
    return rowHeight * linesForTextWidth(metrics.horizontalAdvance(text), columnWidth);
}

double KXDestinationTableGeometry::boxHeight(const QList<double>& rowHeights, double intercellSpacing)
{
    // Three rows of 17 with a spacing of 2 sum to 57 and give 77. One row sums to 19, is raised to
    // 28 and gives 48, as does an empty list.
    double sum = 0;
    for (double height : rowHeights)
        sum += height + intercellSpacing;
    return std::max(sum, kMinimumRowsHeight) + kBoxPadding;
}

KXDestinationTableView::KXDestinationTableView(std::shared_ptr<KPArrayController> rows, const QString& pathKeyPath,
                                               const QString& statusImageKeyPath, QWidget* parent)
    : QTableView(parent), mRows(std::move(rows)), mPathKeyPath(pathKeyPath), mMetrics(KPFonts::systemFont(11))
{
    // Blank titles over the light and the button: the themed header draws "Title" for none.
    mModel = std::make_unique<KPArrayModel>(*mRows, KPModelColumns{{QStringLiteral("Destination"), pathKeyPath},
                                                                   {QStringLiteral(" "), statusImageKeyPath},
                                                                   {QStringLiteral(" "), statusImageKeyPath}});
    setModel(mModel.get());
    // A view doesn't own the delegates set on it, so both get the table as their parent to be
    // freed with it.
    setItemDelegateForColumn(StatusColumn, new KXDestinationStatusDelegate(this));
    auto* reveal = new KXDestinationRevealDelegate(this);
    reveal->setParent(this);
    setItemDelegateForColumn(RevealColumn, reveal);
    setWordWrap(true);
    setFont(KPFonts::systemFont(11));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Without this the header's own minimum could keep a one-line row from its 17 + 2 = 19 points.
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionResizeMode(PathColumn, QHeaderView::Interactive);
    horizontalHeader()->resizeSection(PathColumn, 300);
    horizontalHeader()->resizeSection(StatusColumn, 20);
    horizontalHeader()->resizeSection(RevealColumn, 20);
    KIMarbelizer::marbelizeTableView(this);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int) {
        if (section == PathColumn)
            reloadData();
    });
    // The table's selection is the array controller's.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        QList<qsizetype> rows;
        for (const QModelIndex& index : selectionModel()->selectedRows())
            rows.append(index.row());
        // The selected rows come in no promised order; the controller is given them ascending.
        std::sort(rows.begin(), rows.end());
        mRows->setSelectionIndexes(rows);
    });
    // Connected after setModel, so the vertical header has already taken in the new row count when
    // reloadData resizes its sections.
    connect(mModel.get(), &QAbstractItemModel::modelReset, this, [this] { reloadData(); });
    connect(mModel.get(), &QAbstractItemModel::rowsInserted, this, [this] { reloadData(); });
    connect(mModel.get(), &QAbstractItemModel::rowsRemoved, this, [this] { reloadData(); });
}

KXDestinationTableView::~KXDestinationTableView() = default;

QString KXDestinationTableView::pathOfRow(int row) const
{
    return kpValueForKeyPath(mRows->arrangedObjects().value(row), mPathKeyPath).toString();
}

// When the cache doesn't fit, the path is measured on the spot, so a call between a row change and
// the next reload still gets a height for the current path and width.
double KXDestinationTableView::heightOfRow(int row) const
{
    // The heights of the last reload, while the rows and the column are the same.
    if (row >= 0 && row < mHeights.size() && mHeightsColumnWidth == columnWidth(PathColumn) &&
        mHeights.size() == mModel->rowCount())
        return mHeights[row];
    return KXDestinationTableGeometry::rowHeightForText(pathOfRow(row), mMetrics, columnWidth(PathColumn), kRowHeight);
}

void KXDestinationTableView::reloadData()
{
    if (mReloading)
        return;
    mReloading = true;
    const int rows = mModel->rowCount();
    // With the list emptied, each row asked for below lies just past its end, so heightOfRow
    // measures it and can't return an old height.
    mHeights.clear();
    for (int row = 0; row < rows; ++row)
        mHeights.append(heightOfRow(row));
    mHeightsColumnWidth = columnWidth(PathColumn);
    // The header's section includes the spacing, which mHeights leaves out: a path of three lines
    // is stored as 51 and its section becomes 53.
    for (int row = 0; row < rows; ++row)
        verticalHeader()->resizeSection(row, int(std::lround(mHeights[row] + kIntercellSpacing)));
    viewport()->update();
    // Cleared before the callback, so a reload that heightsChanged asks for isn't swallowed by the
    // guard above. The callback runs even if no height differs from before.
    mReloading = false;
    if (heightsChanged)
        heightsChanged();
}

QString KXDestinationTableView::columnIdentifier(int column) const
{
    switch (column) {
    case PathColumn:
        return QStringLiteral("path");
    case StatusColumn:
        return QStringLiteral("status");
    case RevealColumn:
        return KXRevealColumnIdentifier;
    default:
        return {};
    }
}

void KXDestinationTableView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first, so the selection is settled when revealClicked runs. The cell
    // under the release decides; outside the rows the index is invalid and nothing is called.
    QTableView::mouseReleaseEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && index.column() == RevealColumn && !isRevealCellTransparent(index.row()) && revealClicked)
        revealClicked(index.row());
}
