/*
 * Drives the main window, the playback view, the drop targets and the HUD panels with hand-built
 * Qt events and direct calls, then checks what callbacks were made and what state is left. Small
 * subclasses and delegates stand at the edges and log each call or return a fixed answer, so a
 * test can compare order and count. Where a delay matters, a KPTestClock declared first replaces
 * waiting: nothing times out until the test advances it. HUD tests build a KXHUDHost, then the
 * content, then the controller through makeHUD, so the controller is destroyed before what it
 * points to.
 */
#include "platform/core/KPTimer.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "platform/rendering/KRTimeline.h"
#include "shared/shell/KXPlaybackDragNDrop.h"
#include "shared/shell/KXPlaybackHUDs.h"
#include "shared/shell/tests/KXHUDTestSupport.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Records what reaches it of the window's moves and resizes.
struct RecordingHUD : KXHUDWindowController
{
    // The two flags decide which kind of change this controller accepts. A refused change returns
    // false and leaves no trace in the records.
    RecordingHUD(bool moves, bool resizes) : takesMoves(moves), takesResizes(resizes) {}
    bool mainWindowMovedWithDifference(const QPointF& d) override
    {
        if (!takesMoves)
            return false;
        moved.append(d);
        return true;
    }
    bool mainWindowResizesWithDifference(const QPointF&) override
    {
        if (!takesResizes)
            return false;
        ++resized;
        return true;
    }
    bool takesMoves, takesResizes;
    QList<QPointF> moved;
    int resized = 0;
};

// Counts the calls that reach the window's suspend and resume hook. The override doesn't forward
// to the base, so only the bookkeeping in front of the hook is under test.
struct CountingWindow : KXMainWindow
{
    void setScreenUpdatesSuspended(bool suspended) override { (suspended ? disabled : enabled)++; }
    int disabled = 0, enabled = 0;
};

// Replaces the start of a drag with a note of the press position, so no real drag session runs
// inside the test.
struct PressRecordingView : KXPlaybackView
{
    void startDrag(const QMouseEvent& event) override { presses.append(event.position().toPoint()); }
    QList<QPoint> presses;
};

// Plays both delegate roles of the view with one shared list, so the order of calls can be
// compared across the two. The view's mode is read inside the callback, so an entry such as
// "willExit:1" holds the state at that moment and not the one after the event.
struct ViewDelegates : KXPlaybackViewDragDelegate, KXPlaybackViewDelegate
{
    // Validation is not logged. Only its answer matters, and entries in the list therefore come
    // from accepting, leaving, zooming or full screen changes.
    std::optional<unsigned> playbackViewValidateDrop(KXPlaybackView&, const QMimeData*) override { return answer; }
    std::optional<bool> playbackViewAcceptDrop(KXPlaybackView&, const QMimeData*) override
    {
        calls << "accept";
        return true;
    }
    void playbackViewDraggingExited(KXPlaybackView&, const QMimeData*) override { calls << "exited"; }
    void startedZoomingPlaybackView(KXPlaybackView& view) override
    {
        calls << QStringLiteral("zoomStart:%1").arg(view.interactionMode());
    }
    void endedZoomingPlaybackView(KXPlaybackView& view) override
    {
        calls << QStringLiteral("zoomEnd:%1").arg(view.interactionMode());
    }
    void playbackViewWillExitFullscreen(KXPlaybackView& view) override
    {
        calls << QStringLiteral("willExit:%1").arg(view.isInFullScreenMode());
    }
    void playbackViewDidExitFullscreen(KXPlaybackView& view) override
    {
        calls << QStringLiteral("didExit:%1").arg(view.isInFullScreenMode());
    }
    // The operation handed back on validation; 0 refuses the drag and 16 is the value that the
    // view turns into a move.
    unsigned answer = 16;
    QStringList calls;
};

