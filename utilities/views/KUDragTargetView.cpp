/*
 * Handles the drag events of a drop target and leaves the decisions to a delegate. Entering checks
 * the registered types, asks the delegate which operations it allows and keeps the answer in
 * mValidated; moving and dropping rely on that answer and do not ask again. A missing delegate or
 * an empty answer counts as a refusal.
 */
#include "utilities/views/KUDragTargetView.h"

#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMimeData>

std::optional<QStringList> KUDragTargetViewDelegate::acceptedDragTypesForDragTargetView(KUDragTargetView*)
{
    return std::nullopt;
}

std::optional<Qt::DropActions> KUDragTargetViewDelegate::dragTargetViewValidateDrop(KUDragTargetView*, const QDropEvent&)
{
    return std::nullopt;
}

std::optional<bool> KUDragTargetViewDelegate::dragTargetViewAcceptDrop(KUDragTargetView*, const QDropEvent&)
{
    return std::nullopt;
}

KUDragTargetView::KUDragTargetView(QWidget* parent) : QWidget(parent) {}

void KUDragTargetView::setDragDelegate(KUDragTargetViewDelegate* delegate)
{
    if (delegate == mDelegate)
        return;
    mDelegate = delegate;
    if (!delegate)
        return;
    // An empty optional keeps the types registered before, whereas an empty list replaces them and
    // turns drops off.
    if (const std::optional<QStringList> types = delegate->acceptedDragTypesForDragTargetView(this)) {
        mTypes = *types;
        setAcceptDrops(!mTypes.isEmpty());
    }
}

bool KUDragTargetView::carriesRegisteredType(const QDropEvent& event) const
{
    const QMimeData* data = event.mimeData();
    if (!data)
        return false;
    for (const QString& type : mTypes)
        if (data->hasFormat(type))
            return true;
    return false;
}

void KUDragTargetView::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags of a registered type reach the view.
    if (!carriesRegisteredType(*event)) {
        event->ignore();
        return;
    }
    mIsInDragging = true;
    update();
    const std::optional<Qt::DropActions> allowed =
        mDelegate ? mDelegate->dragTargetViewValidateDrop(this, *event) : std::nullopt;
    // IgnoreAction is zero, so a refused drag makes mValidated false in the tests below and in the
    // later events.
    mValidated = allowed.value_or(Qt::IgnoreAction);
    // The drag is taken in so that leaving and ending reach the view; refused, it drops nothing.
    event->accept();
    // The proposed operation wins if it is allowed; otherwise the order is copy, move, link. With
    // move and link allowed and copy proposed, the drag becomes a move.
    if (mValidated & event->proposedAction())
        event->setDropAction(event->proposedAction());
    else if (mValidated)
        event->setDropAction(mValidated & Qt::CopyAction   ? Qt::CopyAction
                             : mValidated & Qt::MoveAction ? Qt::MoveAction
                                                           : Qt::LinkAction);
    else
        event->setDropAction(Qt::IgnoreAction);
}

void KUDragTargetView::dragMoveEvent(QDragMoveEvent* event)
{
    event->accept();
    if (!mValidated)
        event->setDropAction(Qt::IgnoreAction);
}

void KUDragTargetView::dragLeaveEvent(QDragLeaveEvent*)
{
    if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    mIsInDragging = false;
    update();
}

void KUDragTargetView::dropEvent(QDropEvent* event)
{
    // The delegate is asked to take the drop only if it allowed an operation on entering, and no
    // answer counts as not taken. isInDragging is still true during this call.
    const bool taken = mValidated && mDelegate && mDelegate->dragTargetViewAcceptDrop(this, *event).value_or(false);
    if (taken)
        event->acceptProposedAction();
    else
        event->ignore();
    mIsInDragging = false;
    update();
}
