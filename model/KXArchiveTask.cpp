#include "model/KXArchiveTask.h"

#include "model/KXArchive.h"
#include "model/KXTapeSet.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXArchiveTask, KXActivityTask);

KXVideoResourceRef KXArchiveTask::sourceResource() const
{
    return std::dynamic_pointer_cast<KXVideoResource>(objectForKey(QStringLiteral("sourceResource")));
}

void KXArchiveTask::setSourceResource(const KXVideoResourceRef& value)
{
    setObjectForKey(value, QStringLiteral("sourceResource"));
}

KXTapeSetRef KXArchiveTask::tapeSet() const
{
    return std::dynamic_pointer_cast<KXTapeSet>(objectForKey(QStringLiteral("tapeSet")));
}

void KXArchiveTask::setTapeSet(const KXTapeSetRef& value)
{
    setObjectForKey(value, QStringLiteral("tapeSet"));
}

KXArchiveRef KXArchiveTask::destinationArchive() const
{
    return std::dynamic_pointer_cast<KXArchive>(objectForKey(QStringLiteral("destinationArchive")));
}

void KXArchiveTask::setDestinationArchive(const KXArchiveRef& value)
{
    setObjectForKey(value, QStringLiteral("destinationArchive"));
}
