#include "app/browser/KXMainBrowserOutlineView.h"

#include "app/shell/KXBadgeDrawing.h"
#include "ui/kit/KIColorizer.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOption>
#include <algorithm>

namespace {
// The vertical scroll bar put back as it was, without a signal: QTreeView's own layout and
// scrolling set it for its uniform rows, which are not the rows shown.
class KXKeptScrollBar
{
public:
    explicit KXKeptScrollBar(QScrollBar* bar)
        : mBar(bar), mBlocker(bar), mMinimum(bar->minimum()), mMaximum(bar->maximum()), mPageStep(bar->pageStep()),
          mSingleStep(bar->singleStep()), mValue(bar->value())
    {
    }
    ~KXKeptScrollBar()
    {
        mBar->setRange(mMinimum, mMaximum);
        mBar->setPageStep(mPageStep);
        mBar->setSingleStep(mSingleStep);
        mBar->setValue(mValue);
    }
    KXKeptScrollBar(const KXKeptScrollBar&) = delete;
    KXKeptScrollBar& operator=(const KXKeptScrollBar&) = delete;

private:
    QScrollBar* mBar;
    QSignalBlocker mBlocker;
    int mMinimum, mMaximum, mPageStep, mSingleStep, mValue;
};
} // namespace

KXMainBrowserOutlineView::KXMainBrowserOutlineView(QWidget* parent) : KXGradientSelectionOutlineView(parent)
{
    setObjectName(QStringLiteral("videoVersionOutlineView"));
    setMouseTracking(true);
    // The rows' white text stands on the centre browser's dark ground.
    QColor ground = KIColorizer::colorForIdentifier(QStringLiteral("center.content.background")).value<QColor>();
    if (!ground.isValid())
        ground = QColor(47, 47, 47);
    QPalette colours = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Base, ground);
        colours.setColor(group, QPalette::AlternateBase, ground);
        colours.setColor(group, QPalette::Text, Qt::white);
    }
    setPalette(colours);
    // Before anyone else hears of it: the rows moved.
    connect(this, &QTreeView::expanded, this, [this] {
        forgetRows();
        invalidateActiveRow();
    });
    connect(this, &QTreeView::collapsed, this, [this] {
        forgetRows();
        invalidateActiveRow();
    });
}

void KXMainBrowserOutlineView::setActiveRowProvider(std::function<int()> provider)
{
    mActiveRowProvider = std::move(provider);
    invalidateActiveRow();
}

void KXMainBrowserOutlineView::invalidateActiveRow()
{
    mActiveRowKnown = false;
    viewport()->update();
}

int KXMainBrowserOutlineView::activeRow() const
{
    if (!mActiveRowKnown) {
        mActiveRow = mActiveRowProvider ? mActiveRowProvider() : -1;
        mActiveRowKnown = true;
    }
    return mActiveRow;
}

void KXMainBrowserOutlineView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    forgetRows();
    KXGradientSelectionOutlineView::rowsInserted(parent, start, end);
    invalidateActiveRow();
}

void KXMainBrowserOutlineView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    forgetRows();
    KXGradientSelectionOutlineView::rowsAboutToBeRemoved(parent, start, end);
    invalidateActiveRow();
}

void KXMainBrowserOutlineView::doItemsLayout()
{
    forgetRows();
    KXGradientSelectionOutlineView::doItemsLayout();
    // The layout repaints the rows itself.
    mActiveRowKnown = false;
}

void KXMainBrowserOutlineView::reset()
{
    forgetRows();
    KXGradientSelectionOutlineView::reset();
    invalidateActiveRow();
}

QRectF KXMainBrowserOutlineView::activeRowFrameRect(int row) const
{
    // The display row's index: laid out, or walked down the expanded items.
    QModelIndex index;
    if (laysOutRows()) {
        if (row >= 0 && row < rowCountShown())
            index = mRows[size_t(row)];
    } else {
        index = model() ? model()->index(0, 0, rootIndex()) : QModelIndex();
        for (int i = 0; i < row && index.isValid(); ++i)
            index = indexBelow(index);
    }
    if (!index.isValid())
        return {};
    const QRect cell = visualRect(index);
    QRectF rect(-header()->offset(), cell.top(), header()->length(), cell.height());
    rect.adjust(-5, 0, 5, 0);
    rect.setWidth(rect.width() - 1);
    return rect;
}

