// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXChecksumJobProperties.h"

#include "model/KXDestinationPath.h"

KXDestinationPathRef KXChecksumJobProperties::sourcePath() const
{
    return std::dynamic_pointer_cast<KXDestinationPath>(objectForKey(QStringLiteral("sourcePath")));
}

void KXChecksumJobProperties::setSourcePath(const KXDestinationPathRef& value)
{
    setObjectForKey(value, QStringLiteral("sourcePath"));
}
