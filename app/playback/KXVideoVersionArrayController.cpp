/*
 * Serves the key "activeObject" from a remembered object that is checked against the selection at
 * each read, not when the selection changes.
 */
#include "app/playback/KXVideoVersionArrayController.h"

namespace {
const QString kKXActiveObject = QStringLiteral("activeObject");
}

QVariant KXVideoVersionArrayController::activeObject() const
{
    const QVariantList selected = selectedObjects();
    // An empty selection leaves the remembered object alone, so it can still return with a later
    // selection that contains it.
    if (selected.isEmpty())
        return {};
    if (mActiveObject.isValid() && indexOfObject(selected, mActiveObject) >= 0)
        return mActiveObject;
    // With B remembered, a change from {A, B} to {A, C} makes the next read return and remember A;
    // adding B again keeps A.
    mActiveObject = selected.first();
    return mActiveObject;
}

void KXVideoVersionArrayController::setActiveObject(const QVariant& object)
{
    if (!object.isValid() || indexOfObject(selectedObjects(), object) < 0)
        return;
    changeValueForKey(kKXActiveObject, [&] { mActiveObject = object; });
}

QVariant KXVideoVersionArrayController::valueForKey(const QString& key) const
{
    if (key == kKXActiveObject)
        return activeObject();
    return KPArrayController::valueForKey(key);
}

QStringList KXVideoVersionArrayController::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    if (key == kKXActiveObject)
        return {QStringLiteral("arrangedObjects"), QStringLiteral("selectedObjects"), QStringLiteral("selectionIndexes")};
    return KPArrayController::keyPathsForValuesAffectingValueForKey(key);
}
