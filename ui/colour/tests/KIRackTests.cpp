/*
 * Checks the rack that stacks panels in slots, from a panel's own layout and background to a
 * slot's tabs and the rack's animated moves. Adding a panel puts it in the rack's list and in an
 * element of the slot's group; the group decides the row in which the view belongs, and the view
 * travels there by an animation. Rack tests therefore change something, let the test clock run and
 * compare the view's frame with the row's rectangle. These frames are read with y pointing up, so
 * row 0 has the largest y.
 */
#include "ui/colour/KIRackPanels.h"
#include "ui/colour/KIRackViewController.h"
#include "ui/colour/tests/KIColourTestSupport.h"

#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "ui/kit/KITabView.h"

#include <QAbstractButton>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <functional>

#include <gtest/gtest.h>

namespace {

KIRackPanelViewControllerRef rackTestPanel(const QString& identifier, const QColor& color = QColor(Qt::red))
{
    auto panel = std::make_shared<KIRackPanelViewController>(identifier);
    panel->setColor(color);
    return panel;
}

// A rack on the test clock; settle() runs every animation to its end.
struct RackFixture
{
    explicit RackFixture(quint64 slotCount = 3) : rack(slotCount) {}
    // Two seconds outlast the longest duration checked here, which is 1.2 s.
    void settle() { clock.advance(2.0); }
    QRectF frameOf(const KIRackPanelViewControllerRef& panel) const
    {
        return KIRackViewController::frameOfView(panel->view());
    }
    // Both indexes must exist, since at() does not accept one out of range.
    KIGroupElementRef element(qsizetype slot, qsizetype index) const
    {
        return rack.panelGroupController()->groups().at(slot)->elements().at(index);
    }
    // Comes before the rack, so the rack is built and destroyed while the clock exists.
    KPTestClock clock;
    KIRackViewController rack;
};

} // namespace

TEST(KIRackPanelViewController, LoadsItsLayoutAndDescribesItsIdentifier)
{
    KIRackPanelViewController panel(QStringLiteral("com.panel.balls"));
    EXPECT_EQ(panel.nibName(), QStringLiteral("KIRackPanelView"));
    ASSERT_TRUE(panel.view());
    EXPECT_TRUE(dynamic_cast<KIRackViewPanel*>(panel.view()));
    const QString description = panel.description();
    // The address in the middle differs from run to run, so just the two ends are compared.
    EXPECT_TRUE(description.startsWith(QStringLiteral("< <KIRackPanelViewController: 0x"))) << description.toStdString();
    EXPECT_TRUE(description.endsWith(QStringLiteral("> identifier: com.panel.balls >"))) << description.toStdString();
}

