#include "model/KXVerifyJob.h"

#include "model/KXFolder.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXVerifyJob, KXActivityJob);

KXFolderRef KXVerifyJob::sourceFolder() const
{
    return std::dynamic_pointer_cast<KXFolder>(objectForKey(QStringLiteral("sourceFolder")));
}

void KXVerifyJob::setSourceFolder(const KXFolderRef& value)
{
    setObjectForKey(value, QStringLiteral("sourceFolder"));
}
