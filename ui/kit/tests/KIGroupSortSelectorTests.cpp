/*
 * Checks a vertical strip of draggable tiles, one for each element of a group controller, where
 * every group has a band of equal height. Frames count y upwards while Qt's widget geometry counts
 * it downwards, so some checks compare both. The tests change the model or send mouse events,
 * advance a test clock to finish the glides, and then read frames, group lists and two counters. A
 * drag reorders the groups without a model announcement, and its release posts the slot-order
 * notification instead.
 */
#include "ui/kit/KIGroupSortSelector.h"

#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/tests/main/KPTestClock.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace KIGroupSortSelectorGeometry;

// A strip 60 × 200, enabled, over a group controller; every model announcement and every
// slot-order notification is counted.
struct SortSelector : ::testing::Test
{
    void SetUp() override
    {
        // The positions expected in the tests follow from the height of 200; two groups, for
        // example, get bands of 100.
        selector.view()->resize(60, 200);
        selector.view()->show();
        selector.setEnabled(true);
        // Without the prior option the block runs once for a change, so the counter counts changes
        // and not halves.
        elementsObservation = kpObserve(model.get(), KIArrangedElementsKey, 0,
                                        [this](const QString&, KPObject*, const KPKeyValueChange&) { ++modelChanges; });
        slotOrder = KPNotificationObservation(KIGroupSortSelectorSlotOrderHasChangedNotification, &selector,
                                              [this](const KPNotification&) { ++slotOrderPosts; });
    }

    // Groups of the named elements, made while announcing; the tiles glide in and settle.
    void arrange(const QList<QStringList>& groups)
    {
        for (const QStringList& names : groups) {
            const KIGroupRef group = KIGroup::group();
            model->addGroup(group);
            for (const QString& name : names) {
                elements[name] = KIGroupElement::element(name, QColor(Qt::red));
                model->addElement(elements[name], group);
            }
        }
        settle();
        // Filling the model announces too, so its count is cleared. The slot-order count is not
        // touched and runs on over several calls.
        modelChanges = 0;
    }
    // One second outlasts a glide, which the drag test still finds under way after 0.125.
    void settle() { clock.advance(1.0); }

    KIGroupElementSortView* tile(const QString& name) const
    {
        // The name must have been arranged, since an unknown one would dereference a null element.
        // The result is null for an element that has no tile yet.
        return KIGroupSortSelectorController::sortViewForElement(*elements.value(name));
    }
    // This is the frame the tile is heading for; during a glide presentationFrame() tells where it
    // is shown.
    double y(const QString& name) const { return tile(name)->frame().y(); }
    QStringList group(qsizetype index) const
    {
        QStringList names;
        for (const KIGroupElementRef& element : model->groups().at(index)->elements())
            names.append(element->name());
        return names;
    }

    // A press in the tile's middle, moves by the y-up distances (each one drag step), a release;
    // the events go to the tile that the press grabbed the mouse for.
    void drag(const QString& name, const QList<int>& steps, bool release = true)
    {
        KIGroupElementSortView* dragged = tile(name);
        // The pointer is kept in the strip's coordinates and mapped into the tile for each event,
        // because the tile moves along with the drag.
        QPoint at = dragged->geometry().center();
        QTest::mousePress(dragged, Qt::LeftButton, {}, dragged->mapFromParent(at));
        for (int step : steps) {
            // Upwards is a smaller y in widget coordinates, hence the subtraction.
            at.ry() -= step;
            QTest::mouseMove(dragged, dragged->mapFromParent(at));
        }
        // Without the release the drag stays open, so a test can look at the state in the middle
        // of it.
        if (release)
            QTest::mouseRelease(dragged, Qt::LeftButton, {}, dragged->mapFromParent(at));
    }

    // Declared first, so the clock exists before the selector is made and outlives it.
    KPTestClock clock;
    std::shared_ptr<KIGroupController> model = std::make_shared<KIGroupController>();
    KIGroupSortSelectorController selector{model};
    QMap<QString, KIGroupElementRef> elements;
    KPKeyValueObservation elementsObservation;
    KPNotificationObservation slotOrder;
    int modelChanges = 0;
    int slotOrderPosts = 0;
};

} // namespace

