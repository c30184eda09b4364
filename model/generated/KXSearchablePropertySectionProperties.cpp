// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXSearchablePropertySectionProperties.h"

#include "model/KXSearchablePropertyKey.h"

// Typed access to a section's name, position and list of searchable property keys, all kept by the
// inherited store. The list can be replaced in one call or edited object by object, and every path
// that touches it uses the same "keys" string.
QString KXSearchablePropertySectionProperties::name() const
{
    const QVariant v = valueForKey(QStringLiteral("name"));
    return v.toString();
}

void KXSearchablePropertySectionProperties::setName(const QString& value)
{
    setValueForKey(value, QStringLiteral("name"));
}

std::optional<qint64> KXSearchablePropertySectionProperties::index() const
{
    const QVariant v = valueForKey(QStringLiteral("index"));
    // An unset index can be told from index 0, so sorting code has to choose where unset sections
    // go.
    return kxOptionalInteger(v);
}

void KXSearchablePropertySectionProperties::setIndex(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("index"));
}

QList<KXSearchablePropertyKeyRef> KXSearchablePropertySectionProperties::keys() const
{
    // The result is a typed copy of the list; changes to it reach the store only through the
    // setters.
    return kxCastObjects<KXSearchablePropertyKey>(objectsForKey(QStringLiteral("keys")));
}

void KXSearchablePropertySectionProperties::setKeys(const QList<KXSearchablePropertyKeyRef>& values)
{
    // Passing an empty list hands the store an empty relation, while addKeys with an empty list
    // makes no call at all.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("keys"));
}

void KXSearchablePropertySectionProperties::addKeysObject(const KXSearchablePropertyKeyRef& value)
{
    addObjectForKey(value, QStringLiteral("keys"));
}

void KXSearchablePropertySectionProperties::removeKeysObject(const KXSearchablePropertyKeyRef& value)
{
    removeObjectForKey(value, QStringLiteral("keys"));
}

void KXSearchablePropertySectionProperties::addKeys(const QList<KXSearchablePropertyKeyRef>& values)
{
    // Elements are forwarded singly and duplicates are not filtered here.
    for (const KXSearchablePropertyKeyRef& value : values)
        addObjectForKey(value, QStringLiteral("keys"));
}

void KXSearchablePropertySectionProperties::removeKeys(const QList<KXSearchablePropertyKeyRef>& values)
{
    // An empty list leaves the relation untouched.
    for (const KXSearchablePropertyKeyRef& value : values)
        removeObjectForKey(value, QStringLiteral("keys"));
}
