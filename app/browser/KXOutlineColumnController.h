#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPNotificationCenter.h"

#include <QPointer>
#include <QTreeView>

class KPTableColumn;

// Keeps a tree view's outline (disclosure) column usable: a column moved into or out of the
// first place makes the column then first the outline column, and whenever the outline column
// changes (also by its owner, through KPTableColumns) the width the disclosure triangles take,
// twice the indentation, moves with it from the old column to the new one.
class KXOutlineColumnController
{
public:
    explicit KXOutlineColumnController(QTreeView* outlineView);

    QTreeView* outlineView() const { return mOutlineView; }

    // The old column loses the extra width (minimum, width, then maximum), the current outline
    // column gains it (maximum, width, then minimum), so that minimum <= width <= maximum holds
    // after every write.
    void updateOutlineTableColumnWithOldColumn(KPTableColumn* oldColumn);
    void outlineViewColumnDidMove(const KPNotification& notification);

private:
    QPointer<QTreeView> mOutlineView;
    KPKeyValueObservation mOutlineColumnObservation;
    KPNotificationObservation mColumnMoveObservation;
};
