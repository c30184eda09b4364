// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXCopyJobProperties.h"

#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"

// Gives a copy job typed access to its type text, its source folder and two lists of destination
// paths. The single values use the same read and write pattern as plain keys, while each list has
// a getter, a whole-list setter and add and remove calls for one or several objects. Both lists
// hold the same class and differ only in their key, so the literal decides which one a call
// changes.
QString KXCopyJobProperties::type() const
{
    const QVariant v = valueForKey(QStringLiteral("type"));
    return v.toString();
}

void KXCopyJobProperties::setType(const QString& value)
{
    setValueForKey(value, QStringLiteral("type"));
}

KXFolderRef KXCopyJobProperties::sourceFolder() const
{
    return std::dynamic_pointer_cast<KXFolder>(objectForKey(QStringLiteral("sourceFolder")));
}

void KXCopyJobProperties::setSourceFolder(const KXFolderRef& value)
{
    setObjectForKey(value, QStringLiteral("sourceFolder"));
}

QList<KXDestinationPathRef> KXCopyJobProperties::destinationPaths() const
{
    // The list is returned by value. Appending to it leaves the job unchanged; use the add, remove
    // or set methods for that.
    return kxCastObjects<KXDestinationPath>(objectsForKey(QStringLiteral("destinationPaths")));
}

void KXCopyJobProperties::setDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    // A QList of derived pointers does not convert to a QList of base pointers, so
    // kxManagedObjects builds the list the base expects.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("destinationPaths"));
}

void KXCopyJobProperties::addDestinationPathsObject(const KXDestinationPathRef& value)
{
    addObjectForKey(value, QStringLiteral("destinationPaths"));
}

void KXCopyJobProperties::removeDestinationPathsObject(const KXDestinationPathRef& value)
{
    removeObjectForKey(value, QStringLiteral("destinationPaths"));
}

void KXCopyJobProperties::addDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    // Makes one base call per element, in list order. An empty list makes no call.
    for (const KXDestinationPathRef& value : values)
        addObjectForKey(value, QStringLiteral("destinationPaths"));
}

void KXCopyJobProperties::removeDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        removeObjectForKey(value, QStringLiteral("destinationPaths"));
}

QList<KXDestinationPathRef> KXCopyJobProperties::folderRestorePaths() const
{
    return kxCastObjects<KXDestinationPath>(objectsForKey(QStringLiteral("folderRestorePaths")));
}

void KXCopyJobProperties::setFolderRestorePaths(const QList<KXDestinationPathRef>& values)
{
    // Concerns "folderRestorePaths" only; the destinationPaths list stays as it was.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("folderRestorePaths"));
}

void KXCopyJobProperties::addFolderRestorePathsObject(const KXDestinationPathRef& value)
{
    addObjectForKey(value, QStringLiteral("folderRestorePaths"));
}

void KXCopyJobProperties::removeFolderRestorePathsObject(const KXDestinationPathRef& value)
{
    removeObjectForKey(value, QStringLiteral("folderRestorePaths"));
}

void KXCopyJobProperties::addFolderRestorePaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        addObjectForKey(value, QStringLiteral("folderRestorePaths"));
}

void KXCopyJobProperties::removeFolderRestorePaths(const QList<KXDestinationPathRef>& values)
{
    // Each object is removed by a separate call, so three paths mean three changes to the
    // relation, not one.
    for (const KXDestinationPathRef& value : values)
        removeObjectForKey(value, QStringLiteral("folderRestorePaths"));
}
