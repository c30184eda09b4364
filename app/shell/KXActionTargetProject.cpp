/*
 * Connects three project commands to the shared project management controller, which does all the
 * work; the handlers hold no state and ignore the sender.
 */
#include "app/shell/KXActionTargetProject.h"

#include "app/browser/KXProjectManagementController.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXActionTargetProject, KXXandorackActionTarget);

KXActionTargetProject::KXActionTargetProject()
{
    setSelectors(
        {QStringLiteral("newProject:"), QStringLiteral("newProjectAndSelect:"), QStringLiteral("deleteCurrentProject:")});
    setActionHandler(QStringLiteral("newProject:"),
                     [](QObject*) { KXProjectManagementController::sharedController().insertNewProject(); });
    setActionHandler(QStringLiteral("newProjectAndSelect:"),
                     [](QObject*) { KXProjectManagementController::sharedController().insertAndSelectNewProject(); });
    setActionHandler(QStringLiteral("deleteCurrentProject:"),
                     [](QObject*) { KXProjectManagementController::sharedController().deleteCurrentProject(); });
    // A target starts invalid and nothing here observes a state that could change that, so
    // validity is set once.
    setValid(true);
}
