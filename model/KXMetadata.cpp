#include "model/KXMetadata.h"

#include "mediafiles/XBHeaderInfo.h"
#include "model/KXResourceOwner.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXMetadata, KDManagedObject);

QString KXMetadata::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXMetadata::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXMetadata::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXMetadata::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QByteArray KXMetadata::data() const
{
    const QVariant v = valueForKey(QStringLiteral("data"));
    return v.toByteArray();
}

void KXMetadata::setData(const QByteArray& value)
{
    setValueForKey(value, QStringLiteral("data"));
}

QString KXMetadata::name() const
{
    const QVariant v = valueForKey(QStringLiteral("name"));
    return v.toString();
}

void KXMetadata::setName(const QString& value)
{
    setValueForKey(value, QStringLiteral("name"));
}

std::optional<qint64> KXMetadata::headerType() const
{
    const QVariant v = valueForKey(QStringLiteral("headerType"));
    return kxOptionalInteger(v);
}

void KXMetadata::setHeaderType(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("headerType"));
}

KXResourceOwnerRef KXMetadata::owner() const
{
    return std::dynamic_pointer_cast<KXResourceOwner>(objectForKey(QStringLiteral("owner")));
}

void KXMetadata::setOwner(const KXResourceOwnerRef& value)
{
    setObjectForKey(value, QStringLiteral("owner"));
}

std::shared_ptr<XBHeaderInfo> KXMetadata::headerInfo() const
{
    const QByteArray bytes = data();
    if (bytes.isEmpty())
        return nullptr;
    const QString subclassName = name();
    if (!subclassName.isEmpty() && XBHeaderInfo::registeredSubclassNames().contains(subclassName))
        return XBHeaderInfo::headerInfoWithSubclassName(subclassName, bytes);
    return XBHeaderInfo::headerInfoWithData<XBHeaderInfo>(bytes);
}