void KXMainBrowserOutlineView::paintEvent(QPaintEvent* event)
{
    KXGradientSelectionOutlineView::paintEvent(event);
    const int row = activeRow();
    if (row < 0)
        return;
    const QRectF frame = activeRowFrameRect(row);
    if (frame.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(QPen(Qt::white, kActiveRowLineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
}

QImage KXMainBrowserOutlineView::dragImage()
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int card = 2; card >= 0; --card) {
        const QRectF rect(10 + card * 4, 18 - card * 4, 40, 30);
        painter.setPen(QPen(QColor(30, 30, 30), 1));
        painter.setBrush(QColor(120 + card * 30, 120 + card * 30, 125 + card * 30));
        painter.drawRoundedRect(rect, 3, 3);
    }
    return image;
}

QImage KXMainBrowserOutlineView::dragImageForRows(const QList<int>& rows, QPointF* offset) const
{
    if (rows.size() == 1) {
        const QImage poster = mPoster ? mPoster() : QImage();
        if (poster.isNull())
            return dragImage();
        return poster.scaled(poster.width() / 2, poster.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QImage image = dragImage();
    if (offset)
        *offset = QPointF(25.0, -5.0);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF badge = KXBadgeDrawing::sizeOfBadgeWithNumberOfItems(int(rows.size()));
    KXBadgeDrawing::drawBadgeInRect(painter, QRectF(QPointF(0.27 * image.width(), 0), badge), int(rows.size()));
    return image;
}

void KXMainBrowserOutlineView::keyPressEvent(QKeyEvent* event)
{
    // Space in full screen is the window's (the player's shortcut), not the table's.
    if (event->key() == Qt::Key_Space && mFullscreen && mFullscreen() && window() && window() != this) {
        QApplication::sendEvent(window(), event);
        return;
    }
    KXGradientSelectionOutlineView::keyPressEvent(event);
}

void KXMainBrowserOutlineView::leaveEvent(QEvent* event)
{
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    KXGradientSelectionOutlineView::leaveEvent(event);
}

void KXMainBrowserOutlineView::setRowHeightProvider(std::function<int(const QModelIndex&)> provider)
{
    mRowHeightProvider = std::move(provider);
    setUniformRowHeights(mUniformRows);
}

void KXMainBrowserOutlineView::setUniformRowHeights(bool uniform)
{
    mUniformRows = uniform;
    // Rows laid out here stand on QTreeView's uniform rows, scrolled by rows.
    QTreeView::setUniformRowHeights(uniform || laysOutRows());
    if (laysOutRows())
        setVerticalScrollMode(ScrollPerItem);
    forgetRows();
    if (model())
        scheduleDelayedItemsLayout();
}

void KXMainBrowserOutlineView::layOutRows() const
{
    mRowsKnown = true;
    mRows.clear();
    mTops.assign(1, 0);
    mUniformHeight = 0;
    const QAbstractItemModel* items = model();
    const QHeaderView* columns = header();
    if (!items)
        return;
    // A shown column, where QTreeView answers for every row.
    int column = -1;
    for (int visual = 0; visual < columns->count() && column < 0; ++visual) {
        const int logical = columns->logicalIndex(visual);
        if (!columns->isSectionHidden(logical) && columns->sectionSize(logical) > 0)
            column = logical;
    }
    QModelIndex first;
    for (int row = 0; column >= 0 && row < items->rowCount(rootIndex()) && !first.isValid(); ++row)
        if (!isRowHidden(row, rootIndex()))
            first = items->index(row, column, rootIndex());
    const QRect firstRect = first.isValid() ? QTreeView::visualRect(first) : QRect();
    if (firstRect.height() <= 0)
        return;
    // QTreeView's rows are all as tall as its first one, the top row at the scroll bar's value:
    // its item list is read off its rows in order, each row's height asked once.
    mUniformHeight = firstRect.height();
    mProbeColumn = column;
    mUniformOrigin = firstRect.top() + verticalScrollBar()->value() * mUniformHeight;
    const int x = columnViewportPosition(column);
    const int firstY = firstRect.top();
    for (int row = 0;; ++row) {
        const QModelIndex cell = QTreeView::indexAt(QPoint(x, firstY + row * mUniformHeight));
        if (!cell.isValid())
            break;
        const QModelIndex index = cell.column() == 0 ? cell : cell.siblingAtColumn(0);
        mRows.push_back(index);
        mTops.push_back(mTops.back() + std::max(1, mRowHeightProvider(index)));
    }
}

int KXMainBrowserOutlineView::rowCountShown() const
{
    // A layout waiting to be done is done first: it moves the rows.
    const_cast<KXMainBrowserOutlineView*>(this)->executeDelayedItemsLayout();
    if (!mRowsKnown)
        layOutRows();
    return int(mRows.size());
}

int KXMainBrowserOutlineView::topRow() const
{
    const int count = rowCountShown();
    return count == 0 ? 0 : std::clamp(verticalScrollBar()->value(), 0, count - 1);
}

int KXMainBrowserOutlineView::rowTop(int row) const
{
    const int count = rowCountShown();
    return mTops[size_t(std::clamp(row, 0, count))] - mTops[size_t(topRow())];
}

int KXMainBrowserOutlineView::rowAtContentY(int y, bool clamp) const
{
    const int count = rowCountShown();
    if (count == 0)
        return -1;
    if (y < 0 || y >= mTops.back())
        return clamp ? (y < 0 ? 0 : count - 1) : -1;
    return int(std::upper_bound(mTops.begin(), mTops.end(), y) - mTops.begin()) - 1;
}

int KXMainBrowserOutlineView::rowAtViewportY(int y) const
{
    return rowCountShown() == 0 ? -1 : rowAtContentY(y + mTops[size_t(topRow())], false);
}

int KXMainBrowserOutlineView::uniformRowY(int row) const
{
    return mUniformOrigin + (row - verticalScrollBar()->value()) * mUniformHeight;
}

int KXMainBrowserOutlineView::rowOfUniformRect(const QRect& uniform) const
{
    const int count = rowCountShown();
    if (count == 0 || uniform.height() <= 0)
        return -1;
    const int offset = uniform.top() - uniformRowY(0);
    const int row = offset / mUniformHeight;
    return offset % mUniformHeight == 0 && row >= 0 && row < count ? row : -1;
}

int KXMainBrowserOutlineView::rowOfIndex(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != model() || rowCountShown() == 0)
        return -1;
    // QTreeView finds the row; its uniform rectangle (in a shown column) tells which.
    QRect uniform = QTreeView::visualRect(index);
    if (uniform.height() <= 0 && index.column() != mProbeColumn)
        uniform = QTreeView::visualRect(index.siblingAtColumn(mProbeColumn));
    return rowOfUniformRect(uniform);
}

QRect KXMainBrowserOutlineView::visualRect(const QModelIndex& index) const
{
    if (!laysOutRows())
        return KXGradientSelectionOutlineView::visualRect(index);
    // QTreeView's columns and indentation, this view's rows.
    if (rowCountShown() == 0)
        return {};
    const QRect uniform = KXGradientSelectionOutlineView::visualRect(index);
    const int row = rowOfUniformRect(uniform);
    if (row < 0)
        return {};
    return QRect(uniform.left(), rowTop(row), uniform.width(), rowHeight(row));
}

QModelIndex KXMainBrowserOutlineView::indexAt(const QPoint& point) const
{
    if (!laysOutRows())
        return KXGradientSelectionOutlineView::indexAt(point);
    const int row = rowAtViewportY(point.y());
    if (row < 0)
        return {};
    // The column (and a spanned row) as QTreeView finds them on its own row.
    return KXGradientSelectionOutlineView::indexAt(QPoint(point.x(), uniformRowY(row)));
}

int KXMainBrowserOutlineView::verticalOffset() const
{
    if (!laysOutRows())
        return KXGradientSelectionOutlineView::verticalOffset();
    return rowCountShown() == 0 ? 0 : mTops[size_t(topRow())];
}

void KXMainBrowserOutlineView::scrollContentsBy(int dx, int dy)
{
    if (!laysOutRows()) {
        KXGradientSelectionOutlineView::scrollContentsBy(dx, dy);
        return;
    }
    // The header's offset and a sideways scroll are QTreeView's (it also stops a delayed
    // scroll to the clicked row); a scroll by rows moves by their heights.
    KXGradientSelectionOutlineView::scrollContentsBy(dx, 0);
    if (dy == 0)
        return;
    const int value = verticalScrollBar()->value();
    const int count = rowCountShown();
    const int pixels = mTops[size_t(std::clamp(value + dy, 0, count))] - mTops[size_t(std::clamp(value, 0, count))];
    scrollDirtyRegion(0, pixels);
    viewport()->scroll(0, pixels);
    updatePageStep();
}

void KXMainBrowserOutlineView::updateGeometries()
{
    if (!laysOutRows()) {
        KXGradientSelectionOutlineView::updateGeometries();
        return;
    }
    // Expanding all items lays them out without a signal: the rows are read again.
    forgetRows();
    {
        const KXKeptScrollBar kept(verticalScrollBar());
        KXGradientSelectionOutlineView::updateGeometries();
    }
    setUpVerticalScrollBar();
    // Editors were placed while the scroll bar counted QTreeView's rows.
    updateEditorGeometries();
}

void KXMainBrowserOutlineView::setUpVerticalScrollBar()
{
    const int count = rowCountShown();
    // At the end the last row shows whole: the top row is the first of the last rows that fit.
    const int fitting =
        count == 0 ? 0
                   : int(std::lower_bound(mTops.begin(), mTops.end(), mTops.back() - viewport()->height()) - mTops.begin());
    QScrollBar* bar = verticalScrollBar();
    bar->setSingleStep(1);
    bar->setRange(0, std::max(0, std::min(fitting, count - 1)));
    updatePageStep();
}

void KXMainBrowserOutlineView::updatePageStep()
{
    // A page: the rows shown whole from the top row, at least one (rows are a pixel at least, so
    // no more than the viewport's height of them).
    const int count = rowCountShown();
    const int top = topRow();
    const int height = viewport()->height();
    int whole = 0;
    if (count > 0) {
        const auto from = mTops.begin() + top;
        const auto to = mTops.begin() + std::min(count, top + std::max(0, height)) + 1;
        whole = int(std::upper_bound(from, to, *from + height) - from) - 1;
    }
    QScrollBar* bar = verticalScrollBar();
    if (bar->pageStep() != std::max(1, whole))
        bar->setPageStep(std::max(1, whole));
}

void KXMainBrowserOutlineView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!laysOutRows()) {
        KXGradientSelectionOutlineView::scrollTo(index, hint);
        return;
    }
    if (!index.isValid() || index.model() != model())
        return;
    // Folded parents are unfolded first, as QTreeView does.
    for (QModelIndex parent = index.parent();
         parent.isValid() && parent != rootIndex() && state() == NoState && itemsExpandable(); parent = parent.parent())
        if (!isExpanded(parent))
            expand(parent);
    const int row = rowOfIndex(index);
    if (row < 0)
        return;
    // The sideways scroll is QTreeView's.
    {
        const KXKeptScrollBar kept(verticalScrollBar());
        KXGradientSelectionOutlineView::scrollTo(index, hint);
    }
    const int height = viewport()->height();
    const int top = topRow();
    const int rowStart = mTops[size_t(row)];
    const int rowEnd = mTops[size_t(row) + 1];
    // The first top row from which the content y still shows.
    const auto topShowing = [&](int y) {
        const int first = int(std::lower_bound(mTops.begin(), mTops.begin() + row + 1, y - height) - mTops.begin());
        return std::min(first, row);
    };
    int wanted = top;
    switch (hint) {
    case EnsureVisible:
        if (row < top)
            wanted = row;
        else if (rowEnd - mTops[size_t(top)] > height)
            wanted = topShowing(rowEnd);
        break;
    case PositionAtTop:
        wanted = row;
        break;
    case PositionAtBottom:
        wanted = topShowing(rowEnd);
        break;
    case PositionAtCenter:
        wanted = topShowing(rowStart + (rowEnd - rowStart) / 2 + height / 2);
        break;
    }
    verticalScrollBar()->setValue(wanted);
}

