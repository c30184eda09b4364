#include "app/browser/KXMainBrowserOutlineView.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <algorithm>
#include <memory>
#include <gtest/gtest.h>

namespace {

// Rows A (with child A2) and B, two columns of 100.
struct KXOutlineFixture
{
    KXOutlineFixture()
    {
        model.setColumnCount(2);
        auto* a = new QStandardItem(QStringLiteral("A1"));
        a->appendRow({new QStandardItem(QStringLiteral("A2")), new QStandardItem});
        model.appendRow({a, new QStandardItem});
        model.appendRow({new QStandardItem(QStringLiteral("B1")), new QStandardItem});
        view.setModel(&model);
        view.resize(300, 200);
        view.header()->setStretchLastSection(false);
        view.header()->resizeSection(0, 100);
        view.header()->resizeSection(1, 100);
    }
    QStandardItemModel model;
    KXMainBrowserOutlineView view;
};

// A window that counts the keys it is handed.
class KXKeyCountingWindow : public QWidget
{
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        ++keys;
        event->accept();
    }
};

} // namespace

TEST(KXMainBrowserOutlineView, ActiveRowFrameFollowsTheVisibleRows)
{
    KXOutlineFixture f;
    int asked = 0;
    int answer = -1;
    f.view.setActiveRowProvider([&] {
        ++asked;
        return answer;
    });
    EXPECT_EQ(f.view.activeRow(), -1);
    // Row 1 collapsed is B1; its frame is 5 wider each side and 1 narrower, line width 1.5.
    answer = 1;
    f.view.invalidateActiveRow();
    const QRect b = f.view.visualRect(f.model.index(1, 0));
    EXPECT_EQ(f.view.activeRowFrameRect(1), QRectF(-5, b.top(), 209, b.height()));
    EXPECT_EQ(KXMainBrowserOutlineView::kActiveRowLineWidth, 1.5);
    // Asked once until something changes; an expansion asks again.
    f.view.activeRow();
    f.view.activeRow();
    const int before = asked;
    f.view.expand(f.model.index(0, 0));
    f.view.activeRow();
    EXPECT_EQ(asked, before + 1);
    // A row that is not displayed has no frame.
    EXPECT_TRUE(f.view.activeRowFrameRect(7).isEmpty());
}

TEST(KXMainBrowserOutlineView, DragImagesMaskAndFullScreenSpace)
{
    KXOutlineFixture f;
    QImage poster(200, 100, QImage::Format_RGB32);
    poster.fill(Qt::red);
    f.view.setPosterProvider([&] { return poster; });
    QPointF offset(1, 1);
    EXPECT_EQ(f.view.dragImageForRows({0}, &offset).size(), QSize(100, 50));
    EXPECT_EQ(offset, QPointF(1, 1));
    const QImage badged = f.view.dragImageForRows({0, 1, 2}, &offset);
    EXPECT_EQ(offset, QPointF(25, -5));
    EXPECT_NE(badged, KXMainBrowserOutlineView::dragImage()); // the badge is drawn in
    EXPECT_EQ(KXMainBrowserOutlineView::draggingSourceOperationMaskForLocal(true), 0xFFFFFFFFu);
    EXPECT_EQ(KXMainBrowserOutlineView::draggingSourceOperationMaskForLocal(false), 0u);

    KXKeyCountingWindow window;
    f.view.setParent(&window);
    bool fullscreen = false;
    f.view.setFullscreenProvider([&] { return fullscreen; });
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(&f.view, &space);
    EXPECT_EQ(window.keys, 0);
    fullscreen = true;
    QApplication::sendEvent(&f.view, &space);
    EXPECT_EQ(window.keys, 1);
    f.view.setParent(nullptr);
}

