#include "model/KXMediaBinInfo.h"

#include "model/KXFolder.h"
#include "model/KXVersion.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXMediaBinInfo, KDManagedObject);

QString KXMediaBinInfo::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXMediaBinInfo::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXMediaBinInfo::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXMediaBinInfo::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

std::optional<qint64> KXMediaBinInfo::version() const
{
    const QVariant v = valueForKey(QStringLiteral("version"));
    return kxOptionalInteger(v);
}

void KXMediaBinInfo::setVersion(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("version"));
}

KXFolderRef KXMediaBinInfo::folder() const
{
    return std::dynamic_pointer_cast<KXFolder>(objectForKey(QStringLiteral("folder")));
}

void KXMediaBinInfo::setFolder(const KXFolderRef& value)
{
    setObjectForKey(value, QStringLiteral("folder"));
}

QList<KXVersionRef> KXMediaBinInfo::versions() const
{
    return kxCastObjects<KXVersion>(objectsForKey(QStringLiteral("versions")));
}

void KXMediaBinInfo::setVersions(const QList<KXVersionRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("versions"));
}

void KXMediaBinInfo::addVersionsObject(const KXVersionRef& value)
{
    addObjectForKey(value, QStringLiteral("versions"));
}

void KXMediaBinInfo::removeVersionsObject(const KXVersionRef& value)
{
    removeObjectForKey(value, QStringLiteral("versions"));
}

void KXMediaBinInfo::addVersions(const QList<KXVersionRef>& values)
{
    for (const KXVersionRef& value : values)
        addObjectForKey(value, QStringLiteral("versions"));
}

void KXMediaBinInfo::removeVersions(const QList<KXVersionRef>& values)
{
    for (const KXVersionRef& value : values)
        removeObjectForKey(value, QStringLiteral("versions"));
}
