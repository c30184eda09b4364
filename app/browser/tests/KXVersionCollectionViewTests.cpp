/*
 * Tests the version grid from mouse and keyboard down to the items it draws. Clicks, keys and
 * selection calls go in through the grid, its delegate or the item controller, and the results are
 * read from the grid's rows, the library's selection and the properties an item shows. Items are
 * filled by being drawn, then follow their versions through refreshes that are gathered until a
 * transaction ends. Where a delay matters, a test clock created beforehand replaces waiting. Most
 * row numbers assume the stack at the top is folded.
 */
#include "app/browser/KXBrowserCollectionViewItem.h"
#include "app/browser/KXBrowserItemPrototypeView.h"
#include "app/browser/KXVersionCollectionView.h"
#include "app/browser/KXVersionStacksController.h"
#include "app/browser/tests/KXVersionsGridTestLibrary.h"
#include "app/shell/KXBadgeDrawing.h"
#include "model/KXFolder.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "platform/ui/KPArrayController.h"
#include "shared/library/KXSelectionController.h"
#include "utilities/operations/KUTransactionMediator.h"
#include "utilities/values/KUNestedBool.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class KXGridFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lib.showGrid();
        model = lib.grid().collectionModel();
        // The three stack versions share row 0 while folded, so clip version n sits at row n + 1;
        // the row numbers below depend on this.
        ASSERT_EQ(model->rowCount(), 7); // S folded, c0 … c5
    }

    QModelIndex itemIndex(int row) const { return model->index(row, 0); }
    // One drawing pass of the item, as the grid's paint runs it.
    KXBrowserCollectionViewItem& drawnItem(int row)
    {
        // The image is thrown away: painting is what fills the item's properties, so tests call
        // this before reading them. The size is fixed at 200 by 180 and need not match the item's
        // rectangle in the grid.
        QImage canvas(200, 180, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 200, 180);
        lib.grid().itemDelegate()->paint(&painter, option, itemIndex(row));
        return *model->itemForRow(row);
    }
    QStyleOptionViewItem optionFor(int row)
    {
        QStyleOptionViewItem option;
        option.rect = lib.grid().visualRect(itemIndex(row));
        return option;
    }
    QPoint centreOf(int row) { return lib.grid().visualRect(itemIndex(row)).center(); }
    bool sendToDelegate(QEvent::Type type, int row, const QPointF& position, Qt::KeyboardModifiers modifiers = {})
    {
        QMouseEvent event(type, position, lib.grid().viewport()->mapToGlobal(position), Qt::LeftButton, Qt::LeftButton,
                          modifiers);
        // Calls the delegate directly instead of sending the event to the grid, so the result is
        // the delegate's own answer. The position is in viewport coordinates, like the rectangle
        // in the option.
        return lib.grid().itemDelegate()->editorEvent(&event, model, optionFor(row), itemIndex(row));
    }
    // A press through the grid (its click rules, then the delegate), then the release.
    void click(int row, Qt::KeyboardModifiers modifiers = {})
    {
        // The modifiers are announced before the click, since a Shift range builds on the
        // selection held when the key went down. They stay set afterwards, so a test that uses
        // Shift must call flagsChanged({}) itself.
        lib.grid().flagsChanged(modifiers);
        QTest::mouseClick(lib.grid().viewport(), Qt::LeftButton, modifiers, centreOf(row));
    }
    QList<qsizetype> gridSelection() const { return lib.stacks->collectionViewItemController()->selectionIndexes(); }

    KXVersionsGridLibrary lib;
    KXVersionCollectionModel* model = nullptr;
};

} // namespace

