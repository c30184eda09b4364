/*
 * Turns mouse moves into movements for a step callback while the cursor is hidden and held in
 * place, or while it moves freely where detaching is not supported. begin() installs event filters
 * and sets up the cursor, move() reports the steps, and finish() or cancel() undoes the setup. The
 * active flag makes late or repeated calls do nothing.
 */
#include "ui/colour/KIDetachedCursorDrag.h"

#include "platform/core/KPFormat.h"
#include "platform/ui/KPCursor.h"
#include "ui/colour/KIColourCell.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace {

const QString kMoveFailed = QStringLiteral("WARNING: Mouse courser could not be moved. Error #%d");
const QString kAttachFailed = QStringLiteral("WARNING: Mouse courser could not be activated. Error #%d");

} // namespace

KIDetachedCursorDrag::KIDetachedCursorDrag(Messages messages) : mMessages(std::move(messages)) {}

KIDetachedCursorDrag::~KIDetachedCursorDrag()
{
    // A drag still running must not leave the cursor hidden and detached.
    cancel();
}

void KIDetachedCursorDrag::log(const QString& format, int error) const
{
    // Only positive codes count as failures; zero and negative ones are not logged.
    if (error > 0)
        kiLogControlFailure(kpFormat(format, error), mMessages.className, mMessages.method, mMessages.cell);
}

void KIDetachedCursorDrag::begin(QWidget* view, const QPointF& globalPress, Step step)
{
    // Ends a drag still in progress, so its filters and cursor state are undone before the fields
    // are overwritten.
    cancel();
    mView = view;
    mWindow = view ? view->window() : nullptr;
    mStep = std::move(step);
    mLast = globalPress;
    mDetachPoint = globalPress.toPoint();
    mActive = true;
    if (mView) {
        mView->installEventFilter(this);
        if (mWindow && mWindow != mView)
            mWindow->installEventFilter(this);
        // Only X11 grabs explicitly; elsewhere the press's implicit grab keeps the moves coming.
        if (mView->isVisible() && QGuiApplication::platformName() == QLatin1String("xcb"))
            mView->grabMouse();
    }
    KPCursor& cursor = KPCursor::current();
    mDetached = cursor.isDetachSupported();
    if (mDetached) {
        log(mMessages.detachFailed, cursor.detach(mDetachPoint));
        cursor.hide();
    }
    if (mStep)
        mStep(QPointF(0, 0));
}

void KIDetachedCursorDrag::move(const QPointF& global)
{
    if (!mActive)
        return;
    QPointF movement;
    if (mDetached) {
        // The pointer is held at the detach point: a move's position is the movement since.
        movement = global - QPointF(mDetachPoint);
        if (movement.isNull())
            return; // the pointer's own return
        // Going back can itself produce a move event at the detach point, whose zero movement is
        // dropped above. With the point at (100, 100), a move to (104, 97) gives the step (4, -3).
        KPCursor::current().returnToDetachPoint();
    } else {
        movement = global - mLast;
        mLast = global;
        if (movement.isNull())
            return;
    }
    if (mStep)
        mStep(movement);
}

void KIDetachedCursorDrag::leave()
{
    // Cleared first, so that an ungrab event caused by releasing the mouse cannot start another
    // cancel().
    mActive = false;
    mStep = nullptr;
    if (mView) {
        mView->removeEventFilter(this);
        if (QWidget::mouseGrabber() == mView)
            mView->releaseMouse();
    }
    if (mWindow)
        mWindow->removeEventFilter(this);
}

void KIDetachedCursorDrag::finish(const std::optional<QPointF>& returnPoint)
{
    if (!mActive)
        return;
    const QPointer<QWidget> view = mView;
    leave();
    if (!mDetached)
        return;
    KPCursor& cursor = KPCursor::current();
    // Moved while still hidden, so the cursor reappears at the return point and no jump is seen.
    if (returnPoint && view)
        log(kMoveFailed, cursor.warp(view->mapToGlobal(*returnPoint).toPoint()));
    cursor.show();
    log(kAttachFailed, cursor.attach());
}

void KIDetachedCursorDrag::cancel()
{
    if (!mActive)
        return;
    leave();
    if (!mDetached)
        return;
    KPCursor& cursor = KPCursor::current();
    cursor.show();
    cursor.attach();
}

bool KIDetachedCursorDrag::eventFilter(QObject* watched, QEvent* event)
{
    if (mActive) {
        switch (event->type()) {
        case QEvent::UngrabMouse:
        case QEvent::Hide:
        case QEvent::WindowDeactivate:
            cancel();
            break;
        case QEvent::FocusOut:
            // The window is filtered as well, but only the control's own focus loss ends the drag.
            if (watched == mView)
                cancel();
            break;
        default:
            break;
        }
    }
    // The filter only observes; events still reach their widget.
    return QObject::eventFilter(watched, event);
}