TEST(KIRackPanelBackgrounds, BadgeGradientCaptionAndHairlines)
{
    EXPECT_EQ(KIRackPanelBackgroundView::captionPoint(40), QPointF(54, -23));

    // Without a colour: gradient, no badge; with one, the badge covers the left 10 points.
    KIRackViewPanelBackgroundView grey;
    grey.resize(140, 170);
    QImage plain = grey.grab().toImage();
    // Samples the second row and the last but one of the 170, in a column well clear of the badge.
    const QColor top = plain.pixelColor(70, 1);
    const QColor bottom = plain.pixelColor(70, 168);
    EXPECT_NEAR(top.redF(), 0.356, 0.01);
    EXPECT_NEAR(bottom.redF(), 0.232, 0.01);
    EXPECT_EQ(plain.pixelColor(30, 85).red(), plain.pixelColor(30, 85).blue()); // grey, no badge
    grey.setColor(QColor(Qt::blue));
    const QImage badged = grey.grab().toImage();
    EXPECT_GT(badged.pixelColor(5, 85).blue(), 150); // under the slot shadow
    EXPECT_LT(badged.pixelColor(5, 85).red(), 60);
    // Column 30 lies outside the badge, so setting a colour must leave it as it was.
    EXPECT_EQ(badged.pixelColor(30, 85), plain.pixelColor(30, 85));

    // The themed background fills only the rectangle asked for; the hairlines run the full width.
    KITarnwickRackViewPanelBackgroundView themed;
    themed.resize(100, 50);
    QImage image(100, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Turns the y axis upwards, as y becomes 50 - y. The rectangle asked for then covers image
    // rows 0 to 24 and columns 0 to 49, and y = 0 is the lower edge of row 49.
    painter.translate(0, 50);
    painter.scale(1, -1);
    themed.drawRect(painter, QRectF(0, 25, 50, 25));
    // Drawing has to be finished before the image is read.
    painter.end();
    EXPECT_EQ(qAlpha(image.pixel(75, 5)), 0);    // outside the rectangle: untouched
    EXPECT_EQ(qAlpha(image.pixel(75, 49)), 255); // the bottom hairline across the width
    EXPECT_EQ(qAlpha(image.pixel(75, 48)), 255);
    // In 8 bits, white 0.95 is about 242 and white 0.1 about 26, so the limits leave some room for
    // rounding.
    EXPECT_GT(qRed(image.pixel(75, 49)), 230); // white 0.95 at the very bottom
    EXPECT_LT(qRed(image.pixel(75, 48)), 40);  // white 0.1 above it
}

TEST(KIRackViewController, RowsNamesAndRefusedSlots)
{
    RackFixture f(3);
    EXPECT_EQ(f.rack.slotTargetView()->height(), 510);
    // Rows are 170 high and counted from the top, so y is (3 - 1 - row) * 170.
    EXPECT_DOUBLE_EQ(f.rack.rectForRow(0).y(), 340);
    EXPECT_DOUBLE_EQ(f.rack.rectForRow(1).y(), 170);
    EXPECT_DOUBLE_EQ(f.rack.rectForRow(2).y(), 0);
    EXPECT_EQ(f.rack.numberOfSlots(), 3);

    struct Case
    {
        const char* identifier;
        const char* name;
    };
    // The name is made of up to five characters from the fourth one on, so an identifier of three
    // characters gives an empty name.
    for (const Case c : {Case{"ABCDEFGHIJ", "DEFGH"}, Case{"ABCDEFG", "DEFG"}, Case{"ABCD", "D"}, Case{"ABC", ""}})
        EXPECT_EQ(KIRackViewController::elementNameForIdentifier(QString::fromLatin1(c.identifier)),
                  QString::fromLatin1(c.name));
    // Switched on before the panel is added, so that the new element can be expected to have its
    // tile right away.
    f.rack.setHasSortControls(true);
    f.rack.addPanelViewController(rackTestPanel(QStringLiteral("ABCDEFGHIJ")), 1);
    EXPECT_EQ(f.element(1, 0)->name(), QStringLiteral("DEFGH"));
    ASSERT_TRUE(KIGroupSortSelectorController::sortViewForElement(*f.element(1, 0)));
    EXPECT_EQ(KIGroupSortSelectorController::sortViewForElement(*f.element(1, 0))->title(), QStringLiteral("DEFGH"));

    // Capturing starts here, so messages from the rack above do not count.
    KILogCapture log;
    RackFixture one(1);
    // Both neighbours of the one valid index are refused, each with one log item and without
    // leaving the panel in the list or in a group.
    for (qint64 index : {qint64(1), qint64(-1)})
        one.rack.addPanelViewController(rackTestPanel(QStringLiteral("com.korvane.x")), index);
    const QList<KULogItemRef> items = log.taken();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->message(), QStringLiteral("index >= [self numberOfSlots] in addPanelViewController"));
    EXPECT_TRUE(one.rack.panelControllers().isEmpty());
    EXPECT_TRUE(one.rack.panelGroupController()->arrangedElements().isEmpty());
}

