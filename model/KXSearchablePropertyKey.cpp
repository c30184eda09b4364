#include "model/KXSearchablePropertyKey.h"

#include "model/KXSearchableProperty.h"
#include "model/KXSearchablePropertyEnumValue.h"
#include "model/KXSearchablePropertySection.h"
#include "model/KXSearchablePropertyTemplate.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXSearchablePropertyKey, KPManagedObject);

QString KXSearchablePropertyKey::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXSearchablePropertyKey::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXSearchablePropertyKey::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXSearchablePropertyKey::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

std::optional<qint64> KXSearchablePropertyKey::version() const
{
    const QVariant v = valueForKey(QStringLiteral("version"));
    return kxOptionalInteger(v);
}

void KXSearchablePropertyKey::setVersion(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("version"));
}

QString KXSearchablePropertyKey::name() const
{
    const QVariant v = valueForKey(QStringLiteral("name"));
    return v.toString();
}

void KXSearchablePropertyKey::setName(const QString& value)
{
    setValueForKey(value, QStringLiteral("name"));
}

QString KXSearchablePropertyKey::key() const
{
    const QVariant v = valueForKey(QStringLiteral("key"));
    return v.toString();
}

void KXSearchablePropertyKey::setKey(const QString& value)
{
    setValueForKey(value, QStringLiteral("key"));
}

QString KXSearchablePropertyKey::type() const
{
    const QVariant v = valueForKey(QStringLiteral("type"));
    return v.toString();
}

void KXSearchablePropertyKey::setType(const QString& value)
{
    setValueForKey(value, QStringLiteral("type"));
}

std::optional<qint64> KXSearchablePropertyKey::index() const
{
    const QVariant v = valueForKey(QStringLiteral("index"));
    return kxOptionalInteger(v);
}

void KXSearchablePropertyKey::setIndex(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("index"));
}

QList<KXSearchablePropertyRef> KXSearchablePropertyKey::values() const
{
    return kxCastObjects<KXSearchableProperty>(objectsForKey(QStringLiteral("values")));
}

void KXSearchablePropertyKey::setValues(const QList<KXSearchablePropertyRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("values"));
}

void KXSearchablePropertyKey::addValuesObject(const KXSearchablePropertyRef& value)
{
    addObjectForKey(value, QStringLiteral("values"));
}

void KXSearchablePropertyKey::removeValuesObject(const KXSearchablePropertyRef& value)
{
    removeObjectForKey(value, QStringLiteral("values"));
}

void KXSearchablePropertyKey::addValues(const QList<KXSearchablePropertyRef>& values)
{
    for (const KXSearchablePropertyRef& value : values)
        addObjectForKey(value, QStringLiteral("values"));
}

void KXSearchablePropertyKey::removeValues(const QList<KXSearchablePropertyRef>& values)
{
    for (const KXSearchablePropertyRef& value : values)
        removeObjectForKey(value, QStringLiteral("values"));
}

QList<KXSearchablePropertyEnumValueRef> KXSearchablePropertyKey::enumValues() const
{
    return kxCastObjects<KXSearchablePropertyEnumValue>(objectsForKey(QStringLiteral("enumValues")));
}

void KXSearchablePropertyKey::setEnumValues(const QList<KXSearchablePropertyEnumValueRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("enumValues"));
}

void KXSearchablePropertyKey::addEnumValuesObject(const KXSearchablePropertyEnumValueRef& value)
{
    addObjectForKey(value, QStringLiteral("enumValues"));
}

void KXSearchablePropertyKey::removeEnumValuesObject(const KXSearchablePropertyEnumValueRef& value)
{
    removeObjectForKey(value, QStringLiteral("enumValues"));
}

void KXSearchablePropertyKey::addEnumValues(const QList<KXSearchablePropertyEnumValueRef>& values)
{
    for (const KXSearchablePropertyEnumValueRef& value : values)
        addObjectForKey(value, QStringLiteral("enumValues"));
}

void KXSearchablePropertyKey::removeEnumValues(const QList<KXSearchablePropertyEnumValueRef>& values)
{
    for (const KXSearchablePropertyEnumValueRef& value : values)
        removeObjectForKey(value, QStringLiteral("enumValues"));
}

KXSearchablePropertySectionRef KXSearchablePropertyKey::section() const
{
    return std::dynamic_pointer_cast<KXSearchablePropertySection>(objectForKey(QStringLiteral("section")));
}

void KXSearchablePropertyKey::setSection(const KXSearchablePropertySectionRef& value)
{
    setObjectForKey(value, QStringLiteral("section"));
}

KXSearchablePropertyTemplateRef KXSearchablePropertyKey::propertyTemplate() const
{
    return std::dynamic_pointer_cast<KXSearchablePropertyTemplate>(objectForKey(QStringLiteral("template")));
}

void KXSearchablePropertyKey::setTemplate(const KXSearchablePropertyTemplateRef& value)
{
    setObjectForKey(value, QStringLiteral("template"));
}
