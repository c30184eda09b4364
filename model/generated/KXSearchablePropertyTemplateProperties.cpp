// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXSearchablePropertyTemplateProperties.h"

#include "model/KXSearchablePropertyKey.h"

// Ties an entity class name to a list of searchable property keys through the inherited store. The
// class name is a plain string that nothing here checks against real classes, and the list offers
// whole replacement as well as single and bulk edits.
QString KXSearchablePropertyTemplateProperties::entityClass() const
{
    const QVariant v = valueForKey(QStringLiteral("entityClass"));
    return v.toString();
}

void KXSearchablePropertyTemplateProperties::setEntityClass(const QString& value)
{
    setValueForKey(value, QStringLiteral("entityClass"));
}

QList<KXSearchablePropertyKeyRef> KXSearchablePropertyTemplateProperties::keys() const
{
    // Same key string as in a section, but read on a different entity, so the two lists are
    // separate entries.
    return kxCastObjects<KXSearchablePropertyKey>(objectsForKey(QStringLiteral("keys")));
}

void KXSearchablePropertyTemplateProperties::setKeys(const QList<KXSearchablePropertyKeyRef>& values)
{
    // Converts to generic objects because setObjectsForKey does not know the typed references.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("keys"));
}

void KXSearchablePropertyTemplateProperties::addKeysObject(const KXSearchablePropertyKeyRef& value)
{
    addObjectForKey(value, QStringLiteral("keys"));
}

void KXSearchablePropertyTemplateProperties::removeKeysObject(const KXSearchablePropertyKeyRef& value)
{
    removeObjectForKey(value, QStringLiteral("keys"));
}

void KXSearchablePropertyTemplateProperties::addKeys(const QList<KXSearchablePropertyKeyRef>& values)
{
    // Calls the store once per key, in the order given.
    for (const KXSearchablePropertyKeyRef& value : values)
        addObjectForKey(value, QStringLiteral("keys"));
}

void KXSearchablePropertyTemplateProperties::removeKeys(const QList<KXSearchablePropertyKeyRef>& values)
{
    // Only the listed objects are named for removal; to replace the whole set, use setKeys.
    for (const KXSearchablePropertyKeyRef& value : values)
        removeObjectForKey(value, QStringLiteral("keys"));
}
