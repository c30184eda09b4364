#pragma once

#include "app/browser/KXOutlineView.h"

class KXFolderViewControllerDataSource;

// The library sidebar's folder outline: rows dragged and dropped through its data source, which
// learns what the drag source allows (inside the application every operation, Alt narrows it to
// copy) and which operation the drop would have.
class KXFolderOutlineView : public KXOutlineView
{
public:
    explicit KXFolderOutlineView(QWidget* parent = nullptr);

    KXFolderViewControllerDataSource* dataSource() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The proposed parent and child index of a drop at the point, as the view places it.
    void proposedDrop(const QPoint& position, QModelIndex& parent, int& childIndex) const;
    void noteSourceMask(const QDropEvent* event);
};