TEST(KIRackViewController, PanelsOfOneSlotShareTheRowWithTheActiveOneOnTop)
{
    RackFixture f(1);
    const auto first = rackTestPanel(QStringLiteral("com.korvane.first"));
    const auto second = rackTestPanel(QStringLiteral("com.korvane.second"));
    f.rack.addPanelViewController(first, 0);
    f.rack.addPanelViewController(second, 0, true);
    ASSERT_EQ(f.rack.panelControllers().size(), 2);
    EXPECT_EQ(f.element(0, 1)->representedObjectForKey(QStringLiteral("panelViewController")), kpObjectValue(second));
    // The first panel becomes the active one, so it must come out in front although the second was
    // added after it.
    f.element(0, 0)->setActive(true);
    f.rack.repositionPanelViews();
    f.settle();
    EXPECT_EQ(f.frameOf(first), f.rack.rectForRow(0));
    EXPECT_EQ(f.frameOf(second), f.rack.rectForRow(0));
    EXPECT_EQ(KIRackViewController::presentedOrigin(second->view()), f.rack.rectForRow(0).topLeft());
    // A smaller depth is nearer to the front.
    EXPECT_EQ(KIRackViewController::depthOfView(first->view()), 1);
    EXPECT_EQ(KIRackViewController::depthOfView(second->view()), 5);
    // Qt paints the last child on top of its siblings, so the child order has to agree with the
    // depths.
    EXPECT_EQ(f.rack.slotTargetView()->children().last(), first->view());

    // Views standing where they belong are not moved again.
    f.rack.repositionPanelViews();
    // No animation at all is expected, not even one that leads from a place to itself.
    EXPECT_FALSE(f.rack.animationForView(first->view()));
    EXPECT_FALSE(f.rack.animationForView(second->view()));
}

TEST(KIRackViewController, ResetMovesEveryViewOutFromWhereItIsShown)
{
    RackFixture f(3);
    QList<KIRackPanelViewControllerRef> panels;
    for (int i = 0; i < 3; ++i) {
        panels << rackTestPanel(QStringLiteral("com.korvane.panel%1").arg(i));
        f.rack.addPanelViewController(panels.last(), i);
    }
    // Brings the first three panels to their rows, so that the late one alone is in motion when
    // the reset comes.
    f.settle();
    // The last panel is caught mid-way on its way in: the move out starts where it is shown.
    const auto late = rackTestPanel(QStringLiteral("com.korvane.late"));
    f.rack.addPanelViewController(late, 2);
    // Row 2 is at y = 0 and the panel rises to it from below, so after 0.1 s its y lies between
    // -510 and 0.
    f.clock.advance(0.1);
    // Read before the reset, which starts a new move from this very point. A move starting from
    // the view's frame would make the panel jump.
    const QPointF shown = KIRackViewController::presentedOrigin(late->view());
    EXPECT_GT(shown.y(), -510);
    EXPECT_LT(shown.y(), 0);

    f.rack.resetAllSlots();
    EXPECT_TRUE(f.rack.panelControllers().isEmpty());
    for (const KIGroupRef& group : f.rack.panelGroupController()->groups())
        EXPECT_TRUE(group->elements().isEmpty());
    ASSERT_TRUE(f.rack.animationForView(late->view()));
    EXPECT_EQ(f.rack.animationForView(late->view())->fromValue().toPointF(), shown);
    // The panels have left the rack's list at once, but a second list holds all four while their
    // views move out.
    EXPECT_EQ(f.rack.panelControllersToRemove().size(), 4);
    f.settle();
    panels << late;
    for (const KIRackPanelViewControllerRef& panel : panels) {
        // 510 is the height of the three rows together, so a view that has moved out stands just
        // above the top edge.
        EXPECT_DOUBLE_EQ(f.frameOf(panel).y(), 510);
        EXPECT_DOUBLE_EQ(KIRackViewController::presentedOrigin(panel->view()).y(), 510);
    }
}

