#include "app/info/KXMainProjectOverviewController.h"

#include "model/KXFolder.h"
#include "shared/library/KXSelectionController.h"

#include <QWidget>

KXMainProjectOverviewController::KXMainProjectOverviewController(std::shared_ptr<KXSelectionController> selection)
    : KXStatisticsViewController(QStringLiteral("Overview")), mSelection(std::move(selection))
{
}

KXMainProjectOverviewController::~KXMainProjectOverviewController() = default;

void KXMainProjectOverviewController::updateView()
{
    KXStatisticsViewController::updateView();
    const std::shared_ptr<KXSelectionController> selection =
        mSelection ? mSelection : KXSelectionController::sharedController();
    const KXFolderRef folder = selection->currentFolder();
    setCurrentFolder(folder);
    mShowsStatistics = folder && !folder->versions().isEmpty();
    for (KXStatisticsViewController* pane : mPanes) {
        pane->setCurrentFolder(folder);
        if (pane->isViewLoaded())
            pane->view()->setVisible(mShowsStatistics);
        pane->updateView();
    }
}