// Accepts whatever is offered. Validation goes through push(), which both returns the operation
// and changes the application's override cursor, so the cursor stack can be checked around it.
struct TargetDelegate : KXPlaybackDragNDropDragDelegate
{
    std::optional<unsigned> dragNDropTargetViewValidateDrop(KXPlaybackDragNDropTargetView&, const QMimeData*) override
    {
        return KXDragOperationMoveGrade::push();
    }
    std::optional<bool> dragNDropTargetViewAcceptDrop(KXPlaybackDragNDropTargetView&, const QMimeData*) override
    {
        return true;
    }
};

// The caller owns the result; the tests wrap it in a unique_ptr that outlives the events, which
// only borrow the pointer.
QMimeData* gradesData()
{
    auto* data = new QMimeData;
    data->setData(kxGradesDragMimeType(), "grades");
    return data;
}

// Qt offers no way to ask how deep the override cursor stack is, so it is emptied, counted and
// rebuilt.
int overrideCursorDepth()
{
    int depth = 0;
    QList<QCursor> popped;
    while (QGuiApplication::overrideCursor()) {
        // The cursor is copied before it is popped, because the pointer refers to the entry about
        // to go. Prepending puts the bottom entry first: with A below B, B is popped first, then
        // A, the list reads A, B, and pushing in that order restores the stack.
        popped.prepend(*QGuiApplication::overrideCursor());
        QGuiApplication::restoreOverrideCursor();
        ++depth;
    }
    for (const QCursor& cursor : popped)
        QGuiApplication::setOverrideCursor(cursor);
    return depth;
}

template <typename Controller> std::unique_ptr<Controller> makeHUD(KXHUDHost& host, KPViewController* content)
{
    auto controller = std::make_unique<Controller>();
    // An EXPECT and not an ASSERT, since the fatal form returns without a value and can't be used
    // in a function that returns one. A failed setup is reported, but the controller is still
    // handed back.
    EXPECT_TRUE(controller->initWithParentView(&host.view(), content, &host.window, host.player.get()));
    return controller;
}

} // namespace

TEST(KXMainWindow, movesAndResizesReachTheRegisteredControllersAndClosingHidesTheirPanels)
{
    KXHUDHost host;
    RecordingHUD mover(true, false), resizer(false, true);
    ASSERT_TRUE(mover.initWithParentView(&host.view(), nullptr, &host.window, host.player.get()));
    ASSERT_TRUE(resizer.initWithParentView(&host.view(), nullptr, &host.window, host.player.get()));
    host.window.addChildWindowController(&mover);
    host.window.addChildWindowController(&resizer);
    // A second registration of the same controller must not add an entry. With a duplicate, the
    // move below could be recorded twice.
    host.window.addChildWindowController(&mover);
    EXPECT_EQ(host.window.childWindowControllers().size(), 2);

    // The event takes the new position first, then the old one: 130 - 100 and 90 - 100 give the
    // difference (30, -10).
    QMoveEvent move(QPoint(130, 90), QPoint(100, 100));
    QCoreApplication::sendEvent(&host.window, &move);
    // Here the mover refuses and the resizer accepts, the reverse of the move above, so one
    // controller's refusal must not keep the change from the other.
    QResizeEvent resize(QSize(1300, 800), QSize(1200, 800));
    QCoreApplication::sendEvent(&host.window, &resize);
    EXPECT_EQ(mover.moved, QList<QPointF>{QPointF(30, -10)});
    EXPECT_EQ(resizer.resized, 1);

    // Both panels are shown first; otherwise the checks after close() would pass without anything
    // having been hidden.
    mover.playbackViewHUD()->orderFront();
    resizer.playbackViewHUD()->orderFront();
    host.window.close();
    EXPECT_FALSE(mover.playbackViewHUD()->isVisible());
    EXPECT_FALSE(resizer.playbackViewHUD()->isVisible());
}

