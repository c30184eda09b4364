/*
 * Translates between Qt's drop actions and the operation bits, and picks the mask for a drag. Copy
 * and move together give 1 + 16 = 17, and 17 translated back gives the move action alone.
 */
#include "platform/ui/KPDragOperation.h"

unsigned kpDragOperationMaskForDropActions(Qt::DropActions actions)
{
    unsigned mask = KPDragOperationNone;
    if (actions & Qt::CopyAction)
        mask |= KPDragOperationCopy;
    if (actions & Qt::LinkAction)
        mask |= KPDragOperationLink;
    if (actions & Qt::MoveAction)
        mask |= KPDragOperationMove;
    return mask;
}

Qt::DropAction kpDropActionForDragOperation(unsigned operation)
{
    if (operation & KPDragOperationMove)
        return Qt::MoveAction;
    if (operation & KPDragOperationCopy)
        return Qt::CopyAction;
    if (operation & KPDragOperationLink)
        return Qt::LinkAction;
    // No known bit is set, so the drop is refused.
    return Qt::IgnoreAction;
}

unsigned kpDraggingSourceOperationMask(bool fromThisApplication, Qt::KeyboardModifiers modifiers,
                                       Qt::DropActions possibleActions)
{
    if (!fromThisApplication)
        return kpDragOperationMaskForDropActions(possibleActions);
    // The actions Qt offers are not looked at for a drag from inside.
    return (modifiers & Qt::AltModifier) ? KPDragOperationCopy : KPDragOperationEvery;
}
