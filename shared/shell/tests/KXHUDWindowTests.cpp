/*
 * Exercises a floating panel and the controller that keeps it over a player view. The panel is
 * checked alone first, on a bare host widget: its fades, the clamping of its place, dragging, and
 * the pixels of its card. The controller is then checked in a main window whose player sits at
 * (50, 40) and measures 900 by 500, so a place in the player and the same place in the window
 * differ by that offset. Where fades are timed, a test clock created before the panel is advanced
 * by hand, which lets a half-finished fade be read without waiting.
 */
#include "platform/core/tests/main/KPTestClock.h"
#include "shared/shell/KXHUDWindow.h"
#include "shared/shell/KXHUDWindowController.h"
#include "shared/shell/tests/KXHUDTestSupport.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Counts the reports instead of acting on them, so the drag test can tell one report per release
// from none or two.
struct CountingMouseUp : KXPlaybackViewHUDMouseUpDelegate
{
    bool mouseUpByControlHUD(QMouseEvent*) override
    {
        ++count;
        return true;
    }
    int count = 0;
};

// The clock is the first member, so it is built before the panel and outlives the host. It is
// never passed to the panel, yet advancing it is what moves the panel's fades.
struct PanelFixture
{
    PanelFixture()
    {
        host.resize(600, 400);
        host.show();
        panel = new KXHUDWindow(&host);
        panel->setGeometry(100, 100, 120, 40);
    }
    KPTestClock clock;
    QWidget host;
    KXHUDWindow* panel = nullptr;
};

} // namespace

TEST(KXHUDWindow, showAndHideFollowTheOneShotFadeRequest)
{
    PanelFixture f;
    KXHUDWindow& p = *f.panel;

    // Without a fade: at once, both ways.
    p.orderFront();
    EXPECT_TRUE(p.isVisible());
    EXPECT_TRUE(p.isShownOnScreen());
    EXPECT_DOUBLE_EQ(p.alphaValue(), 1.0);
    p.orderOut();
    EXPECT_FALSE(p.isVisible());
    EXPECT_FALSE(p.isShownOnScreen());

    // A fade in from alpha 0 over 0.15 s; a second show meanwhile is ignored.
    p.setFadePanel(true);
    p.orderFront();
    EXPECT_TRUE(p.isVisible());
    EXPECT_TRUE(p.isFadingIn());
    EXPECT_DOUBLE_EQ(p.alphaValue(), 0.0);
    f.clock.advance(0.1);
    // 0.1 s of 0.15 s is two thirds of the fade. The bound of 0.3 lies well below that, so the
    // test does not pin down the exact curve.
    const double midway = p.alphaValue();
    EXPECT_GT(midway, 0.3);
    // Had this restarted the fade, alpha would drop back to 0 and the 0.07 s below would not
    // complete it.
    p.orderFront();
    EXPECT_TRUE(p.isFadingIn());
    EXPECT_GE(p.alphaValue(), midway);
    // 0.1 + 0.07 = 0.17 s, just past the 0.15 s of the fade-in.
    f.clock.advance(0.07);
    EXPECT_FALSE(p.isFadingIn());
    EXPECT_DOUBLE_EQ(p.alphaValue(), 1.0);
    EXPECT_FALSE(p.fadePanel()) << "a completed fade clears the request";

    // A fade out over 0.25 s, ordered out at its end.
    p.setFadePanel(true);
    p.orderOut();
    EXPECT_FALSE(p.isShownOnScreen()) << "follows the request, not the fade";
    // 0.2 s is still short of 0.25 s, so the panel has to be visible; the next step reaches 0.27
    // s.
    f.clock.advance(0.2);
    EXPECT_TRUE(p.isVisible());
    f.clock.advance(0.07);
    EXPECT_FALSE(p.isVisible());
    EXPECT_FALSE(p.fadePanel());
}

