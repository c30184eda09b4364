#include "app/browser/KXDragHelper.h"

#include "jobs/engine/dispatch/KXOperationManager.h"
#include "platform/core/KPOperationQueue.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXVersion.h"
#include "shared/media/KXMediaBinOperations.h"

namespace {
KXDragHelper::OperationQueue& kxDragHelperQueue()
{
    static KXDragHelper::OperationQueue queue;
    return queue;
}
} // namespace

void KXDragHelper::setOperationQueue(OperationQueue queue)
{
    kxDragHelperQueue() = std::move(queue);
}

bool KXDragHelper::dragVideoVersions(const QList<KXVersionRef>& versions, quint32 dragOperation,
                                     const KXMediaBinInfoRef& mediaBin)
{
    if (versions.isEmpty() || !mediaBin)
        return false;
    KXObjectIDList ids;
    for (const KXVersionRef& version : versions)
        if (version)
            ids.append(version->objectID());
    std::shared_ptr<KPOperation> operation;
    if ((dragOperation & kDragOperationMove) && !(dragOperation & kDragOperationCopy))
        operation = std::make_shared<KXMoveVideoVersionsToMediaBinOperation>(ids, mediaBin->objectID());
    else
        operation = std::make_shared<KXCopyVersionsToMediaBinOperation>(ids, mediaBin->objectID());
    if (kxDragHelperQueue())
        kxDragHelperQueue()(operation);
    else
        KXOperationManager::sharedManager().mainOperationQueue().addOperation(operation);
    return true;
}
