/*
 * Checks a two-pane split view whose delegate limits, snaps and hides its divider. A scene shows a
 * split 1000 pixels wide and puts the divider at 200, so with a 2-pixel handle the tests start
 * from panes of 200 and 798. The first test sets positions in code and resizes the split; the
 * second asks for constrained positions directly and then drags the handle with mouse events.
 */
#include "platform/ui/KPSplitView.h"

#include <QApplication>
#include <QSplitterHandle>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Pane 0 may collapse and keeps its size on resizes; divider 0 is dragged within 100 to 300
// and snapped to tens; dividers hide next to an empty pane.
class KPTestSplitDelegate : public KPSplitViewDelegate
{
public:
    bool splitViewCanCollapseSubview(KPSplitView& split, QWidget* subview) override { return subview == split.widget(0); }
    double splitViewConstrainMinCoordinate(KPSplitView&, double, int) override { return 100; }
    double splitViewConstrainMaxCoordinate(KPSplitView&, double, int) override { return 300; }
    double splitViewConstrainSplitPosition(KPSplitView&, double proposed, int) override
    {
        // 153 / 10 is 15.3, which rounds to 15 and gives 150.
        return std::round(proposed / 10) * 10;
    }
    bool splitViewShouldAdjustSizeOfSubview(KPSplitView& split, QWidget* subview) override
    {
        return subview != split.widget(0);
    }
    bool splitViewShouldHideDividerAtIndex(KPSplitView&, int) override { return true; }
    void splitViewDidResizeSubviews(KPSplitView&) override { ++resizes; }
    int resizes = 0;
};

struct KPSplitScene
{
    KPSplitScene()
    {
        split.setHandleWidth(2);
        split.addWidget(new QWidget);
        split.addWidget(new QWidget);
        split.setDelegate(&delegate);
        split.resize(1000, 200);
        split.show();
        QApplication::processEvents();
        // Set after the resize and the first events, since the sizes of the panes follow from the
        // width the split has by then.
        split.setPosition(200, 0);
    }
    int pane(int index) const { return split.sizes().value(index); }

    // Declared before the split and so destroyed after it: the split is given this object's
    // address.
    KPTestSplitDelegate delegate;
    KPSplitView split{Qt::Horizontal};
};

TEST(KPSplitView, PositionsCollapseAndHideTheDivider)
{
    KPSplitScene scene;
    EXPECT_EQ(scene.pane(0), 200);
    EXPECT_EQ(scene.pane(1), 798);
    EXPECT_DOUBLE_EQ(scene.split.positionOfDivider(0), 200);
    EXPECT_DOUBLE_EQ(scene.split.dividerExtent(0), 2);
    // The scene's own setup may already have counted resizes, so the later check is against this
    // value and not against zero.
    const int resizes = scene.delegate.resizes;
    scene.split.setPosition(0, 0);
    EXPECT_TRUE(scene.split.isSubviewCollapsed(scene.split.widget(0)));
    EXPECT_DOUBLE_EQ(scene.split.dividerExtent(0), 0);
    // The hidden divider gives up its 2 pixels, so the second pane has the whole 1000.
    EXPECT_EQ(scene.pane(1), 1000);
    EXPECT_GT(scene.delegate.resizes, resizes);
    // 330 is past the delegate's maximum of 300 and is kept: a position set in code isn't held to
    // the drag limits. The divider is back, so pane 1 gets 1000 - 330 - 2 = 668.
    scene.split.setPosition(330, 0);
    EXPECT_EQ(scene.pane(0), 330);
    EXPECT_EQ(scene.pane(1), 668);
    // A resize goes to the pane that takes part in it.
    scene.split.resize(1200, 200);
    QApplication::processEvents();
    EXPECT_EQ(scene.pane(0), 330);
    // 1200 - 330 - 2: the second pane takes all of the 200 added pixels.
    EXPECT_EQ(scene.pane(1), 868);
}

TEST(KPSplitView, DragsStayWithinTheDelegatesLimits)
{
    KPSplitScene scene;
    struct Case
    {
        double proposed, expected;
    };
    // Below the minimum: held there, or collapsed past half of it; above the maximum: held.
    const Case cases[] = {{153, 150}, {80, 100}, {40, 0}, {420, 300}, {900, 300}};
    // Half of the minimum of 100 is 50: 80 is above it and goes to 100, while 40 is below it and
    // collapses the pane to 0, which the delegate allows for pane 0.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(scene.split.constrainedPosition(c.proposed, 0), c.expected) << c.proposed;
    // A drag of the divider itself.
    QSplitterHandle* divider = scene.split.handle(1);
    // QSplitter keeps a hidden handle 0 in front of the first pane, so divider 0 is handle 1.
    const QPoint grab(divider->width() / 2, 100);
    QTest::mousePress(divider, Qt::LeftButton, {}, grab);
    // Built by hand so that it carries the held left button, without which QSplitterHandle ignores
    // a move. The drag asks for a place near 700, far past the maximum of 300.
    QMouseEvent move(QEvent::MouseMove, QPointF(grab + QPoint(500, 0)), divider->mapToGlobal(QPointF(grab + QPoint(500, 0))),
                     Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(divider, &move);
    QTest::mouseRelease(divider, Qt::LeftButton, {}, grab + QPoint(500, 0));
    EXPECT_EQ(scene.pane(0), 300);
}

} // namespace
