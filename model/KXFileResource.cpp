#include "model/KXFileResource.h"

#include "model/KXResourceOwner.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_ABSTRACT_CLASS(KXFileResource, KDManagedObject);

QString KXFileResource::uid() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXFileResource::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXFileResource::creationDate() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXFileResource::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

std::optional<qint64> KXFileResource::version() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("version"));
    return kxOptionalInteger(v);
}

void KXFileResource::setVersion(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("version"));
}

QDateTime KXFileResource::fileCreationDate() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("fileCreationDate"));
    return v.toDateTime();
}

void KXFileResource::setFileCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("fileCreationDate"));
}

std::optional<qint64> KXFileResource::fileSize() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("fileSize"));
    return kxOptionalInteger(v);
}

void KXFileResource::setFileSize(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("fileSize"));
}

QString KXFileResource::fileType() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("fileType"));
    return v.toString();
}

void KXFileResource::setFileType(const QString& value)
{
    setValueForKey(value, QStringLiteral("fileType"));
}

std::optional<qint64> KXFileResource::resourceType() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("resourceType"));
    return kxOptionalInteger(v);
}

void KXFileResource::setResourceType(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("resourceType"));
}

KXResourceOwnerRef KXFileResource::owner() const
{
    return std::dynamic_pointer_cast<KXResourceOwner>(objectForKey(QStringLiteral("owner")));
}

void KXFileResource::setOwner(const KXResourceOwnerRef& value)
{
    setObjectForKey(value, QStringLiteral("owner"));
}

QString KXFileResource::shortIdentifier() const
{
    return uid();
}

QString KXFileResource::mediaIdentifier() const
{
    return QString();
}

QString KXFileResource::label() const
{
    return QString();
}

bool KXFileResource::isOffline() const
{
    return true;
}

QString KXFileResource::onlineOfflineString() const
{
    return QStringLiteral("Offline");
}

QVariant KXFileResource::valueForKey(const QString& key) const
{
    if (key == QLatin1String("shortIdentifier"))
        return shortIdentifier();
    if (key == QLatin1String("mediaIdentifier"))
        return mediaIdentifier();
    if (key == QLatin1String("label"))
        return label();
    if (key == QLatin1String("isOffline"))
        return isOffline();
    if (key == QLatin1String("onlineOfflineString"))
        return onlineOfflineString();
    return KDManagedObject::valueForKey(key);
}
