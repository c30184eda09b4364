#pragma once

#include "app/browser/KXOutlineView.h"

#include "platform/core/KPClock.h"

class KXFolderViewControllerDataSource;

// The library sidebar's folder outline: rows dragged and dropped through its data source, which
// learns what the drag source allows (inside the application every operation, Alt narrows it to
// copy) and which operation the drop would have. 0.4 s after it is made it opens the folders
// whose "isExpanded" is set, nested ones in the same pass.
class KXFolderOutlineView : public KXOutlineView
{
public:
    static constexpr double ExpansionDelay = 0.4;

    explicit KXFolderOutlineView(QWidget* parent = nullptr);
    ~KXFolderOutlineView() override;

    KXFolderViewControllerDataSource* dataSource() const;
    // Expands every row whose folder is remembered as expanded, rows opened on the way included.
    void expandItemsFromCoreData();
    // True until the first restoring after the delay.
    bool isWaitingToExpand() const { return mExpansionTicket != 0; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The proposed parent and child index of a drop at the point, as the view places it.
    void proposedDrop(const QPoint& position, QModelIndex& parent, int& childIndex) const;
    void noteSourceMask(const QDropEvent* event);

    KPClock* mExpansionClock = nullptr;
    KPClock::Ticket mExpansionTicket = 0;
};
