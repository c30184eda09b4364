/*
 * Stands for a grade bin among selectable placeholders, answering the keys of a grade row with
 * fixed values so that both kinds can share one list.
 */
#include "app/browser/KXGradeBinPlaceholder.h"

#include "model/KXGradeBinInfo.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"

KP_REGISTER_CLASS(KXGradeBinPlaceholder, XBPlaceholder);

KXGradeBinPlaceholder::KXGradeBinPlaceholder()
{
    // The qualified call is needed because this class's own setIsSelectable() does nothing.
    XBPlaceholder::setIsSelectable(false);
}

KXGradeBinInfoRef KXGradeBinPlaceholder::gradeBinInfo() const
{
    // Null when the represented object is not a bin info.
    return kpObjectFromValue<KXGradeBinInfo>(representedObject());
}

QVariant KXGradeBinPlaceholder::valueForKey(const QString& key) const
{
    if (key == QLatin1String("name"))
        return mName;
    if (key == QLatin1String("gradeBinInfo"))
        return representedObject();
    // A group row: no check box is drawn for it.
    if (key == QLatin1String("isGrade") || key == QLatin1String("isSelectable") || key == QLatin1String("showsCheckBox"))
        return false;
    if (key == QLatin1String("thumbnail") || key == QLatin1String("creationDate"))
        return QVariant();
    return XBPlaceholder::valueForKey(key);
}
