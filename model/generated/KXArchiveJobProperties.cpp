// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXArchiveJobProperties.h"

#include "model/KXDestinationPath.h"
#include "model/KXTapeSet.h"

// Null when no path is linked or the object is of another class, so an archive job can exist
// without a source.
KXDestinationPathRef KXArchiveJobProperties::sourcePath() const
{
    return std::dynamic_pointer_cast<KXDestinationPath>(objectForKey(QStringLiteral("sourcePath")));
}

void KXArchiveJobProperties::setSourcePath(const KXDestinationPathRef& value)
{
    setObjectForKey(value, QStringLiteral("sourcePath"));
}

// Set independently of sourcePath; code starting the job has to test both links, since either may
// be null.
KXTapeSetRef KXArchiveJobProperties::destinationTapeSet() const
{
    return std::dynamic_pointer_cast<KXTapeSet>(objectForKey(QStringLiteral("destinationTapeSet")));
}

void KXArchiveJobProperties::setDestinationTapeSet(const KXTapeSetRef& value)
{
    setObjectForKey(value, QStringLiteral("destinationTapeSet"));
}
