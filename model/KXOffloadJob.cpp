#include "model/KXOffloadJob.h"

#include "model/KXDestinationPath.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXOffloadJob, KXActivityJob);

QVariant KXOffloadJob::fileIgnorePredicate() const
{
    const QVariant v = valueForKey(QStringLiteral("fileIgnorePredicate"));
    return v;
}

void KXOffloadJob::setFileIgnorePredicate(const QVariant& value)
{
    setValueForKey(value, QStringLiteral("fileIgnorePredicate"));
}

QList<KXDestinationPathRef> KXOffloadJob::destinationPaths() const
{
    return kxCastObjects<KXDestinationPath>(objectsForKey(QStringLiteral("destinationPaths")));
}

void KXOffloadJob::setDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("destinationPaths"));
}

void KXOffloadJob::addDestinationPathsObject(const KXDestinationPathRef& value)
{
    addObjectForKey(value, QStringLiteral("destinationPaths"));
}

void KXOffloadJob::removeDestinationPathsObject(const KXDestinationPathRef& value)
{
    removeObjectForKey(value, QStringLiteral("destinationPaths"));
}

void KXOffloadJob::addDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        addObjectForKey(value, QStringLiteral("destinationPaths"));
}

void KXOffloadJob::removeDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        removeObjectForKey(value, QStringLiteral("destinationPaths"));
}

QList<KXDestinationPathRef> KXOffloadJob::folderRestorePaths() const
{
    return kxCastObjects<KXDestinationPath>(objectsForKey(QStringLiteral("folderRestorePaths")));
}

void KXOffloadJob::setFolderRestorePaths(const QList<KXDestinationPathRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("folderRestorePaths"));
}

void KXOffloadJob::addFolderRestorePathsObject(const KXDestinationPathRef& value)
{
    addObjectForKey(value, QStringLiteral("folderRestorePaths"));
}

void KXOffloadJob::removeFolderRestorePathsObject(const KXDestinationPathRef& value)
{
    removeObjectForKey(value, QStringLiteral("folderRestorePaths"));
}

void KXOffloadJob::addFolderRestorePaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        addObjectForKey(value, QStringLiteral("folderRestorePaths"));
}

void KXOffloadJob::removeFolderRestorePaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        removeObjectForKey(value, QStringLiteral("folderRestorePaths"));
}

KXDestinationPathRef KXOffloadJob::sourcePath() const
{
    return std::dynamic_pointer_cast<KXDestinationPath>(objectForKey(QStringLiteral("sourcePath")));
}

void KXOffloadJob::setSourcePath(const KXDestinationPathRef& value)
{
    setObjectForKey(value, QStringLiteral("sourcePath"));
}
