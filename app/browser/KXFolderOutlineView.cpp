/*
 * Connects Qt's drag events to the folder data source and restores which folders were open. Moves
 * and drops both get their target from proposedDrop(), so a drop lands where the last validation
 * at that position pointed. The source mask is noted before the data source validates or accepts.
 * Expansion runs once, delayed by a clock ticket, after which the model can have its rows.
 */
#include "app/browser/KXFolderOutlineView.h"

#include "app/browser/KXFolderViewControllerDataSource.h"
#include "model/KXFolder.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPDragOperation.h"
#include "platform/ui/KPTreeController.h"

#include <QDragMoveEvent>
#include <QDropEvent>

KXFolderOutlineView::KXFolderOutlineView(QWidget* parent) : KXOutlineView(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setHeaderHidden(true);
    // The clock is remembered so that the destructor cancels on the one that issued the ticket,
    // even if the current clock has changed.
    mExpansionClock = &KPClock::current();
    mExpansionTicket = mExpansionClock->schedule(ExpansionDelay, false, [this] {
        // Zero marks the ticket as used, so the destructor does not cancel it. A pending one must
        // be cancelled, because the callback captures this.
        mExpansionTicket = 0;
        expandItemsFromCoreData();
    });
}

KXFolderOutlineView::~KXFolderOutlineView()
{
    if (mExpansionTicket)
        KPClock::cancel(mExpansionClock, mExpansionTicket);
}

void KXFolderOutlineView::expandItemsFromCoreData()
{
    KXFolderViewControllerDataSource* source = dataSource();
    if (!source)
        return;
    // The next row is found after expanding, so the children just shown are visited too.
    for (QModelIndex index = model()->index(0, 0); index.isValid(); index = indexBelow(index)) {
        const KPTreeNode* node = source->nodeForIndex(index);
        if (!node || node->isLeaf() || model()->rowCount(index) == 0)
            continue;
        const auto folder = kpObjectFromValue<KXFolder>(node->representedObject());
        // indexBelow() visits visible rows, so an open folder inside a closed one is not reached.
        // A folder without a stored state stays closed.
        if (folder && folder->isExpanded().value_or(false))
            expand(index);
    }
}

KXFolderViewControllerDataSource* KXFolderOutlineView::dataSource() const
{
    return dynamic_cast<KXFolderViewControllerDataSource*>(model());
}

void KXFolderOutlineView::noteSourceMask(const QDropEvent* event)
{
    if (KXFolderViewControllerDataSource* source = dataSource())
        source->setDraggingSourceOperationMask(
            kpDraggingSourceOperationMask(event->source() != nullptr, event->modifiers(), event->possibleActions()));
}

// Splits a row into three zones. At a height of 20 the margin is 5: offsets 0 to 4 insert before
// the row, 15 to 19 after it, and 5 to 14 drop onto it with childIndex -1. For row 3 that means
// index 3, index 4 or the row itself as parent. Below the last row the target is the end of the
// top level.
void KXFolderOutlineView::proposedDrop(const QPoint& position, QModelIndex& parent, int& childIndex) const
{
    const QModelIndex hit = indexAt(position);
    parent = QModelIndex();
    childIndex = -1;
    if (!hit.isValid()) {
        childIndex = model() ? model()->rowCount() : 0;
        return;
    }
    const QRect rect = visualRect(hit);
    const int margin = std::max(2, rect.height() / 4);
    if (position.y() - rect.top() < margin) {
        parent = hit.parent();
        childIndex = hit.row();
    } else if (rect.bottom() - position.y() < margin) {
        parent = hit.parent();
        childIndex = hit.row() + 1;
    } else {
        // Children hang on column 0, whichever column was hit.
        parent = hit.sibling(hit.row(), 0);
    }
}

void KXFolderOutlineView::dragEnterEvent(QDragEnterEvent* event)
{
    noteSourceMask(event);
    KXOutlineView::dragEnterEvent(event);
    // Qt sends no moves to a widget that refuses the enter event, so the decision for a position
    // is left to dragMoveEvent().
    event->acceptProposedAction();
}

void KXFolderOutlineView::dragMoveEvent(QDragMoveEvent* event)
{
    // The base class runs first for its scrolling and drop indicator; its verdict is then replaced
    // below.
    KXOutlineView::dragMoveEvent(event);
    KXFolderViewControllerDataSource* source = dataSource();
    if (!source)
        return;
    noteSourceMask(event);
    QModelIndex parent;
    int childIndex = -1;
    proposedDrop(event->position().toPoint(), parent, childIndex);
    const unsigned operation =
        source->validateDrop(event->mimeData(), parent.isValid() ? source->nodeForIndex(parent) : nullptr, childIndex);
    if (operation == KPDragOperationNone) {
        event->ignore();
        return;
    }
    event->setDropAction(kpDropActionForDragOperation(operation));
    // acceptProposedAction() would put the proposed action back in place of the one just set.
    event->accept();
}

void KXFolderOutlineView::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (KXFolderViewControllerDataSource* source = dataSource())
        source->draggingEnded();
    KXOutlineView::dragLeaveEvent(event);
}

void KXFolderOutlineView::dropEvent(QDropEvent* event)
{
    KXFolderViewControllerDataSource* source = dataSource();
    if (!source) {
        event->ignore();
        return;
    }
    // Noted again, since the modifier keys may have changed since the last move.
    noteSourceMask(event);
    QModelIndex parent;
    int childIndex = -1;
    proposedDrop(event->position().toPoint(), parent, childIndex);
    const bool taken =
        source->acceptDrop(event->mimeData(), parent.isValid() ? source->nodeForIndex(parent) : nullptr, childIndex);
    // No leave event follows a drop, so the data source is told here, after it has taken the data.
    source->draggingEnded();
    if (taken)
        event->accept();
    else
        event->ignore();
    // The base dropEvent() is not called, so scrolling, the drag state and the painted indicator
    // are cleared by hand.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}