namespace {
constexpr int kHeightRole = Qt::UserRole + 1;

// Thirty stacks of 20 to 59 px, stacks 2 and 20 with three versions of 40 px each; 300 x 200,
// rows laid out by the view from the heights the model holds.
struct KXOwnRowsFixture
{
    KXOwnRowsFixture()
    {
        model.setColumnCount(2);
        for (int row = 0; row < 30; ++row) {
            auto* stack = new QStandardItem(QStringLiteral("S%1").arg(row));
            stack->setData(20 + 13 * (row % 4), kHeightRole);
            if (row == 2 || row == 20)
                for (int child = 0; child < 3; ++child) {
                    auto* version = new QStandardItem(QStringLiteral("S%1.%2").arg(row).arg(child));
                    version->setData(40, kHeightRole);
                    stack->appendRow({version, new QStandardItem(QStringLiteral("v"))});
                }
            model.appendRow({stack, new QStandardItem(QStringLiteral("c"))});
        }
        view.setModel(&model);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setRowHeightProvider([](const QModelIndex& index) { return index.data(kHeightRole).toInt(); });
        view.setUniformRowHeights(false);
        view.header()->setStretchLastSection(false);
        view.header()->resizeSection(0, 120);
        view.header()->resizeSection(1, 120);
        view.resize(300, 200);
        view.show();
        QApplication::processEvents();
    }
    QModelIndex stack(int row, int column = 0) const { return model.index(row, column); }
    // The display rows, walked down the expanded items.
    QList<QModelIndex> shownRows() const
    {
        QList<QModelIndex> rows;
        for (QModelIndex index = model.index(0, 0); index.isValid(); index = view.indexBelow(index))
            rows.append(index);
        return rows;
    }
    // Every shown row where its height puts it, and hit where it is drawn.
    void expectRowsAtTheirTops() const
    {
        const QList<QModelIndex> rows = shownRows();
        const int top = view.verticalScrollBar()->value();
        int y = 0;
        for (int row = 0; row < top; ++row)
            y -= rows[row].data(kHeightRole).toInt();
        for (const QModelIndex& index : rows) {
            const int height = index.data(kHeightRole).toInt();
            const QRect cell = view.visualRect(index.siblingAtColumn(1));
            EXPECT_EQ(cell.top(), y) << index.data().toString().toStdString();
            EXPECT_EQ(cell.height(), height) << index.data().toString().toStdString();
            if (y >= 0 && y + height <= view.viewport()->height()) {
                EXPECT_EQ(view.indexAt(QPoint(130, y)), index.siblingAtColumn(1));
                EXPECT_EQ(view.indexAt(QPoint(130, y + height - 1)), index.siblingAtColumn(1));
                EXPECT_EQ(view.indexAt(cell.center()), index.siblingAtColumn(1));
            }
            y += height;
        }
        if (y >= 0 && y < view.viewport()->height())
            EXPECT_FALSE(view.indexAt(QPoint(130, y)).isValid());
    }
    void send(QEvent::Type type, const QPoint& point, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, point, view.viewport()->mapToGlobal(point),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, modifiers);
        QApplication::sendEvent(view.viewport(), &event);
    }
    void click(const QPoint& point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        send(QEvent::MouseButtonPress, point, Qt::LeftButton, modifiers);
        send(QEvent::MouseButtonRelease, point, Qt::NoButton, modifiers);
    }
    // The middle of a row's disclosure triangle.
    QPoint triangle(const QModelIndex& index) const
    {
        const QRect cell = view.visualRect(index);
        return QPoint(cell.left() - view.indentation() / 2, cell.center().y());
    }
    QList<int> selectedStacks() const
    {
        QList<int> rows;
        for (const QModelIndex& index : view.selectionModel()->selectedRows())
            if (!index.parent().isValid())
                rows.append(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    QStandardItemModel model;
    KXMainBrowserOutlineView view;
};

// Records where the delegate is asked to paint each row's first cell.
class KXPaintedRowsDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() == 1)
            painted[index.siblingAtColumn(0)] = option.rect;
        QStyledItemDelegate::paint(painter, option, index);
    }
    mutable QHash<QPersistentModelIndex, QRect> painted;
};
} // namespace

TEST(KXMainBrowserOutlineView, RowsOfTheirOwnHeightsStandAtTheirTops)
{
    KXOwnRowsFixture f;
    EXPECT_TRUE(f.view.laysOutRows());
    f.expectRowsAtTheirTops();
    // Unfolded and folded stacks, a scroll, and a changed height laid out again.
    f.view.expand(f.stack(2));
    f.expectRowsAtTheirTops();
    f.view.verticalScrollBar()->setValue(5);
    f.expectRowsAtTheirTops();
    f.view.expand(f.stack(20));
    f.view.collapse(f.stack(2));
    f.expectRowsAtTheirTops();
    f.model.item(7)->setData(90, kHeightRole);
    f.view.doItemsLayout();
    f.expectRowsAtTheirTops();
    f.view.expandAll();
    f.expectRowsAtTheirTops();
    // The rows are painted where they stand, the first column indented by the tree.
    auto* delegate = new KXPaintedRowsDelegate(&f.view);
    f.view.setItemDelegate(delegate);
    f.view.viewport()->grab();
    ASSERT_FALSE(delegate->painted.isEmpty());
    for (auto painted = delegate->painted.cbegin(); painted != delegate->painted.cend(); ++painted) {
        const QRect cell = f.view.visualRect(QModelIndex(painted.key()).siblingAtColumn(1));
        EXPECT_EQ(painted.value().top(), cell.top());
        EXPECT_EQ(painted.value().height(), cell.height());
    }
    // Uniform rows are QTreeView's own again: every row as tall as the first.
    f.view.setUniformRowHeights(true);
    EXPECT_FALSE(f.view.laysOutRows());
    EXPECT_EQ(f.view.visualRect(f.stack(7)).height(), f.view.visualRect(f.stack(0)).height());
}

