// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXRelinkJobProperties.h"

#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"

// Reads and writes the object references of a relink job through string-keyed storage calls,
// narrowing the generic object to its concrete class on the way out.
KXFolderRef KXRelinkJobProperties::sourceFolder() const
{
    return std::dynamic_pointer_cast<KXFolder>(objectForKey(QStringLiteral("sourceFolder")));
}

void KXRelinkJobProperties::setSourceFolder(const KXFolderRef& value)
{
    setObjectForKey(value, QStringLiteral("sourceFolder"));
}

KXDestinationPathRef KXRelinkJobProperties::sourcePath() const
{
    // Gives null both when nothing is stored under the key and when the stored object is not a
    // KXDestinationPath.
    return std::dynamic_pointer_cast<KXDestinationPath>(objectForKey(QStringLiteral("sourcePath")));
}

void KXRelinkJobProperties::setSourcePath(const KXDestinationPathRef& value)
{
    setObjectForKey(value, QStringLiteral("sourcePath"));
}
