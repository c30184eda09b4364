/*
 * Builds a wizard step that shows an outline with a single "Name" column. The layout builder
 * registered here delegates to the outline base class and renames the resulting view; create()
 * loads that layout by name, then gives the step its view, the project folder and the marble look.
 */
#include "app/wizards/KXMediaBinSelectionWizardStep.h"

#include "app/wizards/KXPlaceholderItemModels.h"
#include "model/KXFolder.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/ui/KPLayouts.h"
#include "ui/kit/KIMarbleTableSkin.h"

#include <QTreeView>
#include <QWidget>

KP_REGISTER_CLASS(KXMediaBinSelectionWizardStep, KXOutlineWizardStepController);

namespace {

QWidget* kxBuildLibraryDestinationSelectionView(KPResponder& owner)
{
    auto* step = dynamic_cast<KXMediaBinSelectionWizardStep*>(&owner);
    // An owner of another type gives no view, which create() passes on as a null step.
    if (!step)
        return nullptr;
    const KPModelColumns columns{{QStringLiteral("Name"), QStringLiteral("name")}};
    QWidget* view = KXOutlineWizardStepController::buildOutlineView(*step, columns);
    if (view)
        view->setObjectName(QStringLiteral("KXLibraryDestinationSelectionView"));
    return view;
}

const KPLayoutRegistration kKXLibraryDestinationSelectionLayout("KXLibraryDestinationSelectionView",
                                                                kxBuildLibraryDestinationSelectionView);

} // namespace

std::shared_ptr<KXMediaBinSelectionWizardStep> KXMediaBinSelectionWizardStep::create(const KXFolderRef& projectRootFolder)
{
    auto step = std::make_shared<KXMediaBinSelectionWizardStep>();
    QWidget* view = KPLayouts::load(QStringLiteral("KXLibraryDestinationSelectionView"), *step);
    if (!view)
        return nullptr;
    step->setView(view);
    step->setProjectRootFolder(projectRootFolder);
    // Comes after the load, because the layout builder is what supplies the outline; a step
    // without one is still returned, just without the look.
    if (QTreeView* outline = step->outlineView())
        KIMarbelizer::marbelizeTableView(outline);
    return step;
}