TEST(KXMainBrowserOutlineView, ScrollingByRowsEndsOnTheLastRowWhole)
{
    KXOwnRowsFixture f;
    f.view.expand(f.stack(20));
    QScrollBar* bar = f.view.verticalScrollBar();
    const int shown = f.view.viewport()->height();
    const QList<QModelIndex> rows = f.shownRows();
    const auto rowHeight = [&](int row) { return rows[row].data(kHeightRole).toInt(); };
    // The page is the rows shown whole from the top row.
    for (const int top : {0, 7, 20}) {
        bar->setValue(top);
        int whole = 0;
        for (int y = 0; top + whole < rows.size() && y + rowHeight(top + whole) <= shown; ++whole)
            y += rowHeight(top + whole);
        EXPECT_EQ(bar->pageStep(), whole) << top;
        EXPECT_EQ(f.view.visualRect(rows[top]).top(), 0);
    }
    // At the end the last row shows whole, and one more row above would not fit.
    bar->setValue(bar->maximum());
    const QRect last = f.view.visualRect(rows.last());
    EXPECT_LE(last.bottom(), shown - 1);
    EXPECT_GT(last.bottom() + 1 + rowHeight(bar->value() - 1), shown);
    f.expectRowsAtTheirTops();
    // Scrolling to a row shows it whole, at the top or the bottom as asked.
    f.view.scrollTo(rows[3]);
    EXPECT_EQ(bar->value(), 3);
    f.view.scrollTo(rows[25]);
    EXPECT_EQ(f.view.visualRect(rows[25]).bottom(), [&] {
        int y = 0;
        for (int row = bar->value(); row <= 25; ++row)
            y += rowHeight(row);
        return y - 1;
    }());
    EXPECT_LE(f.view.visualRect(rows[25]).bottom(), shown - 1);
    EXPECT_GT(f.view.visualRect(rows[25]).bottom() + 1 + rowHeight(bar->value() - 1), shown);
    f.view.scrollTo(rows[10], QAbstractItemView::PositionAtTop);
    EXPECT_EQ(bar->value(), 10);
    // Page down moves the current row a viewport's height on, and shows it.
    f.view.setCurrentIndex(rows[10]);
    QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(&f.view, &pageDown);
    const int current = int(rows.indexOf(f.view.currentIndex().siblingAtColumn(0)));
    int below = 0;
    for (int row = 10; row < current; ++row)
        below += rowHeight(row);
    EXPECT_LE(below, shown);
    EXPECT_GT(below + rowHeight(current), shown);
    const QRect now = f.view.visualRect(f.view.currentIndex());
    EXPECT_GE(now.top(), 0);
    EXPECT_LE(now.bottom(), shown - 1);
}