TEST_F(KXGridFixture, AFoldButtonPressTogglesTheStackWithoutAClick)
{
    KXBrowserCollectionViewItem& folded = drawnItem(0);
    ASSERT_TRUE(folded.properties().hasStackButton);
    EXPECT_EQ(folded.properties().numberOfStackItems, 3);
    lib.grid().setLastSelectedIndex(4);
    lib.select({lib.c[3]});
    const QRect rect = lib.grid().visualRect(itemIndex(0));
    // The icon rectangle is flipped within the item's height and is still relative to the item;
    // adding the item's top left corner below gives the viewport position that the delegate
    // expects.
    const QRectF button =
        KXBrowserItemGeometry::flipped(KXBrowserItemGeometry::stackIconRect(folded.properties().imageRect), rect.height());
    EXPECT_TRUE(sendToDelegate(QEvent::MouseButtonPress, 0, button.center() + QPointF(rect.topLeft())));
    // One folded row gives way to three, so 7 rows become 9 and c3 moves from row 4 to row 6.
    EXPECT_EQ(model->rowCount(), 9); // unfolded
    // The anchor followed c3 to row 6; a reported click would have made it 0.
    EXPECT_EQ(lib.grid().lastSelectedIndex(), 6);
    EXPECT_EQ(lib.selection->selectedVersions(), QList<KXVersionRef>{lib.c[3]});
    EXPECT_EQ(lib.showPlayerCalls, 0);

    // Elsewhere: the grid's own handling, then the click; a double click also opens the player.
    EXPECT_TRUE(sendToDelegate(QEvent::MouseButtonPress, 5, centreOf(5)));
    EXPECT_EQ(lib.grid().lastSelectedIndex(), 5);
    EXPECT_EQ(lib.showPlayerCalls, 0);
    EXPECT_TRUE(sendToDelegate(QEvent::MouseButtonDblClick, 5, centreOf(5)));
    EXPECT_EQ(lib.showPlayerCalls, 1);
}

TEST_F(KXGridFixture, APlainClickEmptiesTheLibrarySelectionFirstForAClockTick)
{
    // The clock comes before the click, so that the delay started by the click runs on test time.
    KPTestClock clock;
    lib.select({lib.c[0], lib.c[1]});
    QList<int> counts;
    // Records the size of the selection at each change, since the final state alone would not show
    // that it was empty in between. A missing selection counts as 0.
    auto observation = kpObserve(lib.selection.get(), KXSelectionControllerSelectedVersions, 0, [&](auto&&...) {
        counts.append(int(lib.selection->selectedVersions().value_or(QList<KXVersionRef>()).size()));
    });
    click(3);
    ASSERT_FALSE(counts.isEmpty());
    EXPECT_EQ(counts.first(), 0);
    EXPECT_EQ(lib.selection->selectedVersions(), QList<KXVersionRef>{lib.versionAtItem(3)});
    EXPECT_TRUE(lib.selection->allowNoCurrentVersion());
    // The two steps bracket the delay: at 0.099 s the flag is still set, at 0.101 s it is cleared.
    clock.advance(0.099);
    EXPECT_TRUE(lib.selection->allowNoCurrentVersion());
    clock.advance(0.002);
    EXPECT_FALSE(lib.selection->allowNoCurrentVersion());
}

TEST_F(KXGridFixture, ShiftRangesStartFromTheLastPlainClick)
{
    KPTestClock clock;
    struct Case
    {
        int anchor, extended;
    };
    for (const Case& c : {Case{2, 5}, Case{5, 2}}) {
        SCOPED_TRACE(c.anchor);
        click(c.anchor);
        clock.advance(0.2);
        EXPECT_EQ(lib.grid().lastSelectedIndex(), c.anchor);
        click(c.extended, Qt::ShiftModifier);
        EXPECT_EQ(lib.grid().oldSelection(), QList<qsizetype>{c.anchor});
        EXPECT_EQ(gridSelection(), (QList<qsizetype>{2, 3, 4, 5}));
        lib.grid().flagsChanged({});
    }
    // The range joins the selection held when Shift went down.
    click(2);
    // With the anchor at 2, Shift-clicking 4 covers 2 to 4; row 0 was selected before and stays,
    // which gives 0, 2, 3, 4.
    lib.stacks->collectionViewItemController()->setSelectionIndexes({0, 2});
    lib.grid().setLastSelectedIndex(2);
    click(4, Qt::ShiftModifier);
    EXPECT_EQ(gridSelection(), (QList<qsizetype>{0, 2, 3, 4}));
    lib.grid().flagsChanged({});

    // A version among no items: anchor and selection stay.
    lib.grid().flagsChanged(Qt::ShiftModifier);
    // While the stack is folded this version has no row, so there is nowhere to extend to and the
    // call must change nothing.
    lib.grid().browserItemWithObjectIDClickedWithEvent(lib.s[1]->objectID(), Qt::ShiftModifier); // folded away
    EXPECT_EQ(lib.grid().lastSelectedIndex(), 2);
    EXPECT_EQ(gridSelection(), (QList<qsizetype>{0, 2, 3, 4}));
}

