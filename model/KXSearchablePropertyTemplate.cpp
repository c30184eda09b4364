/*
 * Registers the template class and maps its typed accessors onto string-keyed storage. Single
 * values travel as variants, while the related keys travel as managed objects that are cast on
 * reading and converted on writing.
 */
#include "model/KXSearchablePropertyTemplate.h"

#include "model/KXSearchablePropertyKey.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXSearchablePropertyTemplate, KPManagedObject);

QString KXSearchablePropertyTemplate::entityClass() const
{
    // A missing value reads as a null string, not as an error.
    const QVariant v = valueForKey(QStringLiteral("entityClass"));
    return v.toString();
}

void KXSearchablePropertyTemplate::setEntityClass(const QString& value)
{
    setValueForKey(value, QStringLiteral("entityClass"));
}

QList<KXSearchablePropertyKeyRef> KXSearchablePropertyTemplate::keys() const
{
    return kxCastObjects<KXSearchablePropertyKey>(objectsForKey(QStringLiteral("keys")));
}

void KXSearchablePropertyTemplate::setKeys(const QList<KXSearchablePropertyKeyRef>& values)
{
    // Passes the full list at once, so the argument stands for the complete set of keys, not an
    // addition to it.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("keys"));
}

void KXSearchablePropertyTemplate::addKeysObject(const KXSearchablePropertyKeyRef& value)
{
    addObjectForKey(value, QStringLiteral("keys"));
}

void KXSearchablePropertyTemplate::removeKeysObject(const KXSearchablePropertyKeyRef& value)
{
    removeObjectForKey(value, QStringLiteral("keys"));
}

void KXSearchablePropertyTemplate::addKeys(const QList<KXSearchablePropertyKeyRef>& values)
{
    for (const KXSearchablePropertyKeyRef& value : values)
        addObjectForKey(value, QStringLiteral("keys"));
}

void KXSearchablePropertyTemplate::removeKeys(const QList<KXSearchablePropertyKeyRef>& values)
{
    // Removal is one call per value, so an empty list leaves the relation untouched.
    for (const KXSearchablePropertyKeyRef& value : values)
        removeObjectForKey(value, QStringLiteral("keys"));
}