TEST(KXMainWindow, updatesHeldTwiceResumeOnceAndSuppressionKeepsItInactive)
{
    CountingWindow window;
    // Two holds and two flushes must come out as one suspend and one resume, so a repeated call on
    // either side has no further effect on the hook.
    window.disableUpdatesUntilFlush();
    window.disableUpdatesUntilFlush();
    window.flushWindow();
    window.flushWindow();
    EXPECT_EQ(window.disabled, 1);
    EXPECT_EQ(window.enabled, 1);

    // A second window takes the activation, so that there is a visible difference between the
    // request being refused and being granted.
    QWidget other;
    window.show();
    other.show();
    other.activateWindow();
    // Activation changes arrive through the event loop, so pending events are processed before the
    // active window is read.
    QCoreApplication::processEvents();
    window.setKeyWindowSupression(true);
    EXPECT_FALSE(window.canBecomeKeyWindow());
    window.becomeKeyWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &other);
    // The same request now succeeds, which shows that the suppression, and not the setup, held it
    // back before.
    window.setKeyWindowSupression(false);
    window.becomeKeyWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &window);
}

TEST(KXMainWindow, aKeyRunsAtMostOneKeyEquivalentThenGoesToTheWindow)
{
    KXMainWindow window;
    QStringList ran;
    // A handler claims the key by returning true. This one claims only T, so T must stop here,
    // while U must go on to the second handler.
    window.addKeyEquivalentHandler([&](QKeyEvent& e) {
        ran << "first";
        return e.key() == Qt::Key_T;
    });
    window.addKeyEquivalentHandler([&](QKeyEvent&) {
        ran << "second";
        return true;
    });
    QKeyEvent toggle(QEvent::KeyPress, Qt::Key_T, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &toggle);
    EXPECT_EQ(ran, QStringList{"first"}) << "a toggle must not run twice";
    ran.clear();
    QKeyEvent other(QEvent::KeyPress, Qt::Key_U, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &other);
    EXPECT_EQ(ran, (QStringList{"first", "second"}));
}

TEST(KXPlaybackView, ctrlPressStartsADragAtOnceAndALongPressStartsOneAfterASecond)
{
    // Declared before the view, so the clock is still there when the view and its timers are
    // destroyed.
    KPTestClock clock;
    PressRecordingView view;
    view.resize(400, 300);
    view.show();

    QTest::mousePress(&view, Qt::LeftButton, Qt::ControlModifier, QPoint(20, 30));
    EXPECT_EQ(view.presses, QList<QPoint>{QPoint(20, 30)});
    EXPECT_EQ(view.interactionMode(), 0) << "the base never saw the press";
    // Ends the first press and empties the record, so the long press below starts from a clean
    // state.
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::ControlModifier, QPoint(20, 30));
    view.presses.clear();

    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(40, 50));
    // 0.9 is short of the one second needed, and the next 0.2 brings the total to 1.1. The two
    // steps pin the limit from both sides.
    clock.advance(0.9);
    EXPECT_TRUE(view.presses.isEmpty());
    clock.advance(0.2);
    EXPECT_EQ(view.presses, QList<QPoint>{QPoint(40, 50)});
    // The button is still down and 3.1 seconds have passed, yet there is one entry: a held press
    // starts a single drag and does not repeat.
    clock.advance(2.0);
    EXPECT_EQ(view.presses.size(), 1);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(40, 50));

    view.presses.clear();
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(40, 50));
    // One pixel of movement is enough to cancel. The wait that follows is longer than the second a
    // long press needs, so a timer left running would show up.
    QMouseEvent move(QEvent::MouseMove, QPointF(41, 50), view.mapToGlobal(QPointF(41, 50)), Qt::NoButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(&view, &move);
    clock.advance(1.5);
    EXPECT_TRUE(view.presses.isEmpty()) << "a move first cancels the long press";
    // The application keeps the buttons held beyond the view: let go of the one pressed here.
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(41, 50));
}

