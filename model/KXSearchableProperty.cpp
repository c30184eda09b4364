#include "model/KXSearchableProperty.h"

#include "model/KXSearchablePropertyKey.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXSearchableProperty, KPManagedObject);

QString KXSearchableProperty::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXSearchableProperty::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXSearchableProperty::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXSearchableProperty::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

std::optional<qint64> KXSearchableProperty::version() const
{
    const QVariant v = valueForKey(QStringLiteral("version"));
    return kxOptionalInteger(v);
}

void KXSearchableProperty::setVersion(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("version"));
}

QString KXSearchableProperty::name() const
{
    const QVariant v = valueForKey(QStringLiteral("name"));
    return v.toString();
}

void KXSearchableProperty::setName(const QString& value)
{
    setValueForKey(value, QStringLiteral("name"));
}

QVariant KXSearchableProperty::value() const
{
    const QVariant v = valueForKey(QStringLiteral("value"));
    return v;
}

void KXSearchableProperty::setValue(const QVariant& value)
{
    setValueForKey(value, QStringLiteral("value"));
}

KXVideoClipRef KXSearchableProperty::videoClip() const
{
    return std::dynamic_pointer_cast<KXVideoClip>(objectForKey(QStringLiteral("videoClip")));
}

void KXSearchableProperty::setVideoClip(const KXVideoClipRef& value)
{
    setObjectForKey(value, QStringLiteral("videoClip"));
}

KXVideoVersionRef KXSearchableProperty::videoVersion() const
{
    return std::dynamic_pointer_cast<KXVideoVersion>(objectForKey(QStringLiteral("videoVersion")));
}

void KXSearchableProperty::setVideoVersion(const KXVideoVersionRef& value)
{
    setObjectForKey(value, QStringLiteral("videoVersion"));
}

KXSearchablePropertyKeyRef KXSearchableProperty::key() const
{
    return std::dynamic_pointer_cast<KXSearchablePropertyKey>(objectForKey(QStringLiteral("key")));
}

void KXSearchableProperty::setKey(const KXSearchablePropertyKeyRef& value)
{
    setObjectForKey(value, QStringLiteral("key"));
}
