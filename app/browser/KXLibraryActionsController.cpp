#include "app/browser/KXLibraryActionsController.h"

#include "jobs/engine/dispatch/KXOperationManager.h"
#include "platform/core/KPOperationQueue.h"
#include "model/KXFolder.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXVersion.h"
#include "shared/library/KXSelectionController.h"
#include "shared/media/KXMediaBinOperations.h"

KXLibraryActionsController::KXLibraryActionsController(std::shared_ptr<KXSelectionController> selection, OperationQueue queue)
    : mSelection(std::move(selection)), mQueue(std::move(queue))
{
    if (!mQueue)
        mQueue = [](const std::shared_ptr<KPOperation>& operation) {
            KXOperationManager::sharedManager().mainOperationQueue().addOperation(operation);
        };
}

KXLibraryActionsController::~KXLibraryActionsController() = default;

void KXLibraryActionsController::revealVersionInProjectTree(const KXVersionRef& version)
{
    if (!version || !version->mediaBin())
        return;
    const KXFolderRef folder = version->mediaBin()->folder();
    if (!folder)
        return;
    const std::shared_ptr<KXSelectionController> selection =
        mSelection ? mSelection : KXSelectionController::sharedController();
    selection->selectFolder(folder);
}

void KXLibraryActionsController::submitVideoVersionDuplicateOperations(const QList<KXVersionRef>& versions)
{
    QList<KXMediaBinInfoRef> bins;
    QList<KXObjectIDList> idsByBin;
    for (const KXVersionRef& version : versions) {
        const KXMediaBinInfoRef bin = version ? version->mediaBin() : nullptr;
        if (!bin)
            continue;
        qsizetype index = bins.indexOf(bin);
        if (index < 0) {
            index = bins.size();
            bins.append(bin);
            idsByBin.append(KXObjectIDList());
        }
        idsByBin[index].append(version->objectID());
    }
    for (qsizetype i = 0; i < bins.size(); ++i)
        mQueue(std::make_shared<KXCopyVersionsToMediaBinOperation>(idsByBin[i], bins[i]->objectID()));
}
