/*
 * Passes library requests on to the shared tab controller, the selection controller and the
 * operation queue. The tab index is worked out in a static function of its own, so it can be had
 * without switching the view. Revealing and duplicating do nothing when no bin is found.
 */
#include "app/browser/KXLibraryActionsController.h"

#include "app/browser/KXMainActionServices.h"
#include "app/shell/KXMainTabController.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "model/KXFolder.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPOperationQueue.h"
#include "shared/library/KXSelectionController.h"
#include "shared/media/KXMediaBinOperations.h"

namespace {
// The main views' indexes of the main tab controller.
constexpr int kxBrowseView = 0;
constexpr int kxActivityView = 5;
constexpr int kxVolumesView = 6;
} // namespace

KXLibraryActionsController::KXLibraryActionsController(std::shared_ptr<KXSelectionController> selection)
    : mSelection(std::move(selection))
{
}

KXSelectionController& KXLibraryActionsController::selection() const
{
    // The shared controller is fetched at each call, not stored, and must exist by then because it
    // is dereferenced.
    return mSelection ? *mSelection : *KXMainActionServices::selectionController();
}

int KXLibraryActionsController::mainTabIndexForFolder(const KXFolderRef& folder)
{
    if (folder && (folder->isVolumesRootFolder() || folder->isVolumeFolder()))
        return kxVolumesView;
    if (folder && folder->isJobsFolder())
        return kxActivityView;
    return kxBrowseView;
}

void KXLibraryActionsController::updateMainTabControllerToFolder(const KXFolderRef& folder)
{
    KXMainTabController::sharedController().setMainTabViewIndex(mainTabIndexForFolder(folder));
}

void KXLibraryActionsController::revealVersionInProjectTree(const KXVersionRef& version) const
{
    const KXMediaBinInfoRef bin = version ? version->mediaBin() : nullptr;
    if (!bin)
        return;
    selection().selectFolder(bin->folder());
    selection().setSelectedVersions(QList<KXVersionRef>{version});
}

void KXLibraryActionsController::submitVideoVersionDuplicateOperations(const QList<KXVersionRef>& versions) const
{
    // The first version alone decides the bin: given versions from bins A and B in that order, all
    // the copies go to A. The later ones must not be null, as the loop dereferences them.
    const KXMediaBinInfoRef bin = versions.isEmpty() || !versions.first() ? nullptr : versions.first()->mediaBin();
    if (!bin)
        return;
    // The operation gets object IDs in the order of the list, not the version objects.
    KXObjectIDList ids;
    for (const KXVersionRef& version : versions)
        ids.append(version->objectID());
    KXOperationManager::sharedManager().mainOperationQueue().addOperation(
        std::make_shared<KXCopyVersionsToMediaBinOperation>(ids, bin->objectID()));
}
