#include "model/KXChecksumJob.h"

#include "model/KXDestinationPath.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXChecksumJob, KXActivityJob);

KXDestinationPathRef KXChecksumJob::sourcePath() const
{
    return std::dynamic_pointer_cast<KXDestinationPath>(objectForKey(QStringLiteral("sourcePath")));
}

void KXChecksumJob::setSourcePath(const KXDestinationPathRef& value)
{
    setObjectForKey(value, QStringLiteral("sourcePath"));
}
