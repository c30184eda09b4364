#include "model/KXRelinkJob.h"

#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXRelinkJob, KXActivityJob);

KXFolderRef KXRelinkJob::sourceFolder() const
{
    return std::dynamic_pointer_cast<KXFolder>(objectForKey(QStringLiteral("sourceFolder")));
}

void KXRelinkJob::setSourceFolder(const KXFolderRef& value)
{
    setObjectForKey(value, QStringLiteral("sourceFolder"));
}

KXDestinationPathRef KXRelinkJob::sourcePath() const
{
    return std::dynamic_pointer_cast<KXDestinationPath>(objectForKey(QStringLiteral("sourcePath")));
}

void KXRelinkJob::setSourcePath(const KXDestinationPathRef& value)
{
    setObjectForKey(value, QStringLiteral("sourcePath"));
}
