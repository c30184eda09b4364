#pragma once

#include "utilities/views/KUDragTargetView.h"

// A table cell that takes drops through its delegate: a delegate that does not validate drops
// refuses them, one that does not accept them answers false. Leaving the cell pops the drag
// cursor.
class KXDragTargetTableCellView : public KUDragTargetView
{
public:
    using KUDragTargetView::KUDragTargetView;

    // What the cell answers a drag entering it and a drop on it.
    Qt::DropActions draggingEntered(const QDropEvent& drag);
    bool performDragOperation(const QDropEvent& drop);
    void draggingExited();
    void draggingEnded();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
