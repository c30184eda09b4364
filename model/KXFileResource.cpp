/*
 * Supplies the answers a file resource gives when its kind overrides nothing: the uid as short
 * identifier, no media identifier or label, and offline. The class is registered as abstract, so
 * concrete kinds are expected to override these. valueForKey calls the virtual methods, so an
 * override also answers reads by key.
 */
#include "model/KXFileResource.h"

#include "model/KXResourceOwner.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_ABSTRACT_CLASS(KXFileResource, KDManagedObject);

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
