#pragma once

#include <QVariant>

class KPArrayController;

// NSArrayController(NSArrayControllerExtension).
namespace KUArrayControllerExtension {
// Removes every arranged object from the content (objects the filter hides stay).
void removeAllObjects(KPArrayController& controller);
// An object already selected changes nothing (a multiple selection that holds it stays) and
// gives false; otherwise the selection becomes exactly the object and the answer is whether
// the selection changed.
bool selectObjectByKeepingMultipleSelection(KPArrayController& controller, const QVariant& object);
} // namespace KUArrayControllerExtension