// The item controller's selection reaches the grid as one range per run of rows in one change,
// and nothing of it comes back to the controller.
TEST_F(KXGridFixture, TheControllersSelectionReachesTheGridAsOneRangePerRun)
{
    int gridChanges = 0, controllerChanges = 0;
    QObject::connect(lib.grid().selectionModel(), &QItemSelectionModel::selectionChanged, [&] { ++gridChanges; });
    KPKeyValueObservation observation =
        kpObserve(lib.stacks->collectionViewItemController().get(), QStringLiteral("selectionIndexes"), 0,
                  [&](auto&&...) { ++controllerChanges; });
    // Rows 0, 1, 2 and 4, 5 form two runs, hence two ranges; 1, 3, 6 form three.
    const struct
    {
        QList<qsizetype> rows;
        qsizetype ranges;
    } cases[] = {{{0, 1, 2, 4, 5}, 2}, {{0, 1, 2, 3, 4, 5, 6}, 1}, {{3}, 1}, {{1, 3, 6}, 3}};
    for (const auto& c : cases) {
        gridChanges = controllerChanges = 0;
        lib.stacks->collectionViewItemController()->setSelectionIndexes(c.rows);
        EXPECT_EQ(lib.grid().selectionModel()->selection().size(), c.ranges) << ::testing::PrintToString(c.rows);
        EXPECT_EQ(lib.grid().selectionIndexes(), c.rows);
        EXPECT_EQ(gridSelection(), c.rows);
        EXPECT_EQ(gridChanges, 1);
        // The one change is the call above itself; a grid that wrote its selection back would make
        // it two.
        EXPECT_EQ(controllerChanges, 1);
        for (int row = 0; row < model->rowCount(); ++row)
            EXPECT_EQ(model->itemForRow(row)->isSelected(), c.rows.contains(row)) << row;
    }

    // The grid's own ranges, out of order and overlapping, reach the controller as ascending rows.
    QItemSelection ranges(itemIndex(4), itemIndex(5));
    ranges.append(QItemSelectionRange(itemIndex(0), itemIndex(2)));
    ranges.append(QItemSelectionRange(itemIndex(1), itemIndex(1)));
    lib.grid().selectionModel()->select(ranges, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(gridSelection(), (QList<qsizetype>{0, 1, 2, 4, 5}));
    lib.grid().selectAll();
    EXPECT_EQ(gridSelection(), (QList<qsizetype>{0, 1, 2, 3, 4, 5, 6}));
    // The folded stack counts as one version, so seven rows give seven versions and not nine.
    EXPECT_EQ(lib.selection->selectedVersions()->size(), 7);
}

TEST_F(KXGridFixture, FullScreenKeysAndTheAnchorAfterAnArrow)
{
    struct KeyRecorder : QObject
    {
        int spaces = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Returning false lets the key go on, so the filter only counts the space presses that
            // arrive at the window.
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
                ++spaces;
            return false;
        }
    } recorder;
    QWidget* window = lib.grid().window();
    window->installEventFilter(&recorder);
    QApplication::setActiveWindow(window);
    lib.grid().setFocus();
    ASSERT_TRUE(lib.grid().hasFocus());
    lib.stacks->collectionViewItemController()->setSelectionIndexes({2});
    lib.grid().setLastSelectedIndex(2);
    lib.fullscreen = true;
    QTest::keyClick(&lib.grid(), Qt::Key_Right);
    EXPECT_EQ(gridSelection(), QList<qsizetype>{3});
    EXPECT_EQ(lib.grid().lastSelectedIndex(), 3); // the anchor follows the selection
    QTest::keyClick(&lib.grid(), Qt::Key_Left);
    QTest::keyClick(&lib.grid(), Qt::Key_Left);
    EXPECT_EQ(gridSelection(), QList<qsizetype>{1});
    QTest::keyClick(&lib.grid(), Qt::Key_Space);
    EXPECT_EQ(recorder.spaces, 1);
    window->removeEventFilter(&recorder);
}