TEST(KXHUDWindow, interruptedFadesTurnAroundAndKeepTheRequest)
{
    PanelFixture f;
    KXHUDWindow& p = *f.panel;

    // Hide during a fade-in: the request is still set, so it fades out for 0.25 s.
    p.setFadePanel(true);
    p.orderFront();
    f.clock.advance(0.05);
    p.orderOut();
    EXPECT_FALSE(p.isFadingIn());
    EXPECT_TRUE(p.isFadingOut());
    EXPECT_TRUE(p.fadePanel()) << "an interrupted fade leaves the request as it was";
    f.clock.advance(0.2);
    EXPECT_TRUE(p.isVisible());
    p.orderOut(); // ignored while fading out
    EXPECT_TRUE(p.isFadingOut());

    // Show during the fade-out: a new fade-in from alpha 0 over 0.15 s.
    p.orderFront();
    EXPECT_FALSE(p.isFadingOut());
    EXPECT_TRUE(p.isFadingIn());
    EXPECT_DOUBLE_EQ(p.alphaValue(), 0.0);
    EXPECT_TRUE(p.isShownOnScreen());
    // The abandoned fade-out had 0.05 s left. If it still ran, it would order the panel out during
    // these steps, so the panel being visible at 0.17 s shows that it was dropped.
    f.clock.advance(0.1);
    EXPECT_TRUE(p.isFadingIn());
    f.clock.advance(0.07);
    EXPECT_TRUE(p.isVisible());
    EXPECT_DOUBLE_EQ(p.alphaValue(), 1.0);
    EXPECT_FALSE(p.fadePanel());
}

