/*
 * Reacts to two events of one tree view, a column move and a change of its outline column. The
 * move handler only names the new outline column; the observation of "outlineTableColumn" then
 * moves the extra width, so a change made elsewhere takes the same path.
 */
#include "app/browser/KXOutlineColumnController.h"

#include "platform/ui/KPTableColumn.h"

KXOutlineColumnController::KXOutlineColumnController(QTreeView* outlineView) : mOutlineView(outlineView)
{
    KPTableColumns& columns = KPTableColumns::of(outlineView);
    mOutlineColumnObservation = kpObserve(&columns, QStringLiteral("outlineTableColumn"), KPKeyValueObservingOptionOld,
                                          [this](const QString&, KPObject*, const KPKeyValueChange& change) {
                                              // Without an old column the cast gives null, and
                                              // only the gaining half of the update runs.
                                              const KPObjectRef old = change.oldValue.value<KPObjectRef>();
                                              updateOutlineTableColumnWithOldColumn(dynamic_cast<KPTableColumn*>(old.get()));
                                          });
    mColumnMoveObservation =
        KPNotificationObservation(KPOutlineViewColumnDidMoveNotification, outlineView,
                                  [this](const KPNotification& notification) { outlineViewColumnDidMove(notification); });
}

void KXOutlineColumnController::updateOutlineTableColumnWithOldColumn(KPTableColumn* oldColumn)
{
    if (!mOutlineView)
        return;
    // With an indentation of 20 the extra is 40: a column with minimum 50, width 120 and maximum
    // 300 becomes 90, 160 and 340, and returns to the first figures when it loses the role.
    const double extra = 2.0 * mOutlineView->indentation();
    if (oldColumn) {
        oldColumn->setMinWidth(oldColumn->minWidth() - extra);
        oldColumn->setWidth(oldColumn->width() - extra);
        oldColumn->setMaxWidth(oldColumn->maxWidth() - extra);
    }
    if (KPTableColumn* column = KPTableColumns::of(mOutlineView).outlineTableColumn()) {
        column->setMaxWidth(column->maxWidth() + extra);
        column->setWidth(column->width() + extra);
        column->setMinWidth(column->minWidth() + extra);
    }
}

void KXOutlineColumnController::outlineViewColumnDidMove(const KPNotification& notification)
{
    if (!mOutlineView)
        return;
    const int oldIndex = notification.userInfo.value(KPOldColumnKey).toInt();
    const int newIndex = notification.userInfo.value(KPNewColumnKey).toInt();
    // A move from 3 to 1 leaves the first place alone; 0 to 2 or 2 to 0 changes it.
    if (newIndex != 0 && oldIndex != 0)
        return;
    KPTableColumns& columns = KPTableColumns::of(mOutlineView);
    const QList<KPTableColumn*> shown = columns.tableColumns();
    // The first column is read from the list because after a move from 0 to 2 it is not the column
    // that moved.
    if (!shown.isEmpty())
        columns.setOutlineTableColumn(shown.first());
}
