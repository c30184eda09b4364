#pragma once

#include "platform/ui/KPArrayController.h"

// The array controller of the listed video versions, with an active object: one of the selected
// versions that stays the same while it remains selected, so that views bound to it do not jump
// when the selection grows or shrinks around it. "activeObject" is announced with every change
// of "arrangedObjects", "selectedObjects" and "selectionIndexes".
class KXVideoVersionArrayController : public KPArrayController
{
    KP_OBJECT(KXVideoVersionArrayController)
public:
    // Null without a selection; the remembered object while it stays selected, else the first
    // selected object (remembered from then on).
    QVariant activeObject() const;
    // Takes only a selected object; anything else (null included) is ignored.
    void setActiveObject(const QVariant& object);

    QVariant valueForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

private:
    mutable QVariant mActiveObject;
};
