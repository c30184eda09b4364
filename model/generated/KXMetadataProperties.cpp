// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXMetadataProperties.h"

#include "model/KXResourceOwner.h"

QString KXMetadataProperties::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXMetadataProperties::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

// With no usable date the result is a QDateTime whose isValid() is false, so check that before
// formatting or comparing it.
QDateTime KXMetadataProperties::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXMetadataProperties::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

// The bytes come back as stored, with no parsing here; headerType() is read under its own key and
// has no effect on this result.
QByteArray KXMetadataProperties::data() const
{
    const QVariant v = valueForKey(QStringLiteral("data"));
    return v.toByteArray();
}

void KXMetadataProperties::setData(const QByteArray& value)
{
    setValueForKey(value, QStringLiteral("data"));
}

QString KXMetadataProperties::name() const
{
    const QVariant v = valueForKey(QStringLiteral("name"));
    return v.toString();
}

void KXMetadataProperties::setName(const QString& value)
{
    setValueForKey(value, QStringLiteral("name"));
}

std::optional<qint64> KXMetadataProperties::headerType() const
{
    const QVariant v = valueForKey(QStringLiteral("headerType"));
    return kxOptionalInteger(v);
}

// Passing std::nullopt and passing 0 are different requests: the first carries no number, the
// second carries the number zero.
void KXMetadataProperties::setHeaderType(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("headerType"));
}

// Any object derived from KXResourceOwner passes the cast, and the returned pointer shares
// ownership with the one it was cast from. The key here is "owner", whereas KXHashInfoProperties
// names its accessor for the same type resourceOwner().
KXResourceOwnerRef KXMetadataProperties::owner() const
{
    return std::dynamic_pointer_cast<KXResourceOwner>(objectForKey(QStringLiteral("owner")));
}

void KXMetadataProperties::setOwner(const KXResourceOwnerRef& value)
{
    setObjectForKey(value, QStringLiteral("owner"));
}
