/*
 * Gives typed access to a copy job's type, source folder and two lists of destination paths, all
 * held under string keys by the key-value layer. Getters cast the generic objects to their model
 * classes, and list setters convert them back. Both lists hold KXDestinationPath objects and
 * differ only in their key, so a change to the accessors of one usually belongs in the other as
 * well.
 */
#include "model/KXCopyJob.h"

#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXCopyJob, KXActivityJob);

QString KXCopyJob::type() const
{
    const QVariant v = valueForKey(QStringLiteral("type"));
    return v.toString();
}

void KXCopyJob::setType(const QString& value)
{
    setValueForKey(value, QStringLiteral("type"));
}

KXFolderRef KXCopyJob::sourceFolder() const
{
    // Null both when no folder is set and when the object is of another class.
    return std::dynamic_pointer_cast<KXFolder>(objectForKey(QStringLiteral("sourceFolder")));
}

void KXCopyJob::setSourceFolder(const KXFolderRef& value)
{
    setObjectForKey(value, QStringLiteral("sourceFolder"));
}

QList<KXDestinationPathRef> KXCopyJob::destinationPaths() const
{
    return kxCastObjects<KXDestinationPath>(objectsForKey(QStringLiteral("destinationPaths")));
}

void KXCopyJob::setDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    // Replaces the whole list, while the add and remove methods below change it one object at a
    // time.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("destinationPaths"));
}

void KXCopyJob::addDestinationPathsObject(const KXDestinationPathRef& value)
{
    addObjectForKey(value, QStringLiteral("destinationPaths"));
}

void KXCopyJob::removeDestinationPathsObject(const KXDestinationPathRef& value)
{
    removeObjectForKey(value, QStringLiteral("destinationPaths"));
}

void KXCopyJob::addDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    // Each path is added by its own call, so a long list makes as many single changes; an empty
    // one makes none.
    for (const KXDestinationPathRef& value : values)
        addObjectForKey(value, QStringLiteral("destinationPaths"));
}

void KXCopyJob::removeDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    // Like the adding, this goes path by path and leaves the paths not named in the list as they
    // are.
    for (const KXDestinationPathRef& value : values)
        removeObjectForKey(value, QStringLiteral("destinationPaths"));
}

QList<KXDestinationPathRef> KXCopyJob::folderRestorePaths() const
{
    // The same class as in destinationPaths(), but under a key of its own: a path added to one
    // list is not added to the other by these methods.
    return kxCastObjects<KXDestinationPath>(objectsForKey(QStringLiteral("folderRestorePaths")));
}

void KXCopyJob::setFolderRestorePaths(const QList<KXDestinationPathRef>& values)
{
    // As with the destination paths, the given list takes the place of the old one.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("folderRestorePaths"));
}

void KXCopyJob::addFolderRestorePathsObject(const KXDestinationPathRef& value)
{
    addObjectForKey(value, QStringLiteral("folderRestorePaths"));
}

void KXCopyJob::removeFolderRestorePathsObject(const KXDestinationPathRef& value)
{
    removeObjectForKey(value, QStringLiteral("folderRestorePaths"));
}

void KXCopyJob::addFolderRestorePaths(const QList<KXDestinationPathRef>& values)
{
    // One call for each path, in the order of the list.
    for (const KXDestinationPathRef& value : values)
        addObjectForKey(value, QStringLiteral("folderRestorePaths"));
}

void KXCopyJob::removeFolderRestorePaths(const QList<KXDestinationPathRef>& values)
{
    // Removes the paths from this list alone; "destinationPaths" is not touched here.
    for (const KXDestinationPathRef& value : values)
        removeObjectForKey(value, QStringLiteral("folderRestorePaths"));
}
