#include "model/KXArchiveJob.h"

#include "model/KXDestinationPath.h"
#include "model/KXTapeSet.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXArchiveJob, KXActivityJob);

KXDestinationPathRef KXArchiveJob::sourcePath() const
{
    return std::dynamic_pointer_cast<KXDestinationPath>(objectForKey(QStringLiteral("sourcePath")));
}

void KXArchiveJob::setSourcePath(const KXDestinationPathRef& value)
{
    setObjectForKey(value, QStringLiteral("sourcePath"));
}

KXTapeSetRef KXArchiveJob::destinationTapeSet() const
{
    return std::dynamic_pointer_cast<KXTapeSet>(objectForKey(QStringLiteral("destinationTapeSet")));
}

void KXArchiveJob::setDestinationTapeSet(const KXTapeSetRef& value)
{
    setObjectForKey(value, QStringLiteral("destinationTapeSet"));
}
