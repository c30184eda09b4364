/*
 * Presents a grade as a row whose name, date and thumbnail are values set by the caller, while the
 * grade itself is the represented object.
 */
#include "app/browser/KXGradePlaceholder.h"

#include "model/KXGrade.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"

KP_REGISTER_CLASS(KXGradePlaceholder, XBPlaceholder);

KXGradeRef KXGradePlaceholder::grade() const
{
    return kpObjectFromValue<KXGrade>(representedObject());
}

QVariant KXGradePlaceholder::valueForKey(const QString& key) const
{
    if (key == QLatin1String("name"))
        return mName;
    if (key == QLatin1String("creationDate"))
        return mCreationDate;
    if (key == QLatin1String("thumbnail"))
        return mThumbnail;
    // Handed out as the stored variant, without the conversion to KXGrade that grade() makes.
    if (key == QLatin1String("grade"))
        return representedObject();
    if (key == QLatin1String("isGrade"))
        return true;
    return XBPlaceholder::valueForKey(key);
}