TEST(KIRackViewController, ATileDroppedOnAnotherSlotMovesThePanelThere)
{
    RackFixture f(2);
    f.rack.setHasSortControls(true);
    const auto panel = rackTestPanel(QStringLiteral("com.korvane.moving"));
    f.rack.addPanelViewController(panel, 0);
    f.settle();
    EXPECT_EQ(f.frameOf(panel), f.rack.rectForRow(0));

    int posts = 0;
    const KPNotificationObservation observation(KIGroupSortSelectorSlotOrderHasChangedNotification, nullptr,
                                                [&](const KPNotification&) { ++posts; });
    f.rack.view()->show();
    KIGroupElementSortView* tile = KIGroupSortSelectorController::sortViewForElement(*f.element(0, 0));
    ASSERT_TRUE(tile);
    // The tile is dragged down by the height of a slot's band and dropped there.
    QPoint at = tile->geometry().center();
    QTest::mousePress(tile, Qt::LeftButton, {}, tile->mapFromParent(at));
    // Five moves of 51 make 255 points. Widget y points down, so the tile goes towards slot 1.
    for (int step = 0; step < 5; ++step) {
        at.ry() += 51;
        QTest::mouseMove(tile, tile->mapFromParent(at));
    }
    QTest::mouseRelease(tile, Qt::LeftButton, {}, tile->mapFromParent(at));
    // There were five moves, but the new order is reported once for the whole drag.
    EXPECT_EQ(posts, 1);
    ASSERT_EQ(f.rack.panelGroupController()->groups().at(1)->elements().size(), 1);
    f.settle();
    // With two slots the view has gone from y = 170 down to y = 0.
    EXPECT_EQ(f.frameOf(panel), f.rack.rectForRow(1));
    EXPECT_EQ(KIRackViewController::presentedOrigin(panel->view()), f.rack.rectForRow(1).topLeft());
}

TEST(KIRackViewController, SortControlsSwitchTheStrip)
{
    RackFixture f(1);
    // The strip exists and is shown from the start, but it stays disabled until sort controls are
    // asked for.
    ASSERT_TRUE(f.rack.sortController());
    EXPECT_TRUE(f.rack.showsSortController());
    EXPECT_FALSE(f.rack.sortController()->isEnabled());
    f.rack.setHasSortControls(true);
    EXPECT_TRUE(f.rack.sortController()->isEnabled());
    f.rack.setHasSortControls(false);
    EXPECT_FALSE(f.rack.sortController()->isEnabled());

    // Built without a strip, the rack gives its whole view to the slots.
    KIRackViewController bare(2, false);
    EXPECT_FALSE(bare.sortController());
    EXPECT_EQ(bare.slotTargetView()->geometry(), bare.view()->rect());
}

TEST(KIRackSlotViewController, TabsRowsAndEnablementFollowThePanels)
{
    KIRackSlotViewController slot;
    EXPECT_TRUE(slot.buttonMatrix().isEmpty()); // the sample row is gone
    // isVisibleTo() asks whether the chooser would be visible if the slot's view were shown, so
    // the test needs no window.
    EXPECT_FALSE(slot.panelChooserView()->isVisibleTo(slot.view()));
    EXPECT_EQ(slot.slotTabView()->geometry(), QRect(0, 0, slot.view()->width(), slot.view()->height()));

    QList<KIRackPanelViewControllerRef> panels;
    for (const char* name : {"com.korvane.one", "com.korvane.two", "com.korvane.three"}) {
        panels << rackTestPanel(QString::fromLatin1(name));
        slot.addPanelViewController(panels.last());
    }
    ASSERT_EQ(slot.slotTabView()->count(), 3);
    // The panel added last is the one whose tab is selected.
    EXPECT_EQ(slot.slotTabView()->currentIndex(), 2);
    EXPECT_EQ(slot.slotTabView()->tabText(1), QStringLiteral("com.korvane.two"));
    ASSERT_EQ(slot.buttonMatrix().size(), 3);
    EXPECT_EQ(slot.buttonMatrix()[2]->text(), QStringLiteral("com.korvane.three"));
    EXPECT_TRUE(slot.buttonMatrix()[1]->isChecked());

    // The button follows a change made on the panel itself, while its neighbour stays checked.
    panels[1]->setEnabled(false);
    EXPECT_FALSE(slot.buttonMatrix()[1]->isChecked());
    EXPECT_TRUE(slot.buttonMatrix()[0]->isChecked());
    EXPECT_EQ(slot.panelControllerForIdentifier(QStringLiteral("com.korvane.three")), panels[2]);
    EXPECT_FALSE(slot.panelControllerForIdentifier(QStringLiteral("com.korvane.none")));

    slot.setShowPanelChooser(true);
    EXPECT_TRUE(slot.panelChooserView()->isVisibleTo(slot.view()));
    // The tab view makes room for the chooser by starting at its right edge.
    EXPECT_EQ(slot.slotTabView()->x(), slot.panelChooserView()->width());

    slot.removePanelViewController(panels[0]);
    ASSERT_EQ(slot.buttonMatrix().size(), 2);
    EXPECT_EQ(slot.slotTabView()->count(), 2);
    // The rows close up: the disabled second panel moves to row 0 and takes its unchecked state
    // along.
    EXPECT_EQ(slot.buttonMatrix()[0]->text(), QStringLiteral("com.korvane.two"));
    EXPECT_FALSE(slot.buttonMatrix()[0]->isChecked());
    slot.removePanelViewController(panels[0]); // no longer held: nothing happens
    EXPECT_EQ(slot.subViewControllers().size(), 2);
}

