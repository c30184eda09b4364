/*
 * Answers key-value reads of the active layout item through the virtual accessor and passes other
 * keys to KPObject.
 */
#include "app/browser/KXTableHeaderMenuSource.h"

#include <QAction>

QVariant KXTableHeaderMenuSource::valueForKey(const QString& key) const
{
    if (key == activatedLayoutMenuItemKey) {
        QAction* item = activatedLayoutMenuItem();
        return item ? QVariant::fromValue<QObject*>(item) : QVariant();
    }
    return KPObject::valueForKey(key);
}
