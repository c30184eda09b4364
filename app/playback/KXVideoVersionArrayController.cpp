#include "app/playback/KXVideoVersionArrayController.h"

void KXVideoVersionArrayController::setActiveObject(const QVariant& object)
{
    changeValueForKey(QStringLiteral("activeObject"), [&] { mActiveObject = object; });
}
