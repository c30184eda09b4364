#include "model/KXSearchablePropertyEnumValue.h"

#include "model/KXSearchablePropertyKey.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXSearchablePropertyEnumValue, KPManagedObject);

QString KXSearchablePropertyEnumValue::value() const
{
    const QVariant v = valueForKey(QStringLiteral("value"));
    return v.toString();
}

void KXSearchablePropertyEnumValue::setValue(const QString& value)
{
    setValueForKey(value, QStringLiteral("value"));
}

std::optional<qint64> KXSearchablePropertyEnumValue::index() const
{
    const QVariant v = valueForKey(QStringLiteral("index"));
    return kxOptionalInteger(v);
}

void KXSearchablePropertyEnumValue::setIndex(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("index"));
}

KXSearchablePropertyKeyRef KXSearchablePropertyEnumValue::key() const
{
    return std::dynamic_pointer_cast<KXSearchablePropertyKey>(objectForKey(QStringLiteral("key")));
}

void KXSearchablePropertyEnumValue::setKey(const KXSearchablePropertyKeyRef& value)
{
    setObjectForKey(value, QStringLiteral("key"));
}