TEST_F(KXGridFixture, TheContextMenuActsOnTheClickedVersionOrTheSelection)
{
    lib.select({lib.c[1], lib.c[2]});
    // The caller owns the returned menu. Building it also sets the clicked version, which the
    // first action then reveals.
    std::unique_ptr<QMenu> menu(lib.grid().itemDelegate()->menuForIndex(itemIndex(2))); // c1
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Reveal in Project Tree"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Duplicate"));
    EXPECT_EQ(lib.grid().optionClickedVideoVersion(), lib.c[1]);
    menu->actions()[0]->trigger();
    EXPECT_EQ(lib.sideTabs, QStringList{QStringLiteral("com.korvane.tab.library")});
    EXPECT_EQ(lib.revealed, QList<KXVideoVersionRef>{lib.c[1]});
    menu->actions()[1]->trigger();
    std::unique_ptr<QMenu> outside(lib.grid().itemDelegate()->menuForIndex(itemIndex(4))); // c3
    // c3 is outside the selection, so Duplicate takes it alone; for c1, inside the selection, it
    // took c1 and c2.
    outside->actions()[1]->trigger();
    ASSERT_EQ(lib.duplicates.size(), 2);
    EXPECT_EQ(lib.duplicates[0], (QList<KXVideoVersionRef>{lib.c[1], lib.c[2]}));
    EXPECT_EQ(lib.duplicates[1], QList<KXVideoVersionRef>{lib.c[3]});
}

TEST_F(KXGridFixture, DragImageFollowsTheSelectedClipVersions)
{
    QPointF offset(-1, -1);
    lib.select({lib.c[0]});
    // Three indexes are passed but one version is selected: the library's selection decides, so
    // the image has no badge offset. Below it is the other way round, one index and three
    // versions, which gives the badge.
    const QImage one = lib.grid().draggingImageForItemsAtIndexes({1, 2, 3}, &offset);
    EXPECT_EQ(one.size(), QSize(100, 90));
    EXPECT_EQ(offset, QPointF(-1, -1));

    lib.select({lib.c[0], lib.c[1], lib.c[2]});
    const QImage several = lib.grid().draggingImageForItemsAtIndexes({1}, &offset);
    EXPECT_EQ(offset, QPointF(25, -5));
    const QSizeF badge = KXBadgeDrawing::sizeOfBadgeWithNumberOfItems(3);
    // Takes one pixel two to the right of 27% of the width and at half the badge's height, where
    // the red of the badge must show.
    const QColor red = several.pixelColor(int(0.27 * several.width() + 2), int(badge.height() / 2));
    EXPECT_GT(red.red(), 150);
    EXPECT_LT(red.green(), 80);
}

TEST_F(KXGridFixture, ItemRefreshesCoalesceIntoOneDataChangedPerItem)
{
    KXBrowserCollectionViewItem& item = drawnItem(1); // c0
    ASSERT_TRUE(item.viewIsInitialized());
    EXPECT_EQ(item.properties().name, QStringLiteral("C0"));
    int changes = 0;
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex& to) {
        EXPECT_EQ(from.row(), 1);
        EXPECT_EQ(to.row(), 1);
        ++changes;
    });
    lib.clips[0]->userInfo()->setRating(4);
    lib.clips[0]->userInfo()->setFlag(true);
    lib.clips[0]->setName(QStringLiteral("Renamed"));
    // Three edits are pending; ending the transaction turns them into one refresh.
    EXPECT_EQ(changes, 0);
    KUTransactionObservableMediation::transactionMediator(&item)->endTransaction();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(item.properties().rating, 4);
    EXPECT_TRUE(item.properties().flagged);
    EXPECT_EQ(item.properties().name, QStringLiteral("Renamed"));

    // Nothing while the stacks controller replaces the content.
    lib.stacks->dontUpdateVersionSelectionDrawing()->setBoolValue(true);
    // While the flag is set, the refresh is dropped and not postponed: clearing the flag brings no
    // catch-up, and the shown rating stays 4 although the clip now holds 2.
    lib.clips[0]->userInfo()->setRating(2);
    KUTransactionObservableMediation::transactionMediator(&item)->endTransaction();
    lib.stacks->dontUpdateVersionSelectionDrawing()->setBoolValue(false);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(item.properties().rating, 4);
}

