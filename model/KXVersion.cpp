#include "model/KXVersion.h"

#include "model/KXMediaBinInfo.h"
#include "model/KXResourceOwner.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXVersion, KDManagedObject);

QString KXVersion::caption() const
{
    const QVariant v = valueForKey(QStringLiteral("caption"));
    return v.toString();
}

void KXVersion::setCaption(const QString& value)
{
    setValueForKey(value, QStringLiteral("caption"));
}

QString KXVersion::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXVersion::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXVersion::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXVersion::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

std::optional<qint64> KXVersion::version() const
{
    const QVariant v = valueForKey(QStringLiteral("version"));
    return kxOptionalInteger(v);
}

void KXVersion::setVersion(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("version"));
}

KXMediaBinInfoRef KXVersion::mediaBin() const
{
    return std::dynamic_pointer_cast<KXMediaBinInfo>(objectForKey(QStringLiteral("mediaBin")));
}

void KXVersion::setMediaBin(const KXMediaBinInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("mediaBin"));
}

KXResourceOwnerRef KXVersion::owner() const
{
    return std::dynamic_pointer_cast<KXResourceOwner>(objectForKey(QStringLiteral("owner")));
}

void KXVersion::setOwner(const KXResourceOwnerRef& value)
{
    setObjectForKey(value, QStringLiteral("owner"));
}
