#pragma once

#include "platform/ui/KPArrayController.h"

// The array controller of the listed video versions, with the version being shown.
class KXVideoVersionArrayController : public KPArrayController
{
    KP_OBJECT(KXVideoVersionArrayController)
public:
    QVariant activeObject() const { return mActiveObject; }
    void setActiveObject(const QVariant& object);

private:
    QVariant mActiveObject;
};
