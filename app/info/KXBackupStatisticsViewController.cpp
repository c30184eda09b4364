/*
 * Fills a pane of four caption and figure rows with a bar chart beside them. The registered layout
 * builds the widgets and hands the chart to the controller; updateView() then reads the current
 * folder's statistics into mFigures and passes the counts to the rows and the shares to the chart.
 * Row names, figure names and captions are tied together by index, from 0 for no backup to 3 for
 * three or more.
 */
#include "app/info/KXBackupStatisticsViewController.h"

#include "app/info/KXBarView.h"
#include "platform/ui/KPLayouts.h"

#include <QGridLayout>

namespace {
const QStringList kBackupRowNames{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3+")};
const QString kBackupFigureNames[] = {QStringLiteral("countOfNoBackup"), QStringLiteral("countOfOneBackup"),
                                      QStringLiteral("countOfTwoBackups"), QStringLiteral("countOfManyBackups")};

const KPLayoutRegistration kKXBackupStatisticsLayout("KXBackupStatisticsView", [](KPResponder& owner) -> QWidget* {
    auto* pane = dynamic_cast<KXBackupStatisticsViewController*>(&owner);
    if (!pane)
        return nullptr;
    QGridLayout* grid = nullptr;
    QWidget* view = KXStatisticsViewController::makePaneView(*pane, QStringLiteral("KXBackupStatisticsView"), grid);
    const QString captions[] = {QStringLiteral("No Backup"), QStringLiteral("1 Backup"), QStringLiteral("2 Backups"),
                                QStringLiteral("3+ Backups")};
    // From the most backups down, as the bars.
    for (int i = 3; i >= 0; --i)
        KXStatisticsViewController::addFigureRow(*pane, grid, 3 - i, captions[i], {kBackupFigureNames[i]});
    auto* bars = new KXBarView;
    bars->setObjectName(QStringLiteral("backupBarView"));
    bars->setMinimumSize(80, 50);
    // Bar 0 is the top one and stands for three or more backups, so green comes first and red
    // marks the clips with none.
    bars->setColors({QColor(80, 190, 110), QColor(140, 200, 90), QColor(230, 180, 70), QColor(220, 80, 70)});
    grid->addWidget(bars, 0, 2, 4, 1);
    grid->setColumnStretch(2, 1);
    pane->setBackupBarView(bars);
    return view;
});
} // namespace

KXBackupStatisticsViewController::KXBackupStatisticsViewController() : KXStatisticsViewController(QStringLiteral("Backups"))
{
    mFigures = KXStatisticsCounts::read({}, kBackupRowNames);
}

KXBackupStatisticsViewController::~KXBackupStatisticsViewController() = default;

void KXBackupStatisticsViewController::updateView()
{
    KXStatisticsViewController::updateView();
    mFigures = KXStatisticsCounts::read(currentFolderStatistics(QStringLiteral("backupStats")), kBackupRowNames);
    QList<double> levels;
    // Counts down to match the rows and colours: the first level is shares[3], the last shares[0].
    for (int i = 3; i >= 0; --i) {
        showFigure(kBackupFigureNames[i], QString::number(mFigures.counts.at(i)));
        levels.append(mFigures.shares.at(i));
    }
    if (mBarView)
        mBarView->setLevels(levels);
}