TEST(KIRackViewController, SlotAnimationsRunTheirPathsAndDurations)
{
    RackFixture f(3);
    // Widget geometry counts y from the top. In the 510 high target view, a top of 170 and a
    // height of 170 give the y-up value 510 - 170 - 170 = 170.
    auto* slotView = new QWidget(f.rack.slotTargetView());
    slotView->setGeometry(0, 170, 420, 170); // y-up frame (0, 170, 420, 170)
    auto* otherSlot = new QWidget(f.rack.slotTargetView());
    otherSlot->setGeometry(0, 340, 420, 170); // y-up (0, 0)
    // Has no parent yet. The move between slots puts it into the target view, which owns it from
    // then on.
    auto* panelView = new QWidget;
    struct Case
    {
        const char* what;
        std::function<void()> run;
        QWidget* view;
        QPointF from;
        QPointF to;
        double duration;
        bool toldRack;
    };
    const double n = 3;
    // The slot coming in starts 170 * 0.8 * 1.7 * 3 = 693.6 above its place, at 863.6, and takes
    // 0.4 s. The slot going away drops by 867 to -697 in 0.5 s. The lambdas are stored here and
    // run one by one in the loop, so the moves do not overlap.
    const Case cases[] = {
        {"slot in", [&] { f.rack.animateSlotIn(slotView); }, slotView, QPointF(0, 170 + 170 * 0.8 * 1.7 * n),
         QPointF(0, 170), 0.25 * 2 * 0.8, false},
        {"slot away", [&] { f.rack.animateSlotAway(slotView); }, slotView, QPointF(0, 170), QPointF(0, 170 - 170 * 1.7 * n),
         0.25 * 2, true},
        {"panel between slots", [&] { f.rack.animatePanelView(panelView, slotView, otherSlot); }, panelView, QPointF(0, 170),
         QPointF(0, 0), 1.2, true},
    };
    for (const Case& c : cases) {
        c.run();
        const KPAnimation::Ref move = f.rack.animationForView(c.view);
        ASSERT_TRUE(move) << c.what;
        EXPECT_EQ(move->keyPath(), QStringLiteral("position")) << c.what;
        EXPECT_NEAR(move->fromValue().toPointF().y(), c.from.y(), 1e-9) << c.what;
        EXPECT_NEAR(move->toValue().toPointF().y(), c.to.y(), 1e-9) << c.what;
        EXPECT_DOUBLE_EQ(move->duration(), c.duration) << c.what;
        // The slot coming in has no delegate; the other two moves have one, through which their
        // end can be reported.
        EXPECT_EQ(move->delegate() != nullptr, c.toldRack) << c.what;
        // The timing is symmetrical, so half the time gives half the way to within 1 point: the
        // slot coming in is near 516.8 after 0.2 s.
        f.clock.advance(c.duration / 2);
        const QPointF halfway = (c.from + c.to) / 2;
        EXPECT_NEAR(KIRackViewController::presentedOrigin(c.view).y(), halfway.y(), 1) << c.what;
        f.settle();
        // Ended, the view stands at its own frame again, which the move did not change.
        EXPECT_EQ(KIRackViewController::presentedOrigin(c.view), KIRackViewController::frameOfView(c.view).topLeft())
            << c.what;
    }
    // Two moves have run on this view by now, and its own frame is still where the test put it.
    EXPECT_EQ(KIRackViewController::frameOfView(slotView).topLeft(), QPointF(0, 170));
    EXPECT_EQ(panelView->parentWidget(), f.rack.slotTargetView());
}
