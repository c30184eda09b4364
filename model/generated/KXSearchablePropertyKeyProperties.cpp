// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXSearchablePropertyKeyProperties.h"

#include "model/KXSearchableProperty.h"
#include "model/KXSearchablePropertyEnumValue.h"
#include "model/KXSearchablePropertySection.h"

// Maps typed calls onto the inherited store for one searchable property key. Scalars are read as
// QVariant and then converted, the section is a single object relation, and values and enumValues
// are two separate object lists. Nothing is cached here, so each getter asks the store again, and
// a getter and its setters stay in step only by using the same key string.
QString KXSearchablePropertyKeyProperties::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXSearchablePropertyKeyProperties::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXSearchablePropertyKeyProperties::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    // An absent or unconvertible entry gives an invalid QDateTime, so check isValid() before
    // comparing or formatting it.
    return v.toDateTime();
}

void KXSearchablePropertyKeyProperties::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

std::optional<qint64> KXSearchablePropertyKeyProperties::version() const
{
    const QVariant v = valueForKey(QStringLiteral("version"));
    // Goes through the optional helper because QVariant's own toLongLong() would return 0 for a
    // missing number, hiding the difference from a stored 0.
    return kxOptionalInteger(v);
}

void KXSearchablePropertyKeyProperties::setVersion(std::optional<qint64> value)
{
    // The optional is wrapped into a QVariant first, since the store takes scalars in that form;
    // setIndex does the same.
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("version"));
}

QString KXSearchablePropertyKeyProperties::name() const
{
    const QVariant v = valueForKey(QStringLiteral("name"));
    return v.toString();
}

void KXSearchablePropertyKeyProperties::setName(const QString& value)
{
    setValueForKey(value, QStringLiteral("name"));
}

QString KXSearchablePropertyKeyProperties::key() const
{
    const QVariant v = valueForKey(QStringLiteral("key"));
    // Here "key" is a plain string. The same key name on a searchable property or an enum value
    // holds an object relation instead, so the two must not be read with the same call.
    return v.toString();
}

void KXSearchablePropertyKeyProperties::setKey(const QString& value)
{
    setValueForKey(value, QStringLiteral("key"));
}

QString KXSearchablePropertyKeyProperties::type() const
{
    const QVariant v = valueForKey(QStringLiteral("type"));
    // The type is kept as text and passed through unchecked, so any string is accepted by the
    // setter below it.
    return v.toString();
}

void KXSearchablePropertyKeyProperties::setType(const QString& value)
{
    setValueForKey(value, QStringLiteral("type"));
}

std::optional<qint64> KXSearchablePropertyKeyProperties::index() const
{
    const QVariant v = valueForKey(QStringLiteral("index"));
    return kxOptionalInteger(v);
}

void KXSearchablePropertyKeyProperties::setIndex(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("index"));
}

QList<KXSearchablePropertyRef> KXSearchablePropertyKeyProperties::values() const
{
    // The store returns generic managed objects, and the helper converts the list to the typed
    // references callers expect.
    return kxCastObjects<KXSearchableProperty>(objectsForKey(QStringLiteral("values")));
}

void KXSearchablePropertyKeyProperties::setValues(const QList<KXSearchablePropertyRef>& values)
{
    // Writes the list under "values" in one call. To change a few members, use the add and remove
    // methods, which leave the others unmentioned.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("values"));
}

void KXSearchablePropertyKeyProperties::addValuesObject(const KXSearchablePropertyRef& value)
{
    addObjectForKey(value, QStringLiteral("values"));
}

void KXSearchablePropertyKeyProperties::removeValuesObject(const KXSearchablePropertyRef& value)
{
    removeObjectForKey(value, QStringLiteral("values"));
}

void KXSearchablePropertyKeyProperties::addValues(const QList<KXSearchablePropertyRef>& values)
{
    // Adds one element at a time through the same call as addValuesObject. With a list of three
    // properties the store gets three separate calls, and with an empty list none.
    for (const KXSearchablePropertyRef& value : values)
        addObjectForKey(value, QStringLiteral("values"));
}

void KXSearchablePropertyKeyProperties::removeValues(const QList<KXSearchablePropertyRef>& values)
{
    // Removal works element by element and names the objects to take out, so the caller must pass
    // references to the objects themselves, not just equal names or uids.
    for (const KXSearchablePropertyRef& value : values)
        removeObjectForKey(value, QStringLiteral("values"));
}

QList<KXSearchablePropertyEnumValueRef> KXSearchablePropertyKeyProperties::enumValues() const
{
    // Independent of values(): these are enum value objects stored under "enumValues", and
    // changing one list here does not write to the other key.
    return kxCastObjects<KXSearchablePropertyEnumValue>(objectsForKey(QStringLiteral("enumValues")));
}

void KXSearchablePropertyKeyProperties::setEnumValues(const QList<KXSearchablePropertyEnumValueRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("enumValues"));
}

void KXSearchablePropertyKeyProperties::addEnumValuesObject(const KXSearchablePropertyEnumValueRef& value)
{
    addObjectForKey(value, QStringLiteral("enumValues"));
}

void KXSearchablePropertyKeyProperties::removeEnumValuesObject(const KXSearchablePropertyEnumValueRef& value)
{
    removeObjectForKey(value, QStringLiteral("enumValues"));
}

void KXSearchablePropertyKeyProperties::addEnumValues(const QList<KXSearchablePropertyEnumValueRef>& values)
{
    // The loop calls addObjectForKey directly, so an override of addEnumValuesObject in a subclass
    // would not be run for bulk additions.
    for (const KXSearchablePropertyEnumValueRef& value : values)
        addObjectForKey(value, QStringLiteral("enumValues"));
}

void KXSearchablePropertyKeyProperties::removeEnumValues(const QList<KXSearchablePropertyEnumValueRef>& values)
{
    // Mirrors the bulk add: one call per element, in list order, with no check here that the
    // element is a current member.
    for (const KXSearchablePropertyEnumValueRef& value : values)
        removeObjectForKey(value, QStringLiteral("enumValues"));
}

KXSearchablePropertySectionRef KXSearchablePropertyKeyProperties::section() const
{
    // An empty result means either no section or an object that is not a
    // KXSearchablePropertySection. The cast needs the full class definition, which is why its
    // header is included in this source.
    return std::dynamic_pointer_cast<KXSearchablePropertySection>(objectForKey(QStringLiteral("section")));
}

void KXSearchablePropertyKeyProperties::setSection(const KXSearchablePropertySectionRef& value)
{
    setObjectForKey(value, QStringLiteral("section"));
}
