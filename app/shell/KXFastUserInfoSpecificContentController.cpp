/*
 * Keeps a content's title and announces each change under the key hudTitle; reads of other keys go
 * on to the base class.
 */
#include "app/shell/KXFastUserInfoSpecificContentController.h"

KXFastUserInfoSpecificContentController::~KXFastUserInfoSpecificContentController() = default;

void KXFastUserInfoSpecificContentController::setHudTitle(const QString& title)
{
    changeValueForKey(QStringLiteral("hudTitle"), [&] { mHudTitle = title; });
}

QVariant KXFastUserInfoSpecificContentController::valueForKey(const QString& key) const
{
    if (key == QLatin1String("hudTitle"))
        return mHudTitle;
    return KXMainAbstractViewController::valueForKey(key);
}
