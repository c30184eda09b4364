#include "model/KXCustomImageSetting.h"

#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXCustomImageSetting, KDManagedObject);

QString KXCustomImageSetting::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXCustomImageSetting::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXCustomImageSetting::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXCustomImageSetting::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QByteArray KXCustomImageSetting::data() const
{
    const QVariant v = valueForKey(QStringLiteral("data"));
    return v.toByteArray();
}

void KXCustomImageSetting::setData(const QByteArray& value)
{
    setValueForKey(value, QStringLiteral("data"));
}

std::optional<qint64> KXCustomImageSetting::imageSettingType() const
{
    const QVariant v = valueForKey(QStringLiteral("imageSettingType"));
    return kxOptionalInteger(v);
}

void KXCustomImageSetting::setImageSettingType(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("imageSettingType"));
}

std::optional<bool> KXCustomImageSetting::isEnabled() const
{
    const QVariant v = valueForKey(QStringLiteral("isEnabled"));
    return kxOptionalBool(v);
}

void KXCustomImageSetting::setIsEnabled(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("isEnabled"));
}

KXVideoVersionRef KXCustomImageSetting::videoVersion() const
{
    return std::dynamic_pointer_cast<KXVideoVersion>(objectForKey(QStringLiteral("videoVersion")));
}

void KXCustomImageSetting::setVideoVersion(const KXVideoVersionRef& value)
{
    setObjectForKey(value, QStringLiteral("videoVersion"));
}
