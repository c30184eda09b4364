#pragma once

#include "app/info/KXStatisticsViewController.h"

#include <QList>
#include <memory>

class KXSelectionController;

// The project overview of the statistics tab: takes the selection's current folder, shows the
// folder statistics only while that folder has versions, and has its statistics panes refresh
// for it. The project settings come with the information panels.
class KXMainProjectOverviewController : public KXStatisticsViewController
{
    KP_OBJECT(KXMainProjectOverviewController)
public:
    // Over the shared selection controller, or a test's.
    explicit KXMainProjectOverviewController(std::shared_ptr<KXSelectionController> selection = {});
    ~KXMainProjectOverviewController() override;

    void setStatisticsViewControllers(const QList<KXStatisticsViewController*>& panes) { mPanes = panes; }
    const QList<KXStatisticsViewController*>& statisticsViewControllers() const { return mPanes; }
    // Whether the last refresh showed the folder statistics.
    bool showsFolderStatistics() const { return mShowsStatistics; }

    void updateView() override;

private:
    std::shared_ptr<KXSelectionController> mSelection;
    QList<KXStatisticsViewController*> mPanes;
    bool mShowsStatistics = false;
};