TEST(KXPlaybackView, zoomGoesOutWhileZoomingAndEscapeLeavesOnlyFullScreen)
{
    KPTestClock clock;
    KXPlaybackView view;
    ViewDelegates delegates;
    view.setDragDelegate(&delegates);
    view.setDelegate(&delegates);
    view.resize(400, 300);
    view.show();

    // A plain press and release on the view zooms. The mode still reads 1 when the end is
    // reported, so a delegate can tell in that callback which interaction is ending.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(40, 50));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(40, 50));
    EXPECT_EQ(delegates.calls, (QStringList{"zoomStart:1", "zoomEnd:1"}));
    delegates.calls.clear();

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // A new key event counts as accepted, so the flag is cleared first; otherwise the check below
    // could not tell whether anything had taken the key.
    escape.ignore();
    QCoreApplication::sendEvent(&view, &escape);
    EXPECT_FALSE(escape.isAccepted()) << "outside full screen the base handles (and passes on) Escape";
    EXPECT_TRUE(delegates.calls.isEmpty());

    view.enterFullScreenMode(nullptr);
    // Fatal on purpose: if full screen was never entered, the Escape below would test the other
    // case.
    ASSERT_TRUE(view.isInFullScreenMode());
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &again);
    EXPECT_FALSE(view.isInFullScreenMode());
    // The first callback still sees full screen on and the second sees it off, so the state
    // changes between the two.
    EXPECT_EQ(delegates.calls, (QStringList{"willExit:1", "didExit:0"}));
}

TEST(KXPlaybackView, altSwitchesBetweenTheOpenHandAndTheLoupeWithoutAMove)
{
    KXPlaybackView view;
    view.setTimeline(std::make_shared<KRTimeline>());
    view.resize(400, 300);
    view.show();
    QCoreApplication::processEvents();
    // The loupe is a cursor made from a pixmap, which Qt reports as BitmapCursor, whereas the open
    // hand is a standard shape.
    EXPECT_EQ(view.cursor().shape(), Qt::BitmapCursor);
    // No mouse event is sent around the key, so the new cursor must come from the key press
    // itself.
    QTest::keyPress(&view, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.cursor().shape(), Qt::OpenHandCursor);
    QTest::keyRelease(&view, Qt::Key_Alt);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.cursor().shape(), Qt::BitmapCursor);
    EXPECT_FALSE(view.cursor().pixmap().isNull());
}