void KXMainBrowserOutlineView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    if (!laysOutRows()) {
        KXGradientSelectionOutlineView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // QTreeView measures its first row again (the height of all its uniform rows) and may set
    // the scroll bar for them.
    const bool first = mRowsKnown && !mRows.empty() && topLeft.siblingAtColumn(0) == mRows.front();
    {
        const KXKeptScrollBar kept(verticalScrollBar());
        KXGradientSelectionOutlineView::dataChanged(topLeft, bottomRight, roles);
    }
    if (first) {
        forgetRows();
        setUpVerticalScrollBar();
    }
}

QRegion KXMainBrowserOutlineView::visualRegionForSelection(const QItemSelection& selection) const
{
    if (!laysOutRows())
        return KXGradientSelectionOutlineView::visualRegionForSelection(selection);
    // Each range over the whole width, from the top of its first shown row to the bottom of
    // its last.
    QRegion region;
    const QRect shown = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid())
            continue;
        int first = rowOfIndex(range.topLeft());
        int last = rowOfIndex(range.bottomRight());
        if (first < 0 && last < 0)
            continue;
        if (first < 0 || last < 0)
            first = last = std::max(first, last);
        if (first > last)
            std::swap(first, last);
        const QRect rows(0, rowTop(first), shown.width(), rowTop(last + 1) - rowTop(first));
        if (rows.intersects(shown))
            region += rows.intersected(shown);
    }
    return region;
}