TEST(KXHUDWindow, clampKeepsTwoPointsOnTheRightAndIsFlushElsewhere)
{
    // Spans x 100 to 500 and y 100 to 400, with y growing downwards.
    const QRectF allowed(100, 100, 400, 300);
    struct Case
    {
        const char* what;
        QRectF rect;
        QPointF origin;
    };
    // On the right the origin is 500 - 50 - 2 = 448, at the bottom 400 - 50 = 350. For a rectangle
    // that does not fit, the right and bottom limits win over the left and top ones: 500 - 500 - 2
    // = -2 and 400 - 400 = 0.
    const Case cases[] = {
        {"inside", {150, 150, 50, 50}, {150, 150}},
        {"left", {50, 150, 50, 50}, {100, 150}},
        {"top", {150, 40, 50, 50}, {150, 100}},
        {"right", {480, 150, 50, 50}, {448, 150}},
        {"bottom", {150, 380, 50, 50}, {150, 350}},
        {"wider than the frame ends left of it", {0, 150, 500, 50}, {-2, 150}},
        {"taller than the frame sticks out at the top", {150, 0, 50, 400}, {150, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kxHUDClampedOrigin(c.rect, allowed), c.origin) << c.what;
}

TEST(KXHUDWindow, backgroundDragNeedsAnAllowedFrameAndEveryMouseUpIsReported)
{
    PanelFixture f;
    KXHUDWindow& p = *f.panel;
    CountingMouseUp delegate;
    p.setMouseUpDelegate(&delegate);
    p.orderFront();

    // One press, move and release. The pointer goes from (10, 10) to (60, 30) within the panel, so
    // a permitted drag shifts it by (50, 20), from (100, 100) to (150, 120). The move event is
    // built by hand so that it names the left button as held.
    auto drag = [&] {
        QTest::mousePress(&p, Qt::LeftButton, {}, QPoint(10, 10));
        QMouseEvent move(QEvent::MouseMove, QPointF(60, 30), p.mapToGlobal(QPointF(60, 30)), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&p, &move);
        QTest::mouseRelease(&p, Qt::LeftButton, {}, QPoint(60, 30));
    };

    p.setDraggingAllowed(true); // an all-zero frame still allows no drag
    drag();
    EXPECT_EQ(p.pos(), QPoint(100, 100));
    EXPECT_EQ(delegate.count, 1) << "a mouse-up without a drag is still told once";

    p.setAllowedDraggingFrame(QRectF(0, 0, 600, 400));
    p.setDraggingAllowed(false);
    drag();
    EXPECT_EQ(p.pos(), QPoint(100, 100));

    p.setDraggingAllowed(true);
    drag();
    EXPECT_EQ(p.pos(), QPoint(150, 120));
    EXPECT_FALSE(p.dragging());
    // Three rounds give three reports although only the last one moved the panel.
    EXPECT_EQ(delegate.count, 3);
}

TEST(KXHUDWindowContentView, cardAt200By100MatchesItsReferencePixels)
{
    QImage image(200, 100, QImage::Format_ARGB32);
    // Starting from opaque red shows that the card clears what lies under its corners: they must
    // end with alpha 0, not red.
    image.fill(Qt::red);
    QPainter painter(&image);
    KXHUDWindowContentView::paintCard(painter, QRectF(0, 0, 200, 100));
    painter.end();

    // Reference: clear outside the rounded corners, grey 0.2 over the top 5 %, a ramp down to
    // grey 0.05 at a third of the height, then even; alpha 0.8 throughout; a light rim.
    struct Sample
    {
        QPoint at;
        int grey;
        int alpha;
    };
    // A grey of -1 means that no colour is compared. The others follow from 255: 0.2 gives 51,
    // 0.05 gives 13, and alpha 0.8 gives 204. At y = 20 the ramp from y = 5 to 33 is about half
    // done, which gives 31. The rim row at y = 99 is held loosely, by a wide alpha tolerance and a
    // lower bound on red.
    const Sample samples[] = {
        {{1, 1}, -1, 0},      {{198, 98}, -1, 0},  {{100, 3}, 51, 204},   {{100, 20}, 31, 204},
        {{100, 60}, 13, 204}, {{20, 95}, 13, 204}, {{100, 99}, 139, 200},
    };
    for (const Sample& s : samples) {
        const QColor c = image.pixelColor(s.at);
        EXPECT_NEAR(c.alpha(), s.alpha, s.at.y() == 99 ? 60 : 4) << s.at.x() << "," << s.at.y();
        if (s.grey >= 0 && s.at.y() != 99) {
            EXPECT_NEAR(c.red(), s.grey, 4) << s.at.x() << "," << s.at.y();
            EXPECT_EQ(c.red(), c.blue());
        }
        if (s.at.y() == 99) {
            EXPECT_GT(c.red(), 40) << "the rim is lighter than the body";
        }
    }
}

TEST(KXHUDWindowController, showingAndHidingChangeNothingWhereThereIsNothingToDo)
{
    KPTestClock clock;
    KXHUDHost host;
    auto content = KXHUDHost::content(QSize(100, 40));
    KXHUDWindowController controller;
    ASSERT_TRUE(controller.initWithParentView(&host.view(), content.get(), &host.window, host.player.get()));
    KXHUDWindow& panel = *controller.playbackViewHUD();
    EXPECT_EQ(panel.size(), QSize(100, 40));
    EXPECT_EQ(panel.hostWindow(), &host.window);

    controller.orderOutPlaybackViewHUD();
    EXPECT_FALSE(panel.isFadingOut());
    EXPECT_FALSE(panel.isVisible());

    controller.orderFrontPlaybackViewHUD();
    // The controller asks for the fade itself; the test never sets the request on the panel.
    EXPECT_TRUE(panel.isFadingIn());
    EXPECT_TRUE(host.window.childWindowControllers().contains(&controller));
    clock.advance(0.2);
    controller.orderFrontPlaybackViewHUD();
    EXPECT_FALSE(panel.isFadingIn()) << "a visible panel is left alone";

    controller.orderOutPlaybackViewHUD();
    EXPECT_TRUE(panel.isFadingOut());
    // The controller goes by visibility and does nothing here, whereas orderFront() on the panel
    // itself would turn the fade around.
    controller.orderFrontPlaybackViewHUD();
    EXPECT_TRUE(panel.isFadingOut()) << "a panel fading out still counts as visible";
    clock.advance(0.3);
    EXPECT_FALSE(panel.isVisible());
}

TEST(KXHUDWindowController, aDraggedHUDKeepsItsCentreFractionWhenThePlayerAloneResizes)
{
    KXHUDHost host;
    auto content = KXHUDHost::content(QSize(100, 40));
    KXHUDWindowController controller;
    ASSERT_TRUE(controller.initWithParentView(&host.view(), content.get(), &host.window, host.player.get()));
    KXHUDWindow& panel = *controller.playbackViewHUD();

    // The first placement only clamps: far off to the left it lands on the player's left edge.
    controller.setOriginOfHUDRelative(QPointF(-300, 100));
    // The player's offset is added first: -300 + 50 = -250 is clamped to 50, and 100 + 40 = 140
    // already fits.
    EXPECT_EQ(controller.newHUDWindowOrigin(), QPointF(50, 140));

    // Dragged to the right third: centre at 700 of 900.
    panel.move(host.view().mapTo(&host.window, QPoint(650, 100)));
    // Stands in for the end of a drag: moving the panel by code reports nothing, and this call
    // makes the controller take over the new place. It accepts a null event.
    controller.mouseUpByControlHUD(nullptr);
    controller.newHUDWindowOrigin(); // remembers 900
    host.view().resize(1200, 500);   // a sidebar closes: the window keeps its size
    const QPoint place = KXHUDHost::placeInPlayer(controller);
    // The panel is 100 wide, so its centre is 50 right of its corner. 700 / 900 of 1200 is 933.3;
    // the tolerance of 1 allows for whole pixels.
    EXPECT_NEAR(place.x() + 50, 700.0 / 900.0 * 1200.0, 1.0);
    EXPECT_EQ(place.y(), 100);
}

TEST(KXHUDWindowController, pointerTestInsetsTheBottomTopAndRightButNotTheLeft)
{
    KXHUDHost host;
    KXHUDWindowController controller;
    // The controller also starts without a content controller, which the pointer test does not
    // need.
    ASSERT_TRUE(controller.initWithParentView(&host.view(), nullptr, &host.window, host.player.get()));
    struct Case
    {
        QPointF at;
        bool outside;
    };
    // The pointer is rounded to whole pixels on its way in, so 897.5 is tested as 898. On the left
    // 0 still counts as inside, while at the top 2 is already outside.
    const Case cases[] = {
        {{0, 250}, false}, {{-1, 250}, true},   {{896, 250}, false}, {{897.5, 250}, true}, {{450, 2}, true},
        {{450, 4}, false}, {{450, 497}, false}, {{450, 498}, true},  {{450, 250}, false},
    };
    for (const Case& c : cases) {
        host.pointerAt(c.at);
        EXPECT_EQ(controller.playbackViewHUDShouldOrderOut(), c.outside) << c.at.x() << "," << c.at.y();
    }
}

TEST(KXHUDWindowController, thePlayerBeingHiddenHidesThePanelAndShowingItShowsNothing)
{
    KXHUDHost host;
    auto content = KXHUDHost::content(QSize(100, 40));
    KXHUDWindowController controller;
    ASSERT_TRUE(controller.initWithParentView(&host.view(), content.get(), &host.window, host.player.get()));
    controller.playbackViewHUD()->orderFront();
    // No clock is advanced here, so the panel has to vanish at once rather than fade.
    host.player->setIsShown(false);
    EXPECT_FALSE(controller.playbackViewHUD()->isVisible());
    host.player->setIsShown(true);
    EXPECT_FALSE(controller.playbackViewHUD()->isVisible());
}

TEST(KXHUDWindowController, aHUDShownOnceInFullScreenFollowsThePlayerAndKeepsTheRaisedLevel)
{
    KXHUDHost host;
    auto content = KXHUDHost::content(QSize(100, 40));
    KXHUDWindowController controller;
    ASSERT_TRUE(controller.initWithParentView(&host.view(), content.get(), &host.window, host.player.get()));
    KXHUDWindow& panel = *controller.playbackViewHUD();
    EXPECT_EQ(panel.level(), KPOverlayPanel::kFloatingLevel);

    host.view().enterFullScreenMode(nullptr);
    ASSERT_TRUE(host.view().isInFullScreenMode());
    controller.orderFrontPlaybackViewHUD();
    EXPECT_EQ(panel.hostWindow(), host.view().window()) << "re-hosted into the full-screen window";
    EXPECT_EQ(panel.level(), KPOverlayPanel::kRaisedLevel);

    // The controller's show left a fade request set. Clearing it makes orderOut() hide at once; a
    // panel still fading out would count as visible, and the next show would skip the re-hosting.
    panel.setFadePanel(false);
    panel.orderOut();
    host.view().exitFullScreenMode();
    controller.orderFrontPlaybackViewHUD();
    EXPECT_EQ(panel.hostWindow(), &host.window);
    EXPECT_EQ(panel.level(), KPOverlayPanel::kRaisedLevel);
}