TEST(KXPlaybackView, theDelegatesAnswerDecidesTheDropAndLeavingResetsTheOperation)
{
    KXPlaybackView view;
    ViewDelegates delegates;
    view.setDragDelegate(&delegates);
    view.resize(400, 300);
    view.show();
    std::unique_ptr<QMimeData> data(gradesData());

    // Offers both copy and move, so the action that comes back reflects the delegate's answer and
    // not a lack of choice.
    auto enter = [&] {
        QDragEnterEvent e(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(&view, &e);
        return e.dropAction();
    };
    // Drop events start out ignored in Qt, so a true result means that the view accepted this one.
    auto drop = [&] {
        QDropEvent e(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(&view, &e);
        return e.isAccepted();
    };

    // The delegate's accept callback returns true whenever it is asked, so the refused drop can
    // only be due to the 0 given at validation. The missing "accept" entry shows that it wasn't
    // even asked.
    delegates.answer = 0;
    enter();
    EXPECT_EQ(view.currentDragOperation(), 0u);
    EXPECT_FALSE(drop());
    EXPECT_FALSE(delegates.calls.contains("accept"));

    delegates.answer = 16;
    EXPECT_EQ(enter(), Qt::MoveAction);
    EXPECT_EQ(view.currentDragOperation(), 16u);
    // Leaving must clear the stored operation as well as tell the delegate; a value left at 16
    // would let a later drop through on an old answer.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&view, &leave);
    EXPECT_EQ(view.currentDragOperation(), 0u);
    EXPECT_TRUE(delegates.calls.contains("exited"));

    // The drag has to enter again, because leaving reset the operation that the drop relies on. A
    // completed drop resets it too.
    enter();
    EXPECT_TRUE(drop());
    EXPECT_TRUE(delegates.calls.contains("accept"));
    EXPECT_EQ(view.currentDragOperation(), 0u);
}

TEST(KXPlaybackDragNDrop, targetsHighlightAndLeavingPopsTheOneCursorValidationPushed)
{
    KXPlaybackDragNDropTargetView target;
    TargetDelegate delegate;
    target.setDragDelegate(&delegate);
    target.resize(280, 330);
    std::unique_ptr<QMimeData> data(gradesData());
    // Depths are compared with this starting value, so cursors left on the stack by something else
    // don't matter.
    const int before = overrideCursorDepth();

    QGuiApplication::setOverrideCursor(Qt::ArrowCursor); // the drag's own cursor
    EXPECT_EQ(target.draggingEntered(data.get()), 16u);
    EXPECT_TRUE(target.mouseInView());
    EXPECT_EQ(overrideCursorDepth(), before + 1) << "validation replaces the top";
    // Leaving takes off the one entry that validation had replaced, which brings the depth back to
    // the start.
    target.draggingExited();
    EXPECT_FALSE(target.mouseInView());
    EXPECT_EQ(overrideCursorDepth(), before);

    // Second round, with the drag ending on the target instead of leaving it. The highlight goes,
    // but the cursor stays on the stack, so the test pops its own entry afterwards to keep the
    // stack balanced for later tests.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    target.draggingEntered(data.get());
    target.performDragOperation(data.get());
    target.draggingEnded();
    EXPECT_FALSE(target.mouseInView());
    EXPECT_EQ(overrideCursorDepth(), before + 1) << "a drag ending on the target pops none";
    QGuiApplication::restoreOverrideCursor();

    // Highlighting follows the pointer and not the answer: without a delegate the operation is 0,
    // but mouseInView() is still true.
    KXPlaybackDragNDropTargetView bare;
    EXPECT_EQ(bare.draggingEntered(data.get()), 0u);
    EXPECT_TRUE(bare.mouseInView()) << "no delegate: refused, still highlighted";
    EXPECT_FALSE(bare.performDragOperation(data.get()));
}

TEST(KXPlaybackDragNDrop, cursorsAndOperations)
{
    // Comparing addresses checks that both calls return the same cursor object instead of building
    // a new one.
    EXPECT_EQ(&KXCustomCursor::dragGradeCursor(), &KXCustomCursor::dragGradeCursor());
    EXPECT_FALSE(KXCustomCursor::dragGradeCursor().pixmap().isNull());
    // Gives push() an entry to work on. After the three calls the last one decides the shape, and
    // the entry is popped at the end.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    EXPECT_EQ(KXDragOperationMoveGrade::push(), 16u);
    EXPECT_EQ(KXDragOperationNone::push(), 0u);
    EXPECT_EQ(KXDragOperationCopy::push(), 1u);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::DragCopyCursor);
    QGuiApplication::restoreOverrideCursor();
}

TEST(KXPlaybackDragNDrop, theHUDCoversTheMiddleOfThePlayerWithTheThreeTargets)
{
    KXHUDHost host(QRect(0, 0, 900, 500));
    KXPlaybackDragNDropController content;
    auto hud = makeHUD<KXPlaybackDragNDropHUDWindowController>(host, &content);
    ASSERT_TRUE(content.applyToClipTargetView());
    EXPECT_EQ(content.applyToClipTargetView()->title(), QStringLiteral("Apply to \nactive Clip"));
    EXPECT_EQ(content.applyToAllTargetView()->title(), QStringLiteral("Apply to \nall Clips in Bin"));
    hud->orderFrontPlaybackViewHUD();
    // Centred in the 900 by 500 player: (900 - 880) / 2 is 10 and (500 - 330) / 2 is 85.
    EXPECT_EQ(hud->playbackViewHUD()->geometry(), QRect(10, 85, 880, 330));
    EXPECT_FALSE(hud->playbackViewHUD()->draggingAllowed());
}

TEST(KXPlaybackControlsHUD, fadesThreeSecondsAfterTheLastMoveUnlessThePointerRestsOnIt)
{
    KPTestClock clock;
    KXHUDHost host(QRect(0, 0, 800, 450));
    auto content = KXHUDHost::content(QSize(400, 60));
    auto hud = makeHUD<KXPlaybackControlsHUDWindowController>(host, content.get());
    KXHUDWindow& panel = *hud->playbackViewHUD();
    // Inside the player but above the panel, whose top edge is at 396. The pointer stays there
    // until it is moved again near the end.
    host.pointerAt(QPointF(400, 200));

    hud->orderFrontPlaybackViewHUD();
    // The panel is centred across, (800 - 400) / 2 = 200, and its top is at 450 - 54 = 396.
    EXPECT_EQ(KXHUDHost::placeInPlayer(*hud), QPoint(200, 396)) << "top edge 54 above the bottom";
    hud->manageMouseMovementTimer();
    clock.advance(2.0);
    // The second move restarts the three seconds. After 2.9 more the panel is still up, although
    // 4.9 have passed since the first move; at 3.1 the fade begins.
    hud->manageMouseMovementTimer();
    clock.advance(2.9);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(panel.isFadingOut());
    clock.advance(0.2);
    EXPECT_TRUE(panel.isFadingOut());
    // Fading and hiding are separate steps: the panel counts as visible until the fade has run its
    // course.
    clock.advance(0.3);
    EXPECT_FALSE(panel.isVisible());

    // Resting on the controls: no timer, no fade; leaving them inside the player starts none.
    hud->orderFrontPlaybackViewHUD();
    clock.advance(0.2);
    // The entered state is what stops manageMouseMovementTimer() from starting a countdown. Five
    // seconds is well past the usual three, so a timer started by mistake would hide the panel.
    hud->mouseEntered();
    hud->manageMouseMovementTimer();
    EXPECT_FALSE(hud->mouseMovementTimer());
    clock.advance(5.0);
    EXPECT_TRUE(panel.isVisible());
    hud->mouseExited();
    EXPECT_FALSE(hud->mouseMovementTimer());
    clock.advance(5.0);
    EXPECT_TRUE(panel.isVisible());

    // A hide request without sender is ignored while the pointer is inside the player.
    hud->orderOutPlaybackViewHUD(nullptr);
    EXPECT_FALSE(panel.isFadingOut());
    // At y 449, the last row of a player 450 high, the same request is no longer ignored.
    host.pointerAt(QPointF(400, 449));
    hud->orderOutPlaybackViewHUD(nullptr);
    EXPECT_TRUE(panel.isFadingOut());
}

TEST(KXPlaybackControlsHUD, aMouseUpOutsideTheContentCountsAsLeavingAndTheBoundsPlaceIt)
{
    KXHUDHost host(QRect(120, 30, 800, 450)); // not at its container's origin
    auto content = KXHUDHost::content(QSize(400, 60));
    auto hud = makeHUD<KXPlaybackControlsHUDWindowController>(host, content.get());
    hud->orderFrontPlaybackViewHUD();
    EXPECT_EQ(KXHUDHost::placeInPlayer(*hud), QPoint(200, 396)) << "placed from the bounds, not the frame";

    hud->mouseEntered();
    // Moves the pointer out of the player first, because a hide request is ignored while it is
    // inside.
    host.pointerAt(QPointF(-50, 200)); // outside the player
    // Lies within the 400 by 60 content, so the entered state stays, even though the pointer is
    // outside the player: the position in the event decides.
    QMouseEvent inside(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(), Qt::LeftButton, Qt::NoButton, {});
    hud->mouseUpByControlHUD(&inside);
    EXPECT_TRUE(hud->mouseIsInPlaybackControlHUD());
    // An x of -20 is left of the content, so the release is handled like the pointer leaving, and
    // the hide goes ahead.
    QMouseEvent outside(QEvent::MouseButtonRelease, QPointF(-20, 10), QPointF(), Qt::LeftButton, Qt::NoButton, {});
    hud->mouseUpByControlHUD(&outside);
    EXPECT_FALSE(hud->mouseIsInPlaybackControlHUD());
    EXPECT_TRUE(hud->playbackViewHUD()->isFadingOut());
}

TEST(KXPressAltToPanHUD, goesToTheCornerOnEveryZoomAndFadesASecondAfterTheLast)
{
    KPTestClock clock;
    KXHUDHost host(QRect(0, 0, 800, 450));
    KXPressAltToPanHUDContentController content;
    auto hud = makeHUD<KXPressAltToPanHUDWindowController>(host, &content);
    KXHUDWindow& panel = *hud->playbackViewHUD();
    // The expected place is 10 from the right edge and 5 from the bottom, worked out from the
    // panel's own size.
    const QPoint corner(800 - 10 - panel.width(), 450 - 5 - panel.height());

    hud->orderFrontPlaybackViewHUD();
    EXPECT_EQ(KXHUDHost::placeInPlayer(*hud), corner);
    clock.advance(0.2);
    panel.move(300, 200); // the user moved it
    // Showing a panel that is already up still puts it back in the corner, so a place chosen by
    // dragging lasts only until the next zoom.
    hud->orderFrontPlaybackViewHUD();
    EXPECT_EQ(KXHUDHost::placeInPlayer(*hud), corner);

    hud->startTimerForOrderOutHUD();
    clock.advance(0.5);
    // Showing the panel cancels the pending countdown. Two seconds later, 2.5 after the timer was
    // started, it must be neither hidden nor fading.
    hud->orderFrontPlaybackViewHUD(); // a new zoom within the second
    clock.advance(2.0);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(panel.isFadingOut());

    // Without another zoom the countdown runs out: nothing at 0.9, fading at 1.1.
    hud->startTimerForOrderOutHUD();
    clock.advance(0.9);
    EXPECT_FALSE(panel.isFadingOut());
    clock.advance(0.2);
    EXPECT_TRUE(panel.isFadingOut());
    clock.advance(0.3);
    EXPECT_FALSE(panel.isVisible());
}

TEST(KXCuePointNameHUD, widthsFollowTheWiderTextWithAMinimum)
{
    // The expected widths are the larger text width cut to a whole number plus 20, but at least
    // 52. So 40.9 gives 40 + 20 = 60, 4 gives 24 and is raised to 52, and 33 gives 53, just over
    // the minimum.
    struct Case
    {
        double name, type, width;
    };
    // 12 and 20.7 give 40 before the minimum, so 52.
    const Case cases[] = {{12, 20.7, 52}, {12, 40, 60}, {3, 4, 52}, {40.9, 12, 60}, {32.5, 0, 52}, {33, 0, 53}};
    for (const Case& c : cases)
        EXPECT_EQ(kxCuePointHUDWidth(c.name, c.type), c.width) << c.name << " " << c.type;
}

TEST(KXCuePointNameHUD, unnamedShowsMarkerAndFullScreenLiftsItAboveTheTimeline)
{
    // The transformer is found by its name, so it must be registered under exactly this string.
    const auto transformer = KUValueTransformer::valueTransformerForName("KXCuePointNameValueTransformer");
    ASSERT_TRUE(transformer);
    // A null value and an empty string both count as unnamed; a real name passes through
    // unchanged.
    EXPECT_EQ(transformer->transformedValue(QVariant()), QVariant("Marker"));
    EXPECT_EQ(transformer->transformedValue(QString("")), QVariant("Marker"));
    EXPECT_EQ(transformer->transformedValue(QString("Take 2")), QVariant("Take 2"));

    KXHUDHost host(QRect(0, 0, 800, 450));
    KXCuePointNameHUDContentController content;
    auto hud = makeHUD<KXCuePointNameHUDWindowController>(host, &content);
    hud->setCuePointNameHUDWithName(QString(), QStringLiteral("Note"), true);
    EXPECT_EQ(content.shownName(), QStringLiteral("Marker"));
    const QRect frame = hud->playbackViewHUD()->geometry();
    // QRect::bottom() is the last row inside the rectangle, one less than y plus height, hence the
    // + 1. The panel ends 5 above the player's bottom edge.
    EXPECT_EQ(frame.bottom() + 1, 450 - 5);
    // Half a pixel is allowed because an odd width can't be centred on whole pixels: 61 wide at x
    // 369 has its middle at 399.5.
    EXPECT_NEAR(frame.x() + frame.width() / 2.0, 400, 0.5);
    EXPECT_GE(frame.width(), 52);

    // The timeline gets a known height of 40, which is the amount the panel must rise in full
    // screen.
    host.player->timelineViewController()->view()->resize(800, 40);
    host.view().enterFullScreenMode(nullptr);
    ASSERT_TRUE(host.view().isInFullScreenMode());
    const QPointF origin = hud->updatePositionOfCuePointHUDForWindowFrame(QRectF(0, 0, 60, frame.height()));
    const QRectF player = hud->parentRectInHost();
    // The player's rectangle is read again, since full screen can change its size.
    // QRectF::bottom() is y plus height, so no + 1 is needed here.
    EXPECT_DOUBLE_EQ(origin.y() + frame.height(), player.bottom() - 5 - 40);
    host.view().exitFullScreenMode();

    // False as the last argument asks for the panel to be hidden, which it does by fading.
    hud->setCuePointNameHUDWithName(QString(), QString(), false);
    EXPECT_TRUE(hud->playbackViewHUD()->isFadingOut());
}

TEST(KXTimecodeHUD, showsOnceWithoutFadeAboveTheOtherHUDs)
{
    KXHUDHost host(QRect(0, 0, 800, 450));
    auto controlsContent = KXHUDHost::content(QSize(400, 60));
    auto controls = makeHUD<KXPlaybackControlsHUDWindowController>(host, controlsContent.get());
    auto timecodeContent = KXHUDHost::content(QSize(160, 40));
    auto timecode = makeHUD<KXTimecodeHUDWindowController>(host, timecodeContent.get());
    timecode->setInitialPosition();
    // The panel's centre is at nine tenths of the player, (720, 405). Taking off half of 160 by 40
    // gives the top left corner (640, 385).
    EXPECT_EQ(KXHUDHost::placeInPlayer(*timecode), QPoint(720 - 80, 405 - 20));
    EXPECT_TRUE(timecode->playbackViewHUD()->draggingAllowed());

    timecode->orderFrontPlaybackViewHUD();
    KXHUDWindow& panel = *timecode->playbackViewHUD();
    EXPECT_TRUE(panel.isVisible());
    // Full opacity is checked straight after showing, with no time allowed to pass, so a fade in
    // would be caught here.
    EXPECT_FALSE(panel.isFadingIn());
    EXPECT_DOUBLE_EQ(panel.alphaValue(), 1.0);
    // Unlike the panel that returns to its corner on every zoom, this one must stay where it was
    // moved when shown again.
    panel.move(10, 10);
    timecode->orderFrontPlaybackViewHUD();
    EXPECT_EQ(panel.pos(), QPoint(10, 10));

    host.pointerAt(QPointF(400, 200));
    controls->orderFrontPlaybackViewHUD();
    // Qt keeps sibling widgets in stacking order, with later children on top. The controls were
    // shown last, yet the timecode panel must still come after them.
    const QObjectList children = host.window.children();
    EXPECT_GT(children.indexOf(&panel), children.indexOf(controls->playbackViewHUD())) << "stacked above";
}