QModelIndex KXMainBrowserOutlineView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    const int row = laysOutRows() && (cursorAction == MovePageUp || cursorAction == MovePageDown) ? rowOfIndex(current) : -1;
    if (row < 0)
        return KXGradientSelectionOutlineView::moveCursor(cursorAction, modifiers);
    // A page: the row a viewport's height above or below the current one, skipping disabled
    // rows as QTreeView does.
    const int count = rowCountShown();
    const int step = cursorAction == MovePageUp ? -1 : 1;
    int target = rowAtContentY(mTops[size_t(row)] + step * viewport()->height(), true);
    const auto enabled = [&](int at) { return (model()->flags(mRows[size_t(at)]) & Qt::ItemIsEnabled) != 0; };
    while (target >= 0 && target < count && !enabled(target))
        target += step;
    target = std::clamp(target, 0, count - 1);
    while (target >= 0 && target < count && !enabled(target))
        target -= step;
    target = std::clamp(target, 0, count - 1);
    return mRows[size_t(target)].siblingAtColumn(current.column());
}

void KXMainBrowserOutlineView::paintRows(QPaintEvent* event)
{
    const int count = laysOutRows() ? rowCountShown() : 0;
    if (count == 0 || header()->count() == 0) {
        // Nothing is laid out here: nothing can be out of place.
        KXGradientSelectionOutlineView::paintRows(event);
        return;
    }
    const QRect area = event->rect();
    const int offset = mTops[size_t(topRow())];
    const int first = rowAtContentY(std::max(0, area.top()) + offset, false);
    const int last = rowAtContentY(area.bottom() + offset, true);
    QPainter painter(viewport());
    if (first >= 0) {
        // QTreeView draws the rows of its uniform layout that lie over the same rows here (it
        // knows each row's level, branches and alternation); drawRow moves each to its place.
        mPaintingRows = true;
        drawTree(&painter, QRegion(QRect(area.left(), uniformRowY(first), area.width(), (last - first + 1) * mUniformHeight)));
        mPaintingRows = false;
    }
    // Below the last row, the alternation goes on where the style asks for it.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    if (alternatingRowColors() &&
        style()->styleHint(QStyle::SH_ItemView_PaintAlternatingRowColorsForEmptyArea, &option, this)) {
        for (int y = rowTop(count), row = count; y <= area.bottom(); y += mUniformHeight, ++row) {
            option.rect = QRect(0, y, viewport()->width(), mUniformHeight);
            option.features.setFlag(QStyleOptionViewItem::Alternate, row & 1);
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
        }
    }
    painter.end();
    // Over the rows, QTreeView's drop indicator (placed from visualRect): a paint of no region
    // draws only that.
    QPaintEvent indicatorOnly{QRegion()};
    KXGradientSelectionOutlineView::paintRows(&indicatorOnly);
}

void KXMainBrowserOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!mPaintingRows) {
        KXGradientSelectionOutlineView::drawRow(painter, option, index);
        return;
    }
    const int offset = option.rect.top() - uniformRowY(0);
    const int row = offset / mUniformHeight;
    if (offset % mUniformHeight != 0 || row < 0 || row >= rowCountShown())
        return;
    QStyleOptionViewItem moved(option);
    moved.rect = QRect(option.rect.left(), rowTop(row), option.rect.width(), rowHeight(row));
    KXGradientSelectionOutlineView::drawRow(painter, moved, index);
}

int KXMainBrowserOutlineView::disclosureRowAt(const QPoint& point) const
{
    const int row = rowAtViewportY(point.y());
    if (row < 0 || !itemsExpandable())
        return -1;
    const QModelIndex index = mRows[size_t(row)];
    if ((!rootIsDecorated() && index.parent() == rootIndex()) || (index.flags() & Qt::ItemNeverHasChildren) ||
        !model()->hasChildren(index))
        return -1;
    // The indentation's last step before the tree column's cell, as QTreeView places it.
    int treeColumn = treePosition();
    if (treeColumn < 0)
        treeColumn = header()->logicalIndex(0);
    const QRect cell = visualRect(index.siblingAtColumn(treeColumn));
    if (cell.height() <= 0)
        return -1;
    QStyleOption option;
    option.initFrom(this);
    option.rect = isRightToLeft() ? QRect(cell.right() + 1, cell.top(), indentation(), cell.height())
                                  : QRect(cell.left() - indentation(), cell.top(), indentation(), cell.height());
    return style()->subElementRect(QStyle::SE_TreeViewDisclosureItem, &option, this).contains(point) ? row : -1;
}

