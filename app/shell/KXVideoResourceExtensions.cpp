/*
 * Leads from a library item to where it can be seen, handing a path to the file manager or moving
 * the library window's selection, and does nothing when a link on the way is null or empty.
 */
#include "app/shell/KXVideoResourceExtensions.h"

#include "app/browser/KXLibraryActionsController.h"
#include "app/browser/KXMainActionServices.h"
#include "model/KXFolder.h"
#include "model/KXResourceOwner.h"
#include "model/KXVersion.h"
#include "model/KXVideoResource.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

void KXVideoResourceExtensions::revealResourceInFinder(const KXVideoResourceRef& resource)
{
    if (!resource)
        return;
    const QString path = resource->isSequence() ? resource->absoluteFilePathAtIndex(0) : resource->absoluteFilePath();
    if (!path.isEmpty())
        KPPresenter::shared().revealInFileManager({path});
}

void KXVideoResourceExtensions::revealVideoClipInMainBrowser(const KXFileResourceRef& resource)
{
    // Each step falls back to null or to an empty list, so the one test below covers a null
    // resource, a missing owner and an owner without versions.
    const KXResourceOwnerRef owner = resource ? resource->owner() : nullptr;
    const QList<KXVersionRef> versions = owner ? owner->versions() : QList<KXVersionRef>();
    if (versions.isEmpty())
        return;
    KXLibraryActionsController(KXMainActionServices::selectionController()).revealVersionInProjectTree(versions.first());
}

void KXVideoResourceExtensions::revealFolderInFolderOutline(const KXFolderRef& folder)
{
    const std::shared_ptr<KXSelectionController> selection = KXMainActionServices::selectionController();
    if (!folder || !selection)
        return;
    const KXFolderRef project = folder->projectFolder();
    // The project is switched before the folder is selected, so that the folder's own project is
    // current by then.
    if (project && project != selection->currentProject())
        selection->setCurrentProject(project);
    selection->selectFolder(folder);
}
