/*
 * Tests the browser's tables and outlines: context menus, gradient selection, outline columns,
 * header names and a value transformer. Most view tests are templates run once for a table and
 * once for a tree, over a Shown that holds the model, the view and a second focusable widget in a
 * real window. Helpers translate between model indexes and display rows, which count the children
 * of expanded items. All rows have one fixed height, so a row number times that height gives the
 * pixel to click, clip or read.
 */
#include "app/browser/KXEnabledOnlyInClipsOutlineValueTransformer.h"
#include "app/browser/KXGradientSelectionOutlineView.h"
#include "app/browser/KXGradientSelectionTableView.h"
#include "app/browser/KXOutlineColumnController.h"
#include "app/browser/KXOutlineView.h"
#include "app/browser/KXTableExtensions.h"
#include "app/browser/KXTableHeaderAutosave.h"
#include "app/browser/KXTableRowView.h"
#include "app/browser/KXTableView.h"
#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"
#include "platform/core/KPIndexSet.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/ui/KPTableColumn.h"
#include "shared/shell/KXGradientSelectionDrawer.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

// An owner outside any namespace, so that its class name is its own.
class KXTableOwner : public QObject
{
};

namespace {

// Both the items' size hints and the table's section size use this height, so that tables and
// trees place row n at y = n * 20 and share the same checks.
constexpr int kRowHeight = 20;

bool near(const QColor& actual, const QColor& expected, int tolerance = 6)
{
    // Each channel may differ by the tolerance on its own, and alpha is not compared.
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// The theme's primary pair, from its definition: hue 0.603, saturation 0.74, brightness 0.8,
// then brightness 0.5.
const QColor kPrimaryStart = QColor::fromHsvF(0.603f, 0.74f, 0.8f);
const QColor kPrimaryEnd = QColor::fromHsvF(0.603f, 0.74f, 0.5f);

// A flat model of ten rows, or, for a tree, row 0 with two children.
void fillModel(QStandardItemModel& model, bool tree)
{
    // The model takes ownership of the items, so each row needs new ones.
    const auto cells = [] {
        QList<QStandardItem*> row{new QStandardItem, new QStandardItem};
        for (QStandardItem* item : row)
            item->setSizeHint(QSize(10, kRowHeight));
        return row;
    };
    model.setColumnCount(2);
    for (int row = 0; row < 10; ++row)
        model.appendRow(cells());
    // The children push later rows down: in display order they are rows 1 and 2, and the model's
    // top-level row 1 becomes row 3, for 12 rows in all.
    if (tree) {
        for (int child = 0; child < 2; ++child)
            model.item(0)->appendRow(cells());
    }
}

void setUpView(QTableView& table)
{
    // With the headers hidden, the first row starts at the top of the viewport.
    table.verticalHeader()->hide();
    table.horizontalHeader()->hide();
    // A style may set a larger minimum than the row height; lowering it first keeps the 20 below
    // from being raised.
    table.verticalHeader()->setMinimumSectionSize(1);
    table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table.verticalHeader()->setDefaultSectionSize(kRowHeight);
    table.setShowGrid(false);
}

void setUpView(QTreeView& outline)
{
    outline.setHeaderHidden(true);
    outline.setUniformRowHeights(true);
    outline.setRootIsDecorated(false);
    outline.setIndentation(0);
    // Only items already in the model can be expanded, so the view must have its filled model
    // before this runs.
    outline.expandAll();
}

QModelIndex below(const QTableView&, const QModelIndex& index)
{
    // Past the last row the sibling is invalid, which is what ends the walks in displayRow() and
    // atRow().
    return index.sibling(index.row() + 1, 0);
}

QModelIndex below(const QTreeView& outline, const QModelIndex& index)
{
    // Unlike the table's version, this steps into the children of expanded items, so walking it
    // counts rows as they appear on screen.
    return outline.indexBelow(index);
}

// A view over a model in a shown window, beside another focusable widget.
template <typename View> struct Shown
{
    explicit Shown(bool tree = false)
    {
        // The model is filled and set before setUpView(), because the tree's version expands what
        // is there.
        fillModel(model, tree);
        view.setModel(&model);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        setUpView(view);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&view);
        other.setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(&other);
        window.resize(200, 300);
        window.show();
        // The tests grab pixels and send events at positions, so they wait until the window is
        // really on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~Shown()
    {
        // Adding the widgets to the layout made them children of the window, although they are
        // members here. Detaching them leaves this struct as their only owner.
        view.setParent(nullptr);
        other.setParent(nullptr);
    }
    void activate(bool focusView)
    {
        window.activateWindow();
        // Focus is given only once the window is active, because the gradient tests depend on
        // which widget has the focus in an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        (focusView ? static_cast<QWidget&>(view) : other).setFocus();
    }
    // Display rows selected, whole rows.
    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex& index : view.selectionModel()->selectedRows())
            rows.append(displayRow(index));
        // The selection model promises no order, so the rows are sorted before being compared with
        // a list.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    int displayRow(const QModelIndex& index) const
    {
        // Counts steps from the first row until the wanted one is met. Any cell of the row will do
        // as argument, since its first column is compared; a row that the walk never reaches, such
        // as a child of a collapsed item, gives -1.
        int row = 0;
        for (QModelIndex at = view.model()->index(0, 0); at.isValid(); at = below(view, at), ++row) {
            if (at == index.siblingAtColumn(0))
                return row;
        }
        return -1;
    }
    QModelIndex atRow(int row) const
    {
        QModelIndex at = view.model()->index(0, 0);
        // Takes as many steps as the row number, so 0 gives the first row. A number past the end
        // gives an invalid index.
        while (at.isValid() && row-- > 0)
            at = below(view, at);
        return at;
    }
    void select(std::initializer_list<int> rows)
    {
        // The Select flag below only adds rows, so the old selection has to be cleared first.
        view.selectionModel()->clearSelection();
        for (const int row : rows)
            view.selectionModel()->select(atRow(row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QPoint centreOfRow(int row) const { return view.visualRect(atRow(row)).center(); }

    QWidget window;
    // Declared before the view so that it is destroyed after it.
    QStandardItemModel model;
    View view;
    QWidget other;
};

// Records what it was asked and answers a menu of one item (or an empty one).
struct RecordingProvider : KXTableViewMenuProvider, KXOutlineViewMenuProvider
{
    QMenu* tableViewMenuForRowAtIndex(KXTableView*, int row) override { return answer(row); }
    QMenu* outlineViewMenuForRowAtIndex(KXOutlineView*, int row) override { return answer(row); }
    QMenu* answer(int row)
    {
        // The row is noted even when the menu stays empty, so the tests can tell that the provider
        // was asked from whether a menu was shown. One menu is reused, and clearing it keeps items
        // from piling up.
        asked.append(row);
        menu.clear();
        if (!emptyMenu)
            menu.addAction(QStringLiteral("Reveal"));
        return &menu;
    }
    QList<int> asked;
    bool emptyMenu = false;
    QMenu menu;
};

template <typename View> void checkContextMenus(bool tree, const QString& isChanging, const QString& didChange)
{
    Shown<View> shown(tree);
    // In a tree, row 0 has two children shown as rows 1 and 2.
    shown.select({1, 4});
    // Without a provider there is no menu, and asking for one must leave the selection alone even
    // though row 2 is not part of it.
    EXPECT_EQ(shown.view.menuForEvent(shown.centreOfRow(2)), nullptr);
    EXPECT_EQ(shown.selectedRows(), (QList<int>{1, 4}));

    RecordingProvider provider;
    shown.view.setMenuProvider(&provider);
    QStringList posted;
    KPNotificationObservation observation(QString(), &shown.view, [&](const KPNotification& notification) {
        // Names are collected in order of arrival, so the comparison below also proves that the
        // changing notification comes before the changed one.
        posted.append(notification.name);
        EXPECT_TRUE(notification.userInfo.isEmpty());
    });
    const QPoint point = shown.centreOfRow(2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, shown.view.viewport()->mapToGlobal(point));
    // Sent directly to the viewport, the event is handled before this call returns. Row 2 lies
    // outside the selected rows 1 and 4, so it replaces them.
    QApplication::sendEvent(shown.view.viewport(), &event);
    EXPECT_EQ(shown.selectedRows(), (QList<int>{2}));
    EXPECT_EQ(posted, (QStringList{isChanging, didChange}));
    EXPECT_EQ(provider.asked, (QList<int>{2}));
    EXPECT_TRUE(provider.menu.isVisible());
    // The same menu is looked at again below, so it must be hidden now for that check to mean
    // anything.
    provider.menu.hide();

    // Below the last row: nothing selected anew, nothing posted, the provider asked with -1;
    // its empty menu is not shown.
    posted.clear();
    provider.emptyMenu = true;
    const QPoint below(5, shown.view.viewport()->height() - 2);
    // The rows take 200 points in the flat model and 240 in the tree. This makes sure that the
    // viewport is tall enough for the point to miss them all.
    ASSERT_FALSE(shown.view.indexAt(below).isValid());
    QContextMenuEvent under(QContextMenuEvent::Mouse, below, shown.view.viewport()->mapToGlobal(below));
    QApplication::sendEvent(shown.view.viewport(), &under);
    EXPECT_EQ(shown.selectedRows(), (QList<int>{2}));
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_EQ(provider.asked, (QList<int>{2, -1}));
    EXPECT_FALSE(provider.menu.isVisible());
    // The provider is a local that is destroyed before the view, so the view has to let go of it
    // first.
    shown.view.setMenuProvider(nullptr);
}

TEST(KXTableView, ContextMenuSelectsTheClickedRowAndAsksTheProvider)
{
    checkContextMenus<KXTableView>(false, KPTableViewSelectionIsChangingNotification,
                                   KPTableViewSelectionDidChangeNotification);
}

TEST(KXOutlineView, ContextMenuCountsDisplayRowsOfExpandedItems)
{
    checkContextMenus<KXOutlineView>(true, KPOutlineViewSelectionIsChangingNotification,
                                     KPOutlineViewSelectionDidChangeNotification);
}

QList<QRectF> runRects(const QTableView& table)
{
    return KXGradientSelectionDrawer::selectionRunRects(&table, table.viewport()->rect());
}

QList<QRectF> runRects(const QTreeView& outline)
{
    return KXGradientSelectionDrawer::selectionRunRects(&outline, outline.viewport()->rect());
}

// The rows (top, bottom) that the rectangles span, in row units.
QList<QPair<int, int>> rowSpans(const QList<QRectF>& rects)
{
    QList<QPair<int, int>> spans;
    // The bottom edge of a rectangle is where the next row starts, hence the 1 taken off. Rows 2
    // and 3 span 40 to 80: 40 / 20 = 2 and 79 / 20 = 3, where 80 would give 4.
    for (const QRectF& rect : rects)
        spans.append({int(rect.top()) / kRowHeight, int(rect.bottom() - 1) / kRowHeight});
    return spans;
}

template <typename View> void checkRuns()
{
    // Unselected row 4 splits the first case into two runs, while neighbouring rows join into one.
    // No selection gives no rectangle, and the last row forms a run of its own.
    const struct
    {
        QList<qsizetype> selected;
        QList<QPair<int, int>> runs;
    } cases[] = {
        {{2, 3, 5}, {{2, 3}, {5, 5}}},
        {{0, 1, 2, 3, 4}, {{0, 4}}},
        {{}, {}},
        {{9}, {{9, 9}}},
    };
    Shown<View> shown;
    for (const auto& c : cases) {
        // One view serves all cases, so this call has to replace the previous selection; with rows
        // left over from an earlier case the runs would not match.
        shown.view.selectRowIndexes(KPIndexSet::fromList(c.selected), false);
        const QList<QRectF> rects = runRects(shown.view);
        EXPECT_EQ(rowSpans(rects), c.runs) << c.selected.size();
        // A rectangle spans the whole viewport, however wide the columns are.
        for (const QRectF& rect : rects)
            EXPECT_EQ(rect.width(), shown.view.viewport()->width());
    }
}

TEST(KXGradientSelectionTableView, OneRectanglePerRunOfSelectedRows)
{
    checkRuns<KXGradientSelectionTableView>();
}

TEST(KXGradientSelectionOutlineView, OneRectanglePerRunOfSelectedRows)
{
    checkRuns<KXGradientSelectionOutlineView>();
}

TEST(KXGradientSelectionOutlineView, RunsFollowDisplayRowsAcrossParents)
{
    // Rows 1 and 2 are the children of row 0; rows 2 and 3 (a child and the next top-level row)
    // are one run, and so is a run whose start lies above the painted rectangle.
    Shown<KXGradientSelectionOutlineView> shown(true);
    shown.view.selectRowIndexes(KPIndexSet{2, 3, 6}, false);
    EXPECT_EQ(rowSpans(runRects(shown.view)), (QList<QPair<int, int>>{{2, 3}, {6, 6}}));
    // Only row 3, from y = 60 to 80, is to be painted, but the run still has to start at row 2.
    // Cut off at the clip, the gradient would begin anew in the middle of the run.
    const QRect clip(0, 3 * kRowHeight, shown.view.viewport()->width(), kRowHeight);
    EXPECT_EQ(rowSpans(KXGradientSelectionDrawer::selectionRunRects(&shown.view, clip)), (QList<QPair<int, int>>{{2, 3}}));
}

// Remembers the rectangles its viewport was painted in.
class RecordingTableView : public KXGradientSelectionTableView
{
public:
    QList<QRect> painted;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The rectangle is noted first and the painting then left to the base class, so the view
        // under test behaves as usual.
        painted.append(event->rect());
        KXGradientSelectionTableView::paintEvent(event);
    }
};

TEST(KXGradientSelectionTableView, DeselectingSplitsTheRunAndRepaintsEverything)
{
    Shown<RecordingTableView> shown;
    shown.view.selectRowIndexes(KPIndexSet{2, 3, 4}, false);
    // Paints still pending from the selection are run and forgotten, so that what is recorded next
    // belongs to the deselection.
    QApplication::processEvents();
    shown.view.painted.clear();
    shown.view.deselectRow(3);
    QApplication::processEvents();
    EXPECT_EQ(rowSpans(runRects(shown.view)), (QList<QPair<int, int>>{{2, 2}, {4, 4}}));
    ASSERT_FALSE(shown.view.painted.isEmpty());
    // Repainting row 3 alone would not do. Rows 2 and 4 become runs of their own, each with a full
    // gradient, so their colours change as well.
    EXPECT_EQ(shown.view.painted.last(), shown.view.viewport()->rect());
}

template <typename View> void checkGradientPixels()
{
    Shown<View> shown;
    shown.view.selectRowIndexes(KPIndexSet{2, 3, 5}, false);
    // Each call grabs the viewport afresh, so it sees the focus and the selection as they are at
    // that moment.
    const auto pixels = [&](int y) { return shown.view.viewport()->grab().toImage().pixelColor(50, y); };
    shown.activate(true);
    // Rows 2 and 3 share one gradient, which starts at y = 40 and ends at 79. Row 5 is a separate
    // run, so the start colour appears again at y = 100.
    EXPECT_TRUE(near(pixels(2 * kRowHeight), kPrimaryStart)) << pixels(2 * kRowHeight).name().toStdString();
    EXPECT_TRUE(near(pixels(4 * kRowHeight - 1), kPrimaryEnd)) << pixels(4 * kRowHeight - 1).name().toStdString();
    EXPECT_TRUE(near(pixels(5 * kRowHeight), kPrimaryStart));
    // Cells draw as unselected: nothing but the gradient in the middle of the run.
    const QColor middle = pixels(3 * kRowHeight);
    // The pixel at y = 60 is halfway down the run. If each row had its own gradient, the start
    // colour would show here.
    EXPECT_FALSE(near(middle, kPrimaryStart, 2));
    EXPECT_FALSE(near(middle, kPrimaryEnd, 2));

    // The focus moves to the other widget while the window stays active, so it is the view's focus
    // alone that decides the change to the secondary gradient.
    shown.activate(false);
    const KXGradientSelectionDrawer::Gradient secondary = KXGradientSelectionDrawer::themeGradient(false);
    EXPECT_TRUE(near(pixels(2 * kRowHeight), secondary.start));
    EXPECT_TRUE(near(pixels(4 * kRowHeight - 1), secondary.end));
}

TEST(KXGradientSelectionTableView, PrimaryGradientOnlyWhileFocusedInTheActiveWindow)
{
    checkGradientPixels<KXGradientSelectionTableView>();
}

TEST(KXGradientSelectionOutlineView, PrimaryGradientOnlyWhileFocusedInTheActiveWindow)
{
    checkGradientPixels<KXGradientSelectionOutlineView>();
}

TEST(KXTableRowView, SelectedRowsPaintTheirTablesGradientWithLightText)
{
    Shown<QTableView> shown;
    KXTableRowView row;
    const QRectF bounds(0, 0, 100, 20);
    const auto paint = [&](const QRectF& dirty) {
        QImage image(100, 20, QImage::Format_ARGB32_Premultiplied);
        // A transparent ground lets the checks recognise unpainted pixels by an alpha of 0.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        row.drawSelectionInRect(painter, bounds, dirty);
        return image;
    };
    QStyleOptionViewItem option;
    option.state = QStyle::State_Selected | QStyle::State_Enabled;
    option.palette.setColor(QPalette::Text, Qt::black);
    shown.activate(true);
    // The option is changed as well as read. The selected flag is taken out, so that a style
    // drawing with it adds no highlight of its own, and the text turns white to stand out from the
    // gradient.
    row.prepareOption(option, &shown.view);
    EXPECT_TRUE(row.isSelected());
    EXPECT_TRUE(row.isEmphasized());
    EXPECT_EQ(option.palette.color(QPalette::Text), QColor(Qt::white));
    EXPECT_FALSE(option.state & QStyle::State_Selected);
    QImage image = paint(bounds);
    EXPECT_TRUE(near(image.pixelColor(10, 0), kPrimaryStart));
    EXPECT_TRUE(near(image.pixelColor(10, 19), kPrimaryEnd));
    // Only the dirty part is filled, with the gradient of the whole row.
    image = paint(QRectF(0, 10, 100, 10));
    // Row 5 of the image lies above the dirty part and stays empty. The last row still has the end
    // colour because the gradient is laid over the full bounds.
    EXPECT_EQ(image.pixelColor(10, 5).alpha(), 0);
    EXPECT_TRUE(near(image.pixelColor(10, 19), kPrimaryEnd));

    shown.activate(false);
    // The earlier call removed the selected flag from this option, so it has to be set again.
    option.state = QStyle::State_Selected;
    row.prepareOption(option, &shown.view);
    const KXGradientSelectionDrawer::Gradient secondary = KXGradientSelectionDrawer::themeGradient(false);
    image = paint(bounds);
    EXPECT_TRUE(near(image.pixelColor(10, 0), secondary.start));
    EXPECT_TRUE(near(image.pixelColor(10, 19), secondary.end));

    // The row is still selected here; the highlight style alone keeps it from drawing.
    row.setSelectionHighlightStyle(KXTableRowView::SelectionHighlightStyle::None);
    EXPECT_EQ(paint(bounds).pixelColor(10, 10).alpha(), 0);
    row.setSelectionHighlightStyle(KXTableRowView::SelectionHighlightStyle::Regular);
    // One row object is used for option after option, so preparing an unselected one must clear
    // the earlier selection. The palette goes back to black first, to show that the text colour is
    // then left alone.
    option.state = QStyle::State_Enabled;
    option.palette.setColor(QPalette::Text, Qt::black);
    row.prepareOption(option, &shown.view);
    EXPECT_EQ(paint(bounds).pixelColor(10, 10).alpha(), 0);
    EXPECT_EQ(option.palette.color(QPalette::Text), QColor(Qt::black));
}

// A tree view of five columns (40, 100, 200) with an indentation of 16.
struct ColumnOutline
{
    ColumnOutline()
    {
        model.setColumnCount(5);
        model.appendRow({new QStandardItem(QStringLiteral("a"))});
        view.setModel(&model);
        view.setIndentation(16);
        // A stretched last section or a larger minimum would let the header change widths by
        // itself and upset the exact numbers below.
        view.header()->setStretchLastSection(false);
        view.header()->setMinimumSectionSize(1);
        for (KPTableColumn* column : columns().tableColumns()) {
            column->setMinWidth(40);
            column->setMaxWidth(200);
            column->setWidth(100);
        }
    }
    KPTableColumns& columns() { return KPTableColumns::of(&view); }
    QList<double> limits(KPTableColumn* column) const { return {column->minWidth(), column->width(), column->maxWidth()}; }
    QStandardItemModel model;
    QTreeView view;
};

TEST(KXOutlineColumnController, TheFirstColumnIsTheOutlineColumnAndCarriesTheIndentation)
{
    ColumnOutline outline;
    const QList<KPTableColumn*> original = outline.columns().tableColumns();
    KXOutlineColumnController controller(&outline.view);
    ASSERT_EQ(outline.columns().outlineTableColumn(), original[0]);

    // Every write keeps minimum <= width <= maximum.
    int writes = 0;
    // The vector keeps the observations alive for the rest of the test, so the limits are checked
    // after every single write and not just at the end of a move.
    std::vector<KPKeyValueObservation> observations;
    for (KPTableColumn* column : original) {
        for (const char* key : {"minWidth", "width", "maxWidth"}) {
            observations.push_back(kpObserve(column, QString::fromLatin1(key), 0,
                                             [&writes, column](const QString&, KPObject*, const KPKeyValueChange&) {
                                                 ++writes;
                                                 EXPECT_LE(column->minWidth(), column->width());
                                                 EXPECT_LE(column->width(), column->maxWidth());
                                             }));
        }
    }

    outline.columns().moveColumn(0, 3);
    EXPECT_EQ(outline.columns().outlineTableColumn(), original[1]);
    // The tree position is a logical index. The move changed only the visual order, to 1, 2, 3, 0,
    // 4, so the column now in front is still number 1.
    EXPECT_EQ(outline.view.treePosition(), 1);
    // The indentation travels as 32 points, twice the view's 16, added to all three limits of the
    // new outline column: 40, 100 and 200 become 72, 132 and 232. The old one gives up the same
    // amount and ends at 8, 68 and 168.
    EXPECT_EQ(outline.limits(original[1]), (QList<double>{72, 132, 232}));
    EXPECT_EQ(outline.limits(original[0]), (QList<double>{8, 68, 168}));
    EXPECT_EQ(outline.view.header()->sectionSize(1), 132);
    // Three limits on two columns, each written exactly once.
    EXPECT_EQ(writes, 6);

    writes = 0;
    // This move leaves the front column where it is, so no limit may be written, not even with its
    // old value.
    outline.columns().moveColumn(2, 4);
    EXPECT_EQ(outline.columns().outlineTableColumn(), original[1]);
    EXPECT_EQ(writes, 0);

    // Column 0 now shows at position 3; moved to the front, it is the outline column again.
    outline.columns().moveColumn(outline.columns().columnWithIdentifier(original[0]->identifier()), 0);
    EXPECT_EQ(outline.columns().outlineTableColumn(), original[0]);
    // Both columns are back at their first limits, so repeated moves do not add up.
    EXPECT_EQ(outline.limits(original[0]), (QList<double>{40, 100, 200}));
    EXPECT_EQ(outline.limits(original[1]), (QList<double>{40, 100, 200}));
}

TEST(KXOutlineColumnController, AnOwnersChangeOfTheOutlineColumnMovesTheIndentation)
{
    ColumnOutline outline;
    const QList<KPTableColumn*> columns = outline.columns().tableColumns();
    KXOutlineColumnController controller(&outline.view);
    // Here the outline column is set directly and no column moves. The controller has to notice
    // this too, and shift the same 32 points from column 0 to column 4.
    outline.columns().setOutlineTableColumn(columns[4]);
    EXPECT_EQ(outline.limits(columns[4]), (QList<double>{72, 132, 232}));
    EXPECT_EQ(outline.limits(columns[0]), (QList<double>{8, 68, 168}));
}

TEST(KXEnabledOnlyInClipsOutlineValueTransformer, OnlyTheNumberOneEnables)
{
    const auto transformer =
        KUValueTransformer::valueTransformerForName(QStringLiteral("KXEnabledOnlyInClipsOutlineValueTransformer"));
    ASSERT_TRUE(transformer);
    EXPECT_FALSE(transformer->allowsReverseTransformation());
    // The number may come as an int, a 64-bit integer or a double, but the text "1" does not
    // count, although it could be converted.
    const struct
    {
        QVariant value;
        bool enabled;
    } cases[] = {
        {1, true}, {qint64(1), true}, {1.0, true}, {0, false}, {2, false}, {QStringLiteral("1"), false}, {QVariant(), false},
    };
    for (const auto& c : cases) {
        const QVariant result = transformer->transformedValue(c.value);
        // The answer must be a real bool even for an invalid value, where toBool() alone would
        // also read false from an empty result.
        EXPECT_EQ(result.typeId(), QMetaType::Bool);
        EXPECT_EQ(result.toBool(), c.enabled) << c.value.toString().toStdString();
    }
}

// A table whose columns carry the titles (and tooltips) given, identified "c0", "c1", ….
struct TitledTable
{
    TitledTable(const QStringList& titles, const QStringList& toolTips = {})
    {
        model.setColumnCount(int(titles.size()));
        for (int column = 0; column < titles.size(); ++column) {
            model.setHeaderData(column, Qt::Horizontal, titles[column]);
            model.setHeaderData(column, Qt::Horizontal, QStringLiteral("c%1").arg(column),
                                KPTableColumns::KPTableColumnIdentifierRole);
            // The list of tooltips may be shorter than the titles; the columns beyond it get none.
            if (column < toolTips.size())
                model.setHeaderData(column, Qt::Horizontal, toolTips[column], Qt::ToolTipRole);
        }
        view.setModel(&model);
    }
    QStandardItemModel model;
    QTableView view;
};

TEST(KXTableExtensions, ColumnsForIdentifiersKeepTheGivenOrder)
{
    TitledTable table({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    QStringList identifiers;
    for (const KPTableColumn* column : KXTableExtensions::columnsForIdentifiers(
             &table.view, {QStringLiteral("c2"), QStringLiteral("x"), QStringLiteral("c0")}))
        identifiers.append(column->identifier());
    // The result follows the request and not the table, so c2 comes before c0, and the unknown "x"
    // is left out without a gap.
    EXPECT_EQ(identifiers, (QStringList{QStringLiteral("c2"), QStringLiteral("c0")}));
}

TEST(KXTableExtensions, IdentifiersSortedByTitle)
{
    // Two equal titles give no list at all. A blank title is replaced by its tooltip, so "Tip"
    // sorts after "a"; without a tooltip the column is dropped silently. An empty title falls back
    // to the identifier with an error logged, and "b" then sorts before "c0".
    const struct
    {
        QStringList titles;
        QStringList toolTips;
        std::optional<QStringList> sorted;
        QString logged;
    } cases[] = {
        {{"b", "A", "c"}, {}, QStringList{"c1", "c0", "c2"}, {}},
        {{"A", "A"}, {}, std::nullopt, "Duplicate table column name"},
        {{" ", "a"}, {"Tip", ""}, QStringList{"c1", "c0"}, {}},
        {{" ", "a"}, {}, QStringList{"c1"}, {}},
        {{"", "b"}, {}, QStringList{"c1", "c0"}, "Table column doesn't have a name, using identifier"},
    };
    for (const auto& c : cases) {
        TitledTable table(c.titles, c.toolTips);
        // Each case has its own appender, subscribed only around the call, so a message from
        // another case cannot be counted here.
        auto appender = std::make_shared<KUUnitTestAppender>(3);
        KULogger::sharedLogger().subscribe(appender);
        EXPECT_EQ(KXTableExtensions::tableColumnIdentifiersSortedByColumnTitle(&table.view), c.sorted)
            << c.titles.join('|').toStdString();
        KULogger::sharedLogger().unsubscribe(appender);
        const QStringList logged = appender->receivedLogStatements();
        // The comparison is with the whole list, so a case without an expected message also fails
        // if anything is logged.
        EXPECT_EQ(logged, c.logged.isEmpty() ? QStringList() : QStringList{c.logged}) << logged.join('\n').toStdString();
        for (const KULogItemRef& item : appender->receivedLogItems())
            EXPECT_TRUE(item->tags().contains(QStringLiteral("error")));
    }
}

TEST(KXTableHeaderAutosave, TheOwnersClassNamesTheColumns)
{
    KXTableOwner owner;
    // The owner's class has no Q_OBJECT, so its meta-object would answer "QObject". The expected
    // name therefore has to come from the C++ type itself.
    EXPECT_EQ(tableHeaderMenuAutosaveName(owner), QStringLiteral("KXTableOwner-TableColumns"));
    KPTableColumn controller;
    EXPECT_EQ(tableHeaderMenuAutosaveName(controller), QStringLiteral("KPTableColumn-TableColumns"));
}

} // namespace