TEST(KXMainBrowserOutlineView, DisclosureTrianglesAndDoubleClicksFoldTheirOwnStack)
{
    KXOwnRowsFixture f;
    // Far enough down that QTreeView's uniform rows lie elsewhere.
    f.view.verticalScrollBar()->setValue(17);
    f.view.selectionModel()->select(f.stack(18), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    f.click(f.triangle(f.stack(20)));
    EXPECT_TRUE(f.view.isExpanded(f.stack(20)));
    for (int row = 0; row < 30; ++row)
        if (row != 20)
            EXPECT_FALSE(f.view.isExpanded(f.stack(row))) << row;
    // The triangle takes the click: the selection stays.
    EXPECT_EQ(f.selectedStacks(), QList<int>{18});
    f.expectRowsAtTheirTops();
    f.click(f.triangle(f.stack(20)));
    EXPECT_FALSE(f.view.isExpanded(f.stack(20)));
    // A stack without versions has no triangle: the click selects its row.
    f.click(f.triangle(f.stack(19)));
    EXPECT_EQ(f.selectedStacks(), QList<int>{19});
    // A double click on a stack's first cell unfolds it and announces the double click; with
    // the clip table's edit triggers, its second release edits nothing.
    f.view.setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    int doubleClicks = 0;
    QObject::connect(&f.view, &QAbstractItemView::doubleClicked, &f.view, [&] { ++doubleClicks; });
    const QPoint name = f.view.visualRect(f.stack(20)).center();
    f.click(name);
    f.send(QEvent::MouseButtonDblClick, name, Qt::LeftButton);
    f.send(QEvent::MouseButtonRelease, name, Qt::NoButton);
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_TRUE(f.view.isExpanded(f.stack(20)));
    EXPECT_TRUE(f.view.viewport()->findChildren<QLineEdit*>().isEmpty());
    f.expectRowsAtTheirTops();
}

TEST(KXMainBrowserOutlineView, DraggedAndShiftClickedSelectionsTakeTheRowsUnderThePointer)
{
    KXOwnRowsFixture f;
    f.view.expand(f.stack(2));
    f.view.verticalScrollBar()->setValue(3);
    // A rubber band from stack 3 down to stack 6 (stack 2's versions lie above the top).
    const QPoint from = f.view.visualRect(f.stack(3, 1)).center();
    const QPoint to = f.view.visualRect(f.stack(6, 1)).center();
    f.send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    f.send(QEvent::MouseMove, to, Qt::LeftButton);
    f.send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    EXPECT_EQ(f.selectedStacks(), (QList<int>{3, 4, 5, 6}));
    // A click and a shift click (stack 6 is the last row shown whole).
    f.click(f.view.visualRect(f.stack(4, 1)).center());
    f.click(f.view.visualRect(f.stack(6, 1)).center(), Qt::ShiftModifier);
    EXPECT_EQ(f.selectedStacks(), (QList<int>{4, 5, 6}));
}

TEST(KXMainBrowserOutlineView, EditorsOpenOverTheirRowAndScrollWithIt)
{
    KXOwnRowsFixture f;
    f.view.verticalScrollBar()->setValue(4);
    const QModelIndex cell = f.stack(7, 1);
    f.view.edit(cell);
    QApplication::processEvents();
    const QList<QLineEdit*> editors = f.view.viewport()->findChildren<QLineEdit*>();
    ASSERT_EQ(editors.size(), 1);
    const auto expectOver = [&] {
        const QRect row = f.view.visualRect(cell);
        const QRect editor = editors.first()->geometry();
        EXPECT_TRUE(row.contains(editor.center())) << row.top() << " " << editor.top();
        EXPECT_GE(editor.top(), row.top());
        EXPECT_LE(editor.bottom(), row.bottom()) << row.top() << " " << editor.top() << " " << editor.height();
    };
    expectOver();
    f.view.verticalScrollBar()->setValue(5);
    QApplication::processEvents();
    expectOver();
    f.view.resize(320, 240);
    QApplication::processEvents();
    expectOver();
}

namespace {
// Rows as tall as the model says, for QTreeView's own layout of them.
class KXHeightRoleDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), index.siblingAtColumn(0).data(kHeightRole).toInt());
    }
};
} // namespace

TEST(KXMainBrowserOutlineView, OwnRowsPaintAsQTreeViewPaintsTheSameHeights)
{
    // The same stacks in QTreeView's own layout of rows of these heights: branches, alternate
    // rows and selection look the same, scrolled to the same top row.
    KXOwnRowsFixture f;
    KXMainBrowserOutlineView plain;
    plain.setModel(&f.model);
    plain.setSelectionModel(f.view.selectionModel());
    EXPECT_FALSE(plain.laysOutRows());
    for (QTreeView* view : {static_cast<QTreeView*>(&f.view), static_cast<QTreeView*>(&plain)}) {
        view->setItemDelegate(new KXHeightRoleDelegate(view));
        view->setAlternatingRowColors(true);
        view->header()->setStretchLastSection(false);
        view->header()->resizeSection(0, 120);
        view->header()->resizeSection(1, 120);
        view->resize(300, 200);
        view->expand(f.stack(2));
        view->expand(f.stack(20));
    }
    plain.show();
    f.view.selectionModel()->select(QItemSelection(f.stack(3), f.stack(5, 1)),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    for (const int top : {0, 2, 19}) {
        f.view.verticalScrollBar()->setValue(top);
        plain.verticalScrollBar()->setValue(top);
        QApplication::processEvents();
        const QImage own = f.view.viewport()->grab().toImage();
        const QImage theirs = plain.viewport()->grab().toImage();
        EXPECT_EQ(own.size(), theirs.size());
        EXPECT_TRUE(own == theirs) << top;
    }
    // A drag over the top edge of a row shows the drop line there.
    const QImage before = f.view.viewport()->grab().toImage();
    const std::unique_ptr<QMimeData> data(f.model.mimeData({f.stack(8)}));
    const QPoint over = f.view.visualRect(f.stack(18, 1)).topLeft() + QPoint(10, 1);
    QList<QImage> dragged;
    for (QTreeView* view : {static_cast<QTreeView*>(&f.view), static_cast<QTreeView*>(&plain)}) {
        view->setDragDropMode(QAbstractItemView::DragDrop);
        QDragEnterEvent enter(over, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(over, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        dragged.append(view->viewport()->grab().toImage());
        QDragLeaveEvent leave;
        QApplication::sendEvent(view->viewport(), &leave);
    }
    EXPECT_FALSE(dragged[0] == before);
    EXPECT_TRUE(dragged[0] == dragged[1]);
}