bool KXMainBrowserOutlineView::toggleDisclosureAt(const QPoint& point)
{
    // As QTreeView: outside the viewport or while busy, the press is taken and nothing happens.
    if ((state() != NoState && state() != EditingState) || !viewport()->rect().contains(point))
        return true;
    const int row = disclosureRowAt(point);
    if (row < 0)
        return false;
    const QModelIndex index = mRows[size_t(row)];
    setExpanded(index, !isExpanded(index));
    return true;
}

// The mouse as QTreeView handles it, with this view's disclosure triangles; the rest goes to
// QAbstractItemView, which asks this view's geometry.
void KXMainBrowserOutlineView::mousePressEvent(QMouseEvent* event)
{
    if (!laysOutRows()) {
        KXGradientSelectionOutlineView::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    bool handled = false;
    if (style()->styleHint(QStyle::SH_ListViewExpand_SelectMouseType, nullptr, this) == QEvent::MouseButtonPress)
        handled = toggleDisclosureAt(point);
    mPressedOnDisclosure = handled || disclosureRowAt(point) >= 0;
    if (mPressedOnDisclosure) {
        mPressedIndex = QPersistentModelIndex();
        return;
    }
    mPressedIndex = indexAt(point);
    QAbstractItemView::mousePressEvent(event);
}

void KXMainBrowserOutlineView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!laysOutRows()) {
        KXGradientSelectionOutlineView::mouseReleaseEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    if (!mPressedOnDisclosure && disclosureRowAt(point) < 0) {
        QAbstractItemView::mouseReleaseEvent(event);
        return;
    }
    // A release on a triangle (or after a press on one) is no click on a row.
    mPressedOnDisclosure = false;
    if (state() == DragSelectingState || state() == DraggingState)
        setState(NoState);
    if (style()->styleHint(QStyle::SH_ListViewExpand_SelectMouseType, nullptr, this) == QEvent::MouseButtonRelease)
        toggleDisclosureAt(point);
}

void KXMainBrowserOutlineView::mouseMoveEvent(QMouseEvent* event)
{
    if (!laysOutRows()) {
        KXGradientSelectionOutlineView::mouseMoveEvent(event);
        return;
    }
    if ((mPressedOnDisclosure && event->buttons() != Qt::NoButton) || disclosureRowAt(event->position().toPoint()) >= 0)
        return;
    QAbstractItemView::mouseMoveEvent(event);
}

void KXMainBrowserOutlineView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!laysOutRows()) {
        KXGradientSelectionOutlineView::mouseDoubleClickEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    if (state() != NoState || !viewport()->rect().contains(point))
        return;
    // A double click on a triangle toggles nothing more; one beside the rows does nothing.
    if (disclosureRowAt(point) >= 0) {
        mPressedOnDisclosure = true;
        return;
    }
    const int row = rowAtViewportY(point.y());
    if (row < 0)
        return;
    const QPersistentModelIndex item = mRows[size_t(row)];
    const QPersistentModelIndex index = indexAt(point);
    const bool pressed = index.isValid() && index == mPressedIndex;
    // The double click's signals and editing, or a press when it hit another item.
    QAbstractItemView::mouseDoubleClickEvent(event);
    if (!pressed || !index.isValid() || !item.isValid() || state() != NoState)
        return;
    // As QTreeView: the clicked cell must have children (a first column's), its row unfolds.
    if (itemsExpandable() && expandsOnDoubleClick() && model()->hasChildren(index))
        setExpanded(item, !isExpanded(item));
}
