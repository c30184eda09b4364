/*
 * Handles mouse, key and drag input on the player and reports it to its delegates, leaving the
 * zooming and panning to the base view. A press that is neither moved nor released for the
 * long-press delay leads to startDrag, and a press with Control does so at once. For incoming
 * drags the delegate's answer on entering is kept in mCurrentDragOperation, which steers the moves
 * and the drop until the drag leaves or ends. Alt switches mIsPan, which picks the cursor the next
 * time the cursor rects are reset.
 */
#include "shared/shell/KXPlaybackView.h"

#include "platform/core/KPTimer.h"
#include "platform/ui/KPPasteboard.h"
#include "shared/library/KXDragNDrop.h"
#include "shared/shell/KXHUDArtwork.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>

// Move wins when both bits are set: 16 + 1 = 17 gives MoveAction. With neither bit the drag is
// refused.
Qt::DropAction kxDropActionForOperation(unsigned operation)
{
    if (operation & kKXDragOperationMove)
        return Qt::MoveAction;
    if (operation & kKXDragOperationCopy)
        return Qt::CopyAction;
    return Qt::IgnoreAction;
}

KXPlaybackView::KXPlaybackView(QWidget* parent, std::shared_ptr<KRPlaybackClock> clock)
    : KRPlaybackView(parent, std::move(clock))
{
    // Without tracking Qt sends moves only while a button is down, and the tracking delegate would
    // hear nothing of plain pointer movement.
    setMouseTracking(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Player"));
}

KXPlaybackView::~KXPlaybackView()
{
    // The timer's callback uses this view, so it must be cancelled before the view goes.
    invalidateTimer();
}

QCursor KXPlaybackView::magnifyCursor()
{
    // Built on the first call, as pixmaps need the running application; the hot spot is the middle
    // of the loupe.
    static const QCursor cursor = [] {
        const QPixmap loupe = kxHUDArtwork(QStringLiteral("loupe"));
        return QCursor(loupe, loupe.width() / 2, loupe.height() / 2);
    }();
    return cursor;
}

unsigned KXPlaybackView::draggingEntered(const QMimeData* data)
{
    // Without an answer the old value stays, which is 0 once an earlier drag has left or ended.
    if (mDragDelegate)
        if (const auto answer = mDragDelegate->playbackViewValidateDrop(*this, data))
            mCurrentDragOperation = *answer;
    return mCurrentDragOperation;
}

bool KXPlaybackView::performDragOperation(const QMimeData* data)
{
    // A drag refused on entering is refused here too, without asking the delegate again.
    if (mCurrentDragOperation == 0 || !mDragDelegate)
        return false;
    return mDragDelegate->playbackViewAcceptDrop(*this, data).value_or(false);
}

void KXPlaybackView::draggingExited(const QMimeData* data)
{
    if (mDragDelegate)
        mDragDelegate->playbackViewDraggingExited(*this, data);
    mCurrentDragOperation = 0;
}

void KXPlaybackView::draggingEnded(const QMimeData* data)
{
    if (mDragDelegate)
        mDragDelegate->playbackViewDraggingEnded(*this, data);
    mCurrentDragOperation = 0;
}

// Timer and saved press belong together and are dropped together, so no press is left over for a
// later timer.
void KXPlaybackView::invalidateTimer()
{
    if (auto timer = std::move(mLongPressTimer))
        timer->invalidate();
    mLongPressEvent.reset();
}

void KXPlaybackView::startDrag(const QMouseEvent&) {}

void KXPlaybackView::resetCursorRects()
{
    KRPlaybackView::resetCursorRects();
    if (timeline())
        setCursor(mIsPan ? QCursor(Qt::OpenHandCursor) : magnifyCursor());
}

// Only notes the state; the cursor changes once the caller invalidates the cursor rects.
void KXPlaybackView::checkFlags(Qt::KeyboardModifiers modifiers)
{
    mIsPan = modifiers.testFlag(Qt::AltModifier);
}

void KXPlaybackView::mousePressEvent(QMouseEvent* event)
{
    invalidateTimer();
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        startDrag(*event);
        event->accept();
    } else {
        // Qt's event is gone once this handler returns, so the timer needs a copy of its own.
        mLongPressEvent.reset(static_cast<QMouseEvent*>(event->clone()));
        mLongPressTimer = KPTimer::scheduledTimerOnMainLoop(kLongPressDelay, [this](KPTimer&) {
            // Both members are emptied before startDrag runs, so a press that arrives meanwhile
            // finds no leftovers.
            std::unique_ptr<QMouseEvent> press = std::move(mLongPressEvent);
            mLongPressTimer.reset();
            if (press)
                startDrag(*press);
        });
        KRPlaybackView::mousePressEvent(event);
        if (interactionMode() == 1 && mDragDelegate)
            mDragDelegate->startedZoomingPlaybackView(*this);
    }
    checkFlags(event->modifiers());
    invalidateCursorRects();
}

