// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXOffloadJobProperties.h"

#include "model/KXDestinationPath.h"

// The variant is returned without conversion, unlike the other accessors, so the caller must check
// isValid() and the held type before using it.
QVariant KXOffloadJobProperties::fileIgnorePredicate() const
{
    const QVariant v = valueForKey(QStringLiteral("fileIgnorePredicate"));
    return v;
}

void KXOffloadJobProperties::setFileIgnorePredicate(const QVariant& value)
{
    setValueForKey(value, QStringLiteral("fileIgnorePredicate"));
}

// kxCastObjects turns the base class's generic objects into KXDestinationPath references. The list
// is returned by value, so appending to it does not change the job; use the setter or the add
// methods for that.
QList<KXDestinationPathRef> KXOffloadJobProperties::destinationPaths() const
{
    return kxCastObjects<KXDestinationPath>(objectsForKey(QStringLiteral("destinationPaths")));
}

void KXOffloadJobProperties::setDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("destinationPaths"));
}

void KXOffloadJobProperties::addDestinationPathsObject(const KXDestinationPathRef& value)
{
    addObjectForKey(value, QStringLiteral("destinationPaths"));
}

void KXOffloadJobProperties::removeDestinationPathsObject(const KXDestinationPathRef& value)
{
    removeObjectForKey(value, QStringLiteral("destinationPaths"));
}

// Each element goes through the same base call as addDestinationPathsObject(), in list order. If
// one call were to throw, the elements before it would already have been passed on.
void KXOffloadJobProperties::addDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        addObjectForKey(value, QStringLiteral("destinationPaths"));
}

void KXOffloadJobProperties::removeDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        removeObjectForKey(value, QStringLiteral("destinationPaths"));
}

// Uses the same element type as destinationPaths(), so only the key literal keeps the two lists
// apart. The compiler cannot notice a key copied from the other group.
QList<KXDestinationPathRef> KXOffloadJobProperties::folderRestorePaths() const
{
    return kxCastObjects<KXDestinationPath>(objectsForKey(QStringLiteral("folderRestorePaths")));
}

void KXOffloadJobProperties::setFolderRestorePaths(const QList<KXDestinationPathRef>& values)
{
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("folderRestorePaths"));
}

void KXOffloadJobProperties::addFolderRestorePathsObject(const KXDestinationPathRef& value)
{
    addObjectForKey(value, QStringLiteral("folderRestorePaths"));
}

void KXOffloadJobProperties::removeFolderRestorePathsObject(const KXDestinationPathRef& value)
{
    removeObjectForKey(value, QStringLiteral("folderRestorePaths"));
}

void KXOffloadJobProperties::addFolderRestorePaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        addObjectForKey(value, QStringLiteral("folderRestorePaths"));
}

// Passing the result of folderRestorePaths() is fine, because the loop walks that returned list
// and not the one being changed.
void KXOffloadJobProperties::removeFolderRestorePaths(const QList<KXDestinationPathRef>& values)
{
    for (const KXDestinationPathRef& value : values)
        removeObjectForKey(value, QStringLiteral("folderRestorePaths"));
}

// A single reference rather than a list, so there are no add or remove methods. Null means that no
// object was found or that it was not a KXDestinationPath.
KXDestinationPathRef KXOffloadJobProperties::sourcePath() const
{
    return std::dynamic_pointer_cast<KXDestinationPath>(objectForKey(QStringLiteral("sourcePath")));
}

void KXOffloadJobProperties::setSourcePath(const KXDestinationPathRef& value)
{
    setObjectForKey(value, QStringLiteral("sourcePath"));
}
