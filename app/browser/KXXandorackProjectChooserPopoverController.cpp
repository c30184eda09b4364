/*
 * Connects the project chooser popover to the library's current project. An observation started in
 * awakeFromNib() passes each change of the current project to the base class, and a choice in the
 * list travels the other way, into the selection controller. Deleting is handed to the project
 * management controller.
 */
#include "app/browser/KXXandorackProjectChooserPopoverController.h"

#include "app/browser/KXMainActionServices.h"
#include "app/browser/KXProjectManagementController.h"
#include "model/KXFolder.h"
#include "model/KXProjectInfo.h"
#include "platform/core/KPClassRegistry.h"
#include "shared/library/KXSelectionController.h"

KP_REGISTER_CLASS(KXXandorackProjectChooserPopoverController, KXProjectChooserPopoverController);

namespace {
const QString kxContentClass = QStringLiteral("KXXandorackProjectChooserContentViewController");
}

KXXandorackProjectChooserPopoverController::KXXandorackProjectChooserPopoverController() = default;

KXXandorackProjectChooserPopoverController::~KXXandorackProjectChooserPopoverController()
{
    // Ends the observation while this object is still whole, because its callback uses this.
    mProjectObservation.reset();
}

void KXXandorackProjectChooserPopoverController::awakeFromNib()
{
    const std::shared_ptr<KXSelectionController> selection = KXMainActionServices::selectionController();
    mProjectObservation = kpObserve(
        selection.get(), KXSelectionControllerCurrentProject, 0,
        [this, weak = std::weak_ptr<KXSelectionController>(selection)](const QString&, KPObject*, const KPKeyValueChange&) {
            const auto selection = weak.lock();
            const KXFolderRef project = selection ? selection->currentProject() : nullptr;
            updateCurrentProject(project ? KPObjectRef(project->projectInfo()) : nullptr);
        });
}

QString KXXandorackProjectChooserPopoverController::contentViewControllerClass() const
{
    // Looked up by name at run time, so the choice depends on what is registered when the call is
    // made.
    return KPClassRegistry::shared().classExists(kxContentClass)
               ? kxContentClass
               : KXProjectChooserPopoverController::contentViewControllerClass();
}

void KXXandorackProjectChooserPopoverController::projectChooserDidSelectProjectInfo(KXProjectChooserContentViewController&,
                                                                                    const KPObjectRef& projectInfo)
{
    const auto info = std::dynamic_pointer_cast<KXProjectInfo>(projectInfo);
    const KXFolderRef project = info ? info->folder() : nullptr;
    const std::shared_ptr<KXSelectionController> selection = KXMainActionServices::selectionController();
    // Choosing the project that is already current changes nothing, so the folder shown stays as
    // it is and the chooser just closes.
    if (project && project != selection->currentProject()) {
        const KXFolderRef shown = project->versions().isEmpty() ? project->cameraRollFolder() : project;
        selection->setCurrentProject(project);
        selection->selectFolder(shown);
    }
    closeProjectChooser();
}

void KXXandorackProjectChooserPopoverController::deleteProject(const KPObjectRef& projectInfo)
{
    const auto info = std::dynamic_pointer_cast<KXProjectInfo>(projectInfo);
    // An object that is not a project info arrives at the management controller as a null folder.
    KXProjectManagementController::sharedController().deleteSpecificProject(info ? info->folder() : nullptr);
}
