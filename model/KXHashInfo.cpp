#include "model/KXHashInfo.h"

#include "model/KXResourceOwner.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXHashInfo, KDManagedObject);

QString KXHashInfo::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXHashInfo::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXHashInfo::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXHashInfo::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXHashInfo::md5() const
{
    const QVariant v = valueForKey(QStringLiteral("md5"));
    return v.toString();
}

void KXHashInfo::setMd5(const QString& value)
{
    setValueForKey(value, QStringLiteral("md5"));
}

QString KXHashInfo::sha1() const
{
    const QVariant v = valueForKey(QStringLiteral("sha1"));
    return v.toString();
}

void KXHashInfo::setSha1(const QString& value)
{
    setValueForKey(value, QStringLiteral("sha1"));
}

std::optional<qint64> KXHashInfo::sequenceIndex() const
{
    const QVariant v = valueForKey(QStringLiteral("sequenceIndex"));
    return kxOptionalInteger(v);
}

void KXHashInfo::setSequenceIndex(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("sequenceIndex"));
}

KXResourceOwnerRef KXHashInfo::resourceOwner() const
{
    return std::dynamic_pointer_cast<KXResourceOwner>(objectForKey(QStringLiteral("resourceOwner")));
}

void KXHashInfo::setResourceOwner(const KXResourceOwnerRef& value)
{
    setObjectForKey(value, QStringLiteral("resourceOwner"));
}
