/*
 * Adds two operations to an array controller, both working on its arranged or selected objects
 * through its public calls.
 */
#include "extensions/appkit/KUArrayControllerExtension.h"

#include "platform/ui/KPArrayController.h"

#include <numeric>

void KUArrayControllerExtension::removeAllObjects(KPArrayController& controller)
{
    // Lists the indexes 0 to n - 1, so all go in one call; no objects give an empty list.
    QList<qsizetype> all(controller.arrangedObjects().size());
    std::iota(all.begin(), all.end(), qsizetype(0));
    controller.removeObjectsAtArrangedObjectIndexes(all);
}

bool KUArrayControllerExtension::selectObjectByKeepingMultipleSelection(KPArrayController& controller,
                                                                        const QVariant& object)
{
    if (KPArrayController::indexOfObject(controller.selectedObjects(), object) >= 0)
        return false;
    return controller.setSelectedObjects({object});
}