TEST(KIGroupSortSelectorGeometry, BandsSlicesAndNotches)
{
    EXPECT_FLOAT_EQ(groupHeight(200, 2), 100.0f);
    // Group 0 is the top band, 100 to 200. A single tile is centred on 150, and half its height of
    // 42 below that gives 129; in the lower band it is 50 - 21 = 29.
    EXPECT_FLOAT_EQ(tileY(200, 2, 0, 0, 1), 129.0f);
    EXPECT_FLOAT_EQ(tileY(200, 2, 1, 0, 1), 29.0f);
    // Two tiles share the band in slices of 50 with centres at 175 and 125, so their lower edges
    // are at 154 and 104.
    EXPECT_FLOAT_EQ(tileY(200, 2, 0, 0, 2), 154.0f);
    EXPECT_FLOAT_EQ(tileY(200, 2, 0, 1, 2), 104.0f);
    // Four bands have three inner boundaries, listed from the bottom up at 50, 100 and 150. Each
    // notch is a V around its boundary, 7.5 above it at the ends and 7.5 below it at the tip.
    const QList<QPolygonF> notches = notchPolylines(200, 4);
    ASSERT_EQ(notches.size(), 3);
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(notches[b], QPolygonF({QPointF(9, 50.0 * (b + 1) + 7.5), QPointF(23.5, 50.0 * (b + 1) - 7.5),
                                         QPointF(38.5, 50.0 * (b + 1) + 7.5)}));
    EXPECT_TRUE(notchPolylines(200, 1).isEmpty());
}

TEST_F(SortSelector, TilesSitInTheirBandsAndTheWidgetsAreFlippedOnce)
{
    arrange({{"x"}, {"y"}});
    EXPECT_DOUBLE_EQ(y("x"), 129.0);
    EXPECT_DOUBLE_EQ(y("y"), 29.0);
    // The tile reaches 10 points past the left edge and ends at x 58 of the strip's 60.
    EXPECT_EQ(tile("x")->frame(), QRectF(-10, 129, 68, 42));
    // Flipping takes both the y and the tile's height from the strip's height: 200 - 129 - 42 =
    // 29.
    EXPECT_EQ(tile("x")->geometry(), QRect(-10, 200 - 129 - 42, 68, 42));
    EXPECT_EQ(tile("y")->geometry(), QRect(-10, 200 - 29 - 42, 68, 42));
    EXPECT_EQ(tile("x")->title(), QStringLiteral("x"));
    EXPECT_EQ(selector.backgroundView()->numberOfSlots(), 2);
    // Depth: active tiles lie below the others.
    tile("x")->setActive(true);
    // The depth is read after repositioning, which also brings the widgets into the matching
    // order.
    selector.repositionElementSortViews();
    EXPECT_DOUBLE_EQ(tile("x")->layer()->zPosition(), 1.0);
    EXPECT_DOUBLE_EQ(tile("y")->layer()->zPosition(), 5.0);
    // Qt paints later siblings on top, so the inactive tile has to be the last child.
    EXPECT_EQ(selector.view()->children().last(), tile("y"));
}

TEST_F(SortSelector, DraggingExchangesSilentlyAndTheReleasePostsOnce)
{
    arrange({{"a", "b"}, {"c"}});
    EXPECT_DOUBLE_EQ(y("a"), 154.0);
    // Two steps take a down by 30, so its centre goes from 175 to 145, into the lower slice of its
    // band, where b was.
    drag(QStringLiteral("a"), {-10, -20}, false);
    EXPECT_EQ(group(0), QStringList({"b", "a"}));
    // The dragged tile stays with the pointer, 154 - 30 = 124, and does not snap to its new slot
    // at 104.
    EXPECT_DOUBLE_EQ(y("a"), 124.0);
    // b took a's slot at once and glides there.
    EXPECT_DOUBLE_EQ(y("b"), 154.0);
    // The frame already names the goal, while the tile shown is still on its way up from 104.
    EXPECT_LT(tile("b")->presentationFrame().y(), 154.0);
    clock.advance(0.125);
    EXPECT_GT(tile("b")->presentationFrame().y(), 104.0);
    EXPECT_LT(tile("b")->presentationFrame().y(), 154.0);

    // From 124 this leads to 40, with the centre at 61 in the lower band. There a changes places
    // with c, so the groups keep their sizes of two and one.
    drag(QStringLiteral("a"), {-84}, false);
    EXPECT_EQ(group(0), QStringList({"b", "c"}));
    EXPECT_EQ(group(1), QStringList({"a"}));
    EXPECT_EQ(modelChanges, 0);
    EXPECT_EQ(slotOrderPosts, 0);

    // Neither drag above was released, so this one release ends the gesture and brings the single
    // post for all the exchanges.
    QTest::mouseRelease(tile("a"), Qt::LeftButton, {}, tile("a")->rect().center());
    EXPECT_EQ(slotOrderPosts, 1);
    EXPECT_EQ(modelChanges, 0);
    settle();
    // Only now does a leave the pointer's position for its slot, alone in the lower band.
    EXPECT_DOUBLE_EQ(y("a"), 29.0);
    EXPECT_DOUBLE_EQ(y("c"), 104.0);
    EXPECT_EQ(tile("a")->geometry().y(), 200 - 29 - 42);
}