void KXPlaybackView::mouseMoveEvent(QMouseEvent* event)
{
    KRPlaybackView::mouseMoveEvent(event);
    // Movement of the mouse ends the wait for a long press, with or without a button down.
    invalidateTimer();
    if (event->buttons() != Qt::NoButton)
        return; // a drag: the base pans or zooms
    if (mTrackingDelegate)
        mTrackingDelegate->playbackViewMouseMoved(*this, event);
    checkFlags(event->modifiers());
    invalidateCursorRects();
}

void KXPlaybackView::mouseReleaseEvent(QMouseEvent* event)
{
    // The mode is read before the base handles the release; on a press it is read after the base.
    if (interactionMode() == 1 && mDragDelegate)
        mDragDelegate->endedZoomingPlaybackView(*this);
    KRPlaybackView::mouseReleaseEvent(event);
    invalidateTimer();
}

void KXPlaybackView::enterEvent(QEnterEvent* event)
{
    KRPlaybackView::enterEvent(event);
    if (mTrackingDelegate)
        mTrackingDelegate->playbackViewMouseEntered(*this, event);
}

void KXPlaybackView::leaveEvent(QEvent* event)
{
    KRPlaybackView::leaveEvent(event);
    invalidateTimer();
    if (mTrackingDelegate)
        mTrackingDelegate->playbackViewMouseExited(*this, event);
}

void KXPlaybackView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Alt) {
        mIsPan = true;
        invalidateCursorRects();
    }
    if (event->key() == Qt::Key_Escape && isInFullScreenMode()) {
        // The delegate is told before and after the exit, and Escape goes no further than this
        // view.
        if (mDelegate)
            mDelegate->playbackViewWillExitFullscreen(*this);
        exitFullScreenMode();
        if (mDelegate)
            mDelegate->playbackViewDidExitFullscreen(*this);
        event->accept();
        return;
    }
    KRPlaybackView::keyPressEvent(event);
}

void KXPlaybackView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Alt) {
        mIsPan = false;
        invalidateCursorRects();
    }
    KRPlaybackView::keyReleaseEvent(event);
}

void KXPlaybackView::dragEnterEvent(QDragEnterEvent* event)
{
    const unsigned operation = draggingEntered(event->mimeData());
    event->setDropAction(kxDropActionForOperation(operation));
    event->accept(); // accepted either way, so that the leave and the drop arrive
}

void KXPlaybackView::dragMoveEvent(QDragMoveEvent* event)
{
    // Repeats the answer given on entering; the delegate isn't asked on each move.
    event->setDropAction(kxDropActionForOperation(mCurrentDragOperation));
    event->accept();
}

void KXPlaybackView::dragLeaveEvent(QDragLeaveEvent*)
{
    // A leave event carries no data, so the delegate gets null here.
    draggingExited(nullptr);
}

void KXPlaybackView::dropEvent(QDropEvent* event)
{
    const bool taken = performDragOperation(event->mimeData());
    if (taken) {
        // Has to come before draggingEnded, which sets the operation back to 0.
        event->setDropAction(kxDropActionForOperation(mCurrentDragOperation));
        event->accept();
    } else {
        event->ignore();
    }
    concludeDragOperation();
    draggingEnded(event->mimeData());
}

// The drop cards test for this same name when they decide whether a drag carries grades.
QString kxGradesDragMimeType()
{
    return KPPasteboard::mimeTypeForType(KXGradesDragType);
}
