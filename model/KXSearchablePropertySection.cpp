/*
 * Registers the section class and wraps its key-value storage in typed accessors. Reads convert
 * from variants or generic objects to the declared types, and writes convert back before storing
 * under the same string key, so both sides must use identical key names.
 */
#include "model/KXSearchablePropertySection.h"

#include "model/KXSearchablePropertyKey.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXSearchablePropertySection, KPManagedObject);

QString KXSearchablePropertySection::name() const
{
    // An unset name yields a null variant, which toString turns into a null QString.
    const QVariant v = valueForKey(QStringLiteral("name"));
    return v.toString();
}

void KXSearchablePropertySection::setName(const QString& value)
{
    setValueForKey(value, QStringLiteral("name"));
}

std::optional<qint64> KXSearchablePropertySection::index() const
{
    // The optional keeps an unset index distinct from a stored 0.
    const QVariant v = valueForKey(QStringLiteral("index"));
    return kxOptionalInteger(v);
}

void KXSearchablePropertySection::setIndex(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("index"));
}

QList<KXSearchablePropertyKeyRef> KXSearchablePropertySection::keys() const
{
    return kxCastObjects<KXSearchablePropertyKey>(objectsForKey(QStringLiteral("keys")));
}

void KXSearchablePropertySection::setKeys(const QList<KXSearchablePropertyKeyRef>& values)
{
    // Hands over the whole list under "keys" in one call, unlike addKeys, which goes object by
    // object.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("keys"));
}

void KXSearchablePropertySection::addKeysObject(const KXSearchablePropertyKeyRef& value)
{
    addObjectForKey(value, QStringLiteral("keys"));
}

void KXSearchablePropertySection::removeKeysObject(const KXSearchablePropertyKeyRef& value)
{
    removeObjectForKey(value, QStringLiteral("keys"));
}

void KXSearchablePropertySection::addKeys(const QList<KXSearchablePropertyKeyRef>& values)
{
    // Each value goes through its own addObjectForKey call; an empty list therefore changes
    // nothing.
    for (const KXSearchablePropertyKeyRef& value : values)
        addObjectForKey(value, QStringLiteral("keys"));
}

void KXSearchablePropertySection::removeKeys(const QList<KXSearchablePropertyKeyRef>& values)
{
    for (const KXSearchablePropertyKeyRef& value : values)
        removeObjectForKey(value, QStringLiteral("keys"));
}