TEST_F(SortSelector, AReleaseInsideItsOwnBandOnlyRepositions)
{
    arrange({{"a", "b"}, {"c"}});
    // The centre moves from 175 to 187 and stays in its own slice, so the order is kept. The
    // release still posts, and the tile glides back to 154.
    drag(QStringLiteral("a"), {12});
    EXPECT_EQ(group(0), QStringList({"a", "b"}));
    EXPECT_EQ(modelChanges, 0);
    EXPECT_EQ(slotOrderPosts, 1);
    settle();
    EXPECT_DOUBLE_EQ(y("a"), 154.0);
    // A click without a drag step is no drag.
    QTest::mouseClick(tile("b"), Qt::LeftButton);
    EXPECT_EQ(slotOrderPosts, 1);
}

TEST_F(SortSelector, DropsInOtherBandsAndBeyondTheStrip)
{
    struct Case
    {
        const char* dragged;
        int distance; // y-up
        QStringList first;
        QStringList second;
    };
    // Groups (a) and (c): a at 129, c at 29; bands of 100.
    const QList<Case> cases{
        {"c", 60, {"a", "c"}, {}},   // centre 110: lower half of a's band, after a
        {"c", 130, {"c", "a"}, {}},  // centre 180: upper half, before a
        {"c", 175, {"c", "a"}, {}},  // wholly above the strip: start of the first group
        {"a", -134, {}, {"c", "a"}}, // wholly below: end of the last group
        {"a", -50, {"a"}, {"c"}},    // centre exactly on the boundary: back where it was
    };
    // A tile's centre is its y + 21: c starts at 50, so 60 upwards gives 110, and a starts at 150,
    // so 50 downwards gives exactly 100.
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.dragged) + " by " + std::to_string(test.distance));
        // Each case starts with new groups and elements, so no order is carried over from the case
        // before.
        model->removeGroups(model->groups());
        elements.clear();
        arrange({{"a"}, {"c"}});
        drag(QString::fromLatin1(test.dragged), {test.distance});
        EXPECT_EQ(group(0), test.first);
        EXPECT_EQ(group(1), test.second);
        EXPECT_EQ(modelChanges, 0);
        settle();
    }
    // One post for each case, including the one where the tile went back to its place, as the
    // counter is not cleared between them.
    EXPECT_EQ(slotOrderPosts, cases.size());
}

TEST_F(SortSelector, DisablingHidesTilesAndNewElementsWaitForTheNextChange)
{
    arrange({{"a", "b"}, {"c"}});
    selector.setEnabled(false);
    for (const char* name : {"a", "b", "c"}) {
        EXPECT_TRUE(tile(name)->isTileHidden());
        EXPECT_FALSE(tile(name)->isVisible());
    }
    // Drag steps change nothing while disabled.
    selector.elementViewDragsToPosY(tile("a"), 110);
    EXPECT_EQ(group(0), QStringList({"a", "b"}));

    const KIGroupElementRef late = KIGroupElement::element(QStringLiteral("late"));
    // While disabled the selector makes no tile for a new element.
    model->addElement(late, model->groups().at(1));
    EXPECT_EQ(KIGroupSortSelectorController::sortViewForElement(*late), nullptr);
    // Enabling shows the tiles that exist and does not make the missing one.
    selector.setEnabled(true);
    EXPECT_TRUE(tile("a")->isVisible());
    EXPECT_EQ(KIGroupSortSelectorController::sortViewForElement(*late), nullptr);
    // The removal of b has nothing to do with the late element, but it announces a change, and in
    // answer to that the late element gets its tile.
    model->removeElement(elements["b"]);
    ASSERT_NE(KIGroupSortSelectorController::sortViewForElement(*late), nullptr);
    EXPECT_TRUE(KIGroupSortSelectorController::sortViewForElement(*late)->isVisible());
}

