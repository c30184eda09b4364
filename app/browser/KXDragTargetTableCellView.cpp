/*
 * Translates Qt's drag events into four handlers that keep the dragging flag, repaint the cell and
 * ask the delegate for its answers.
 */
#include "app/browser/KXDragTargetTableCellView.h"

#include <QApplication>
#include <QDragEnterEvent>

Qt::DropActions KXDragTargetTableCellView::draggingEntered(const QDropEvent& drag)
{
    setIsInDragging(true);
    update();
    // A missing delegate and a delegate without an answer both end as an empty set of actions,
    // which dragEnterEvent treats as a refusal.
    const auto answer = dragDelegate() ? dragDelegate()->dragTargetViewValidateDrop(this, drag) : std::nullopt;
    return answer.value_or(Qt::DropActions());
}

bool KXDragTargetTableCellView::performDragOperation(const QDropEvent& drop)
{
    const auto answer = dragDelegate() ? dragDelegate()->dragTargetViewAcceptDrop(this, drop) : std::nullopt;
    return answer.value_or(false);
}

void KXDragTargetTableCellView::draggingExited()
{
    // Pops one override cursor at most, and only if one is set.
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    setIsInDragging(false);
    update();
}

void KXDragTargetTableCellView::draggingEnded()
{
    setIsInDragging(false);
    update();
}

void KXDragTargetTableCellView::dragEnterEvent(QDragEnterEvent* event)
{
    const Qt::DropActions actions = draggingEntered(*event);
    if (actions == Qt::DropActions()) {
        event->ignore();
        return;
    }
    // Keeps the proposed action if the delegate allows it, else falls back to copy: a proposed
    // move against an answer of link gives copy.
    event->setDropAction(actions & event->proposedAction() ? event->proposedAction() : Qt::CopyAction);
    event->accept();
}

void KXDragTargetTableCellView::dragLeaveEvent(QDragLeaveEvent* event)
{
    draggingExited();
    event->accept();
}

void KXDragTargetTableCellView::dropEvent(QDropEvent* event)
{
    if (performDragOperation(*event))
        event->acceptProposedAction();
    else
        event->ignore();
    // Runs after a refused drop too, so the dragging flag is cleared either way.
    draggingEnded();
}
