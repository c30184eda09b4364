// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXArchiveResourceProperties.h"

#include "model/KXArchive.h"

KXArchiveRef KXArchiveResourceProperties::archive() const
{
    return std::dynamic_pointer_cast<KXArchive>(objectForKey(QStringLiteral("archive")));
}

void KXArchiveResourceProperties::setArchive(const KXArchiveRef& value)
{
    setObjectForKey(value, QStringLiteral("archive"));
}