TEST_F(KXGridFixture, RowsScrolledInStartObservingOnceTheScrollingSettles)
{
    KPTestClock clock;
    // A smaller window, so that the seven items no longer fit and the scroll bar has somewhere to
    // go.
    lib.showGrid(420, 260);
    QScrollBar* bar = lib.grid().verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    ASSERT_TRUE(model->isDeferringObservation());
    // The empty range 0 to -1 keeps none of the items made so far, so the reference must be taken
    // after this call.
    model->retainItemsInRows(0, -1);                  // the last row comes into view anew
    KXBrowserCollectionViewItem& item = drawnItem(6); // c5
    EXPECT_FALSE(item.isObserving());
    int changes = 0;
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&] { ++changes; });
    lib.clips[5]->setName(QStringLiteral("Renamed"));
    KUTransactionObservableMediation::transactionMediator(&item)->endTransaction();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(item.properties().name, QStringLiteral("C5"));

    // Settled: what changed meanwhile is shown, and later changes are observed.
    clock.advance(KXVersionCollectionView::kScrollSettleInterval + 0.001);
    EXPECT_FALSE(model->isDeferringObservation());
    EXPECT_TRUE(item.isObserving());
    EXPECT_EQ(item.properties().name, QStringLiteral("Renamed"));
    EXPECT_EQ(changes, 1);
    lib.clips[5]->userInfo()->setRating(4);
    KUTransactionObservableMediation::transactionMediator(&item)->endTransaction();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(item.properties().rating, 4);
}

TEST_F(KXGridFixture, CurrentVersionChangesRefreshEveryInitialisedItemsActiveState)
{
    drawnItem(1);
    drawnItem(2);
    // Built directly on the representation at row 3 and never drawn, so a change of the current
    // version must leave it unfilled.
    auto unshown = KXBrowserCollectionViewItem::create(kpObjectFromValue<KXVersionCollectionViewRepresentation>(
                                                           lib.stacks->collectionViewItemController()->arrangedObjects()[3]),
                                                       lib.selection, lib.stacks.get());
    lib.select({lib.c[0], lib.c[1]});
    lib.selection->setCurrentVersion(lib.c[1]);
    ASSERT_EQ(lib.selection->currentVersion(), lib.c[1]);
    EXPECT_FALSE(model->existingItemForRow(1)->properties().active);
    EXPECT_TRUE(model->existingItemForRow(2)->properties().active);
    EXPECT_FALSE(unshown->viewIsInitialized()); // never filled, so never refilled
    lib.selection->setCurrentVersion(lib.c[0]);
    EXPECT_TRUE(model->existingItemForRow(1)->properties().active);
    EXPECT_FALSE(model->existingItemForRow(2)->properties().active);
}

TEST_F(KXGridFixture, AVersionDeletedBeforeASaveClearsItsItem)
{
    KXBrowserCollectionViewItem& item = drawnItem(6); // c5
    lib.library.context->deleteObject(lib.c[5]);
    ASSERT_TRUE(lib.library.context->save());
    // The item outlives its version, so its pointer has to be cleared by now; updateView must then
    // cope with null and keep the last shown name.
    EXPECT_EQ(item.representedObject(), nullptr);
    item.updateView(); // nothing to fill from
    EXPECT_EQ(item.properties().name, QStringLiteral("C5"));
}

TEST(KXBrowserCollectionViewItem, AResidualVersionHandsOverNoClipValues)
{
    KXVersionsGridLibrary lib;
    auto residualOwner = lib.library.insert<KXResourceOwner>(QStringLiteral("Residual"));
    ASSERT_TRUE(residualOwner);
    residualOwner->setName(QStringLiteral("notes.txt"));
    const KXVersionRef residual = XMManagedObjectContext::insertNewVersionWithResourceOwner(
        lib.library.context.get(), residualOwner, lib.bin->mediaBinInfo());
    // Makes sure the test really covers a version that is no video version; otherwise the zero
    // values below would prove nothing.
    ASSERT_FALSE(std::dynamic_pointer_cast<KXVideoVersion>(residual));
    auto item = KXBrowserCollectionViewItem::create(std::make_shared<KXVersionCollectionViewRepresentation>(residual),
                                                    lib.selection, lib.stacks.get());
    // Asking for the view fills the item without any painting, which is why it is initialised
    // right after.
    KXBrowserItemPrototypeProperties& view = item->view();
    EXPECT_TRUE(item->viewIsInitialized());
    EXPECT_FALSE(view.isVideoVersion);
    EXPECT_EQ(view.name, QStringLiteral("notes.txt"));
    EXPECT_EQ(view.caption, QStringLiteral("Demo"));
    // Values that only a clip can give stay at zero or false, while name and caption are still
    // filled.
    EXPECT_EQ(view.duration, 0);
    EXPECT_EQ(view.fps, 0.0f);
    EXPECT_FALSE(view.isGraded);
}
