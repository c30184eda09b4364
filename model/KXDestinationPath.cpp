#include "model/KXDestinationPath.h"

#include "model/KXCopyTask.h"
#include "model/KXProjectInfo.h"
#include "model/KXVolume.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXDestinationPath, KDManagedObject);

QString KXDestinationPath::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXDestinationPath::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXDestinationPath::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXDestinationPath::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXDestinationPath::relativePath() const
{
    const QVariant v = valueForKey(QStringLiteral("relativePath"));
    return v.toString();
}

void KXDestinationPath::setRelativePath(const QString& value)
{
    setValueForKey(value, QStringLiteral("relativePath"));
}

QVariant KXDestinationPath::attributedRelativePath() const
{
    const QVariant v = valueForKey(QStringLiteral("attributedRelativePath"));
    return v;
}

void KXDestinationPath::setAttributedRelativePath(const QVariant& value)
{
    setValueForKey(value, QStringLiteral("attributedRelativePath"));
}

std::optional<bool> KXDestinationPath::enabled() const
{
    const QVariant v = valueForKey(QStringLiteral("enabled"));
    return kxOptionalBool(v);
}

void KXDestinationPath::setEnabled(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("enabled"));
}

std::optional<bool> KXDestinationPath::containsNullPlaceholder() const
{
    const QVariant v = valueForKey(QStringLiteral("containsNullPlaceholder"));
    return kxOptionalBool(v);
}

void KXDestinationPath::setContainsNullPlaceholder(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("containsNullPlaceholder"));
}

KXProjectInfoRef KXDestinationPath::offloadProjectInfo() const
{
    return std::dynamic_pointer_cast<KXProjectInfo>(objectForKey(QStringLiteral("offloadProjectInfo")));
}

void KXDestinationPath::setOffloadProjectInfo(const KXProjectInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("offloadProjectInfo"));
}

KXProjectInfoRef KXDestinationPath::ingestProjectInfo() const
{
    return std::dynamic_pointer_cast<KXProjectInfo>(objectForKey(QStringLiteral("ingestProjectInfo")));
}

void KXDestinationPath::setIngestProjectInfo(const KXProjectInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("ingestProjectInfo"));
}

KXProjectInfoRef KXDestinationPath::offloadSourceProjectInfo() const
{
    return std::dynamic_pointer_cast<KXProjectInfo>(objectForKey(QStringLiteral("offloadSourceProjectInfo")));
}

void KXDestinationPath::setOffloadSourceProjectInfo(const KXProjectInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("offloadSourceProjectInfo"));
}

KXVolumeRef KXDestinationPath::volumeInfo() const
{
    return std::dynamic_pointer_cast<KXVolume>(objectForKey(QStringLiteral("volumeInfo")));
}

void KXDestinationPath::setVolumeInfo(const KXVolumeRef& value)
{
    setObjectForKey(value, QStringLiteral("volumeInfo"));
}

KXDestinationPathRef KXDestinationPath::originPath() const
{
    return std::dynamic_pointer_cast<KXDestinationPath>(objectForKey(QStringLiteral("originPath")));
}

void KXDestinationPath::setOriginPath(const KXDestinationPathRef& value)
{
    setObjectForKey(value, QStringLiteral("originPath"));
}

QList<KXDestinationPathRef> KXDestinationPath::derivedPaths() const
{
    return kxCastObjects<KXDestinationPath>(objectsForKey(QStringLiteral("derivedPaths")));
}

void KXDestinationPath::setDerivedPaths(const QList<KXDestinationPathRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("derivedPaths"));
}

void KXDestinationPath::addDerivedPathsObject(const KXDestinationPathRef& value)
{
    addObjectForKey(value, QStringLiteral("derivedPaths"));
}

void KXDestinationPath::removeDerivedPathsObject(const KXDestinationPathRef& value)
{
    removeObjectForKey(value, QStringLiteral("derivedPaths"));
}

void KXDestinationPath::addDerivedPaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        addObjectForKey(value, QStringLiteral("derivedPaths"));
}

void KXDestinationPath::removeDerivedPaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        removeObjectForKey(value, QStringLiteral("derivedPaths"));
}

QList<KXCopyTaskRef> KXDestinationPath::usedByCopyTasks() const
{
    return kxCastObjects<KXCopyTask>(objectsForKey(QStringLiteral("usedByCopyTasks")));
}

void KXDestinationPath::setUsedByCopyTasks(const QList<KXCopyTaskRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("usedByCopyTasks"));
}

void KXDestinationPath::addUsedByCopyTasksObject(const KXCopyTaskRef& value)
{
    addObjectForKey(value, QStringLiteral("usedByCopyTasks"));
}

void KXDestinationPath::removeUsedByCopyTasksObject(const KXCopyTaskRef& value)
{
    removeObjectForKey(value, QStringLiteral("usedByCopyTasks"));
}

void KXDestinationPath::addUsedByCopyTasks(const QList<KXCopyTaskRef>& values)
{
    for (const KXCopyTaskRef& value : values)
        addObjectForKey(value, QStringLiteral("usedByCopyTasks"));
}

void KXDestinationPath::removeUsedByCopyTasks(const QList<KXCopyTaskRef>& values)
{
    for (const KXCopyTaskRef& value : values)
        removeObjectForKey(value, QStringLiteral("usedByCopyTasks"));
}

QList<KXCopyTaskRef> KXDestinationPath::resolvedByCopyTasks() const
{
    return kxCastObjects<KXCopyTask>(objectsForKey(QStringLiteral("resolvedByCopyTasks")));
}

void KXDestinationPath::setResolvedByCopyTasks(const QList<KXCopyTaskRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("resolvedByCopyTasks"));
}

void KXDestinationPath::addResolvedByCopyTasksObject(const KXCopyTaskRef& value)
{
    addObjectForKey(value, QStringLiteral("resolvedByCopyTasks"));
}

void KXDestinationPath::removeResolvedByCopyTasksObject(const KXCopyTaskRef& value)
{
    removeObjectForKey(value, QStringLiteral("resolvedByCopyTasks"));
}

void KXDestinationPath::addResolvedByCopyTasks(const QList<KXCopyTaskRef>& values)
{
    for (const KXCopyTaskRef& value : values)
        addObjectForKey(value, QStringLiteral("resolvedByCopyTasks"));
}

void KXDestinationPath::removeResolvedByCopyTasks(const QList<KXCopyTaskRef>& values)
{
    for (const KXCopyTaskRef& value : values)
        removeObjectForKey(value, QStringLiteral("resolvedByCopyTasks"));
}
