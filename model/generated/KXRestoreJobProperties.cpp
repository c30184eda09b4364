// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXRestoreJobProperties.h"

#include "model/KXArchive.h"
#include "model/KXDestinationPath.h"

// Keeps the archive a restore job reads from and the destination paths it is given, both under
// string keys. The archive is a single reference that may be null, and the paths are a list that
// can be set whole or edited in steps.
KXArchiveRef KXRestoreJobProperties::sourceArchive() const
{
    return std::dynamic_pointer_cast<KXArchive>(objectForKey(QStringLiteral("sourceArchive")));
}

void KXRestoreJobProperties::setSourceArchive(const KXArchiveRef& value)
{
    setObjectForKey(value, QStringLiteral("sourceArchive"));
}

QList<KXDestinationPathRef> KXRestoreJobProperties::destinationPaths() const
{
    // Casts the generic stored objects to KXDestinationPath, so callers need no cast of their own.
    return kxCastObjects<KXDestinationPath>(objectsForKey(QStringLiteral("destinationPaths")));
}

void KXRestoreJobProperties::setDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    // One call covers the complete list, however many paths it holds.
    setObjectsForKey(kxManagedObjects(values), QStringLiteral("destinationPaths"));
}

void KXRestoreJobProperties::addDestinationPathsObject(const KXDestinationPathRef& value)
{
    addObjectForKey(value, QStringLiteral("destinationPaths"));
}

void KXRestoreJobProperties::removeDestinationPathsObject(const KXDestinationPathRef& value)
{
    removeObjectForKey(value, QStringLiteral("destinationPaths"));
}

void KXRestoreJobProperties::addDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    // Does not compare the new paths with those already stored; a repeated path is passed on
    // again.
    for (const KXDestinationPathRef& value : values)
        addObjectForKey(value, QStringLiteral("destinationPaths"));
}

void KXRestoreJobProperties::removeDestinationPaths(const QList<KXDestinationPathRef>& values)
{
    // An empty list results in no storage calls.
    for (const KXDestinationPathRef& value : values)
        removeObjectForKey(value, QStringLiteral("destinationPaths"));
}
