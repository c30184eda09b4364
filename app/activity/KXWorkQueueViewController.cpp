/*
 * Configures the list of waiting and running jobs: it fixes the hidden columns and the sort order
 * at construction, and binds the tree to the shared selection controller's queue array under the
 * queue part.
 */
#include "app/activity/KXWorkQueueViewController.h"

#include "app/activity/KXWorkSelectionController.h"

KXWorkQueueViewController::KXWorkQueueViewController()
{
    setUpList();
    hideColumns(hiddenColumnIdentifiers());
    setAutosaveName(QStringLiteral("WorkQueueOutlineView"));
    // Newest first, always: a saved sort order is not consulted.
    setSortDescriptors({KPSortDescriptor(QStringLiteral("creationDate"), false)});
    // The queue has no filters: the list takes the whole view.
    if (advancedControlsBox())
        advancedControlsBox()->hide();
}

KXWorkQueueViewController::~KXWorkQueueViewController() = default;

void KXWorkQueueViewController::bindTreeController()
{
    bindTreeToArrayController(KXWorkSelectionController::sharedController().workQueueArrayController(),
                              KXWorkSelectionController::QueuePart);
}

// Together with hiddenColumnIdentifiers() this names each column of the work model except
// startDate, which is in neither list. A new model column needs a decision here too.
QStringList KXWorkQueueViewController::hideableColumnIdentifiers() const
{
    return {QStringLiteral("jobType"),      QStringLiteral("destination"), QStringLiteral("fileSize"),
            QStringLiteral("clipDuration"), QStringLiteral("progress"),    QStringLiteral("remainingTime"),
            QStringLiteral("scheduledDate")};
}

QStringList KXWorkQueueViewController::hiddenColumnIdentifiers()
{
    return {QStringLiteral("duration"), QStringLiteral("finishDate"), QStringLiteral("readMark")};
}
