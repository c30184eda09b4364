#pragma once

#include <QMetaType>
#include <Qt>

// The drag operations the library's drag sources and destinations speak of, as bits: none 0,
// copy 1, link 4, move 16, every = all bits set; mapped to Qt's drop actions here only.
inline constexpr unsigned KPDragOperationNone = 0;
inline constexpr unsigned KPDragOperationCopy = 1;
inline constexpr unsigned KPDragOperationLink = 4;
inline constexpr unsigned KPDragOperationMove = 16;
inline constexpr unsigned KPDragOperationEvery = ~0u;

// The operations that Qt's offered actions allow.
unsigned kpDragOperationMaskForDropActions(Qt::DropActions actions);
// The drop action of one operation; move wins over copy, copy over link.
Qt::DropAction kpDropActionForDragOperation(unsigned operation);
// The mask of a drag over a view: a drag inside the application offers every operation, and
// Alt narrows it to copy; a drag from another program offers what it says.
unsigned kpDraggingSourceOperationMask(bool fromThisApplication, Qt::KeyboardModifiers modifiers,
                                       Qt::DropActions possibleActions);
