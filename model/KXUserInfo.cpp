#include "model/KXUserInfo.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXUserInfo, KDManagedObject);

QString KXUserInfo::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXUserInfo::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXUserInfo::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXUserInfo::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXUserInfo::comment() const
{
    const QVariant v = valueForKey(QStringLiteral("comment"));
    return v.toString();
}

void KXUserInfo::setComment(const QString& value)
{
    setValueForKey(value, QStringLiteral("comment"));
}

std::optional<bool> KXUserInfo::flag() const
{
    const QVariant v = valueForKey(QStringLiteral("flag"));
    return kxOptionalBool(v);
}

void KXUserInfo::setFlag(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("flag"));
}

std::optional<qint64> KXUserInfo::label() const
{
    const QVariant v = valueForKey(QStringLiteral("label"));
    return kxOptionalInteger(v);
}

void KXUserInfo::setLabel(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("label"));
}

std::optional<qint64> KXUserInfo::rating() const
{
    const QVariant v = valueForKey(QStringLiteral("rating"));
    return kxOptionalInteger(v);
}

void KXUserInfo::setRating(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("rating"));
}