TEST_F(SortSelector, LeavingTilesWaitForAFinishedAnimationEach)
{
    arrange({{"a", "b"}, {"c"}});
    // The pointers are taken now because the tiles are looked at again after their elements have
    // left the model.
    KIGroupElementSortView* a = tile("a");
    KIGroupElementSortView* b = tile("b");
    model->removeElements({elements["a"], elements["b"]});
    // Leaving tiles wait in a list, in order, and stay children of the strip until a glide has
    // finished for each of them.
    EXPECT_EQ(selector.viewsToRemove(), QList<KIGroupElementSortView*>({a, b}));
    EXPECT_DOUBLE_EQ(a->frame().y(), kLeavingY);
    // Cancelled glides remove nothing, and a tile at rest in its slot gets no new glide.
    a->layer()->removeAnimationForKey(QStringLiteral("position"));
    b->layer()->removeAnimationForKey(QStringLiteral("position"));
    selector.repositionElementSortViews();
    settle();
    EXPECT_EQ(selector.viewsToRemove(), QList<KIGroupElementSortView*>({a, b}));
    // One finished glide, of c's: one leaving tile goes, the oldest.
    const QRectF slot = tile("c")->frame();
    // c is sent 10 points off its slot just to have one glide that finishes. Any tile's glide
    // counts, not only that of a leaving one.
    selector.animateViewToFrame(tile("c"), slot.translated(0, 10));
    settle();
    EXPECT_EQ(selector.viewsToRemove(), QList<KIGroupElementSortView*>({b}));
    EXPECT_EQ(b->parentWidget(), selector.view());
    // The next finished animation takes b.
    selector.repositionElementSortViews();
    EXPECT_DOUBLE_EQ(y("c"), slot.y());
    settle();
    EXPECT_TRUE(selector.viewsToRemove().isEmpty());
    // Removed tiles are deleted later through the event queue, so the deletions are delivered here
    // before the children are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(selector.view()->findChildren<KIGroupElementSortView*>().size(), 1);
    // An element that comes back gets a tile of its own again.
    model->addElement(elements["a"], model->groups().at(0));
    ASSERT_NE(tile("a"), nullptr);
    settle();
    // The first group was empty, so a is alone in the upper band and sits at 129, no longer at
    // 154.
    EXPECT_DOUBLE_EQ(y("a"), 129.0);
}

TEST_F(SortSelector, BandTestsOutsideTheBandsAreLogged)
{
    arrange({{"a"}, {"c"}});
    auto appender = std::make_shared<KUUnitTestAppender>(3);
    KULogger::sharedLogger().subscribe(appender);
    // With two groups the valid indexes are 0 and 1. Outside them the one test answers false and
    // the other -1, and each logs one line.
    EXPECT_FALSE(selector.elementSortViewIsInGroup(tile("a"), 2));
    EXPECT_FLOAT_EQ(selector.elementSortViewHasPercetInInGroup(tile("a"), -1), -1.0f);
    KULogger::sharedLogger().unsubscribe(appender);
    EXPECT_EQ(appender->receivedLogStatements().count(QStringLiteral("isInGroup outOfBounds")), 2);
    EXPECT_TRUE(selector.elementSortViewIsInGroup(tile("a"), 0));
    // The centre of a lone tile, 150, is halfway through its band from 100 to 200.
    EXPECT_NEAR(selector.elementSortViewHasPercetInInGroup(tile("a"), 0), 0.5, 1e-6);
}

TEST_F(SortSelector, FourBandsDrawThreeNotches)
{
    arrange({{"a"}, {"b"}, {"c"}, {"d"}});
    // Disabling hides the tiles, so the grabbed image shows the bar and the notches without them.
    selector.setEnabled(false);
    const QImage image = selector.view()->grab().toImage();
    const QColor background = QColor::fromRgbF(0.453f, 0.468f, 0.494f);
    const QColor bar = QColor::fromRgbF(0.262f, 0.267f, 0.276f);
    // Allows a difference of 3 in each channel, as the colours are given as fractions and drawn as
    // whole numbers.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
    };
    // The notches' middle points (23.5, h − 7.5) at h = 50, 100, 150, flipped; the bar between.
    for (int h : {50, 100, 150}) {
        // For h = 50 the tip is at 42.5 counted upwards, which is 157.5 from the top, so row 157
        // lies in the notch.
        EXPECT_TRUE(near(image.pixelColor(23, 200 - h + 7), background)) << h;
        // 13 rows further down is outside the notch again, so the bar's own colour must show.
        EXPECT_TRUE(near(image.pixelColor(23, 200 - h + 20), bar)) << h;
    }
    // The middle of the lowest band, 25 from the bottom, is clear of the notches.
    EXPECT_TRUE(near(image.pixelColor(23, 200 - 25), bar));
}
