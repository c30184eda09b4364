// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXCustomImageSettingProperties.h"

#include "model/KXVideoVersion.h"

// Stores one image setting as raw bytes together with an integer type, an enabled flag and a link
// to its video version, all under keys of the managed object base. The bytes and the type are
// written separately and are not checked against each other, so a caller that changes the kind of
// setting must update both.
QString KXCustomImageSettingProperties::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXCustomImageSettingProperties::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXCustomImageSettingProperties::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXCustomImageSettingProperties::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QByteArray KXCustomImageSettingProperties::data() const
{
    const QVariant v = valueForKey(QStringLiteral("data"));
    // The bytes come back as stored, without being parsed. An unset key gives an empty array.
    return v.toByteArray();
}

void KXCustomImageSettingProperties::setData(const QByteArray& value)
{
    setValueForKey(value, QStringLiteral("data"));
}

std::optional<qint64> KXCustomImageSettingProperties::imageSettingType() const
{
    const QVariant v = valueForKey(QStringLiteral("imageSettingType"));
    return kxOptionalInteger(v);
}

void KXCustomImageSettingProperties::setImageSettingType(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("imageSettingType"));
}

std::optional<bool> KXCustomImageSettingProperties::isEnabled() const
{
    const QVariant v = valueForKey(QStringLiteral("isEnabled"));
    // Three outcomes are possible: true, false and empty. Writing if (isEnabled()) tests only
    // whether a value is present, so a stored false would pass; use value_or or dereference it.
    return kxOptionalBool(v);
}

void KXCustomImageSettingProperties::setIsEnabled(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("isEnabled"));
}

KXVideoVersionRef KXCustomImageSettingProperties::videoVersion() const
{
    return std::dynamic_pointer_cast<KXVideoVersion>(objectForKey(QStringLiteral("videoVersion")));
}

void KXCustomImageSettingProperties::setVideoVersion(const KXVideoVersionRef& value)
{
    // Sets this side of the link by key; no call is made on the video version itself.
    setObjectForKey(value, QStringLiteral("videoVersion"));
}
