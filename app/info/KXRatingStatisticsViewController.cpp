/*
 * Shows the number of clips for each star rating as six figure rows, with a bar view beside them.
 * The registered layout builds the rows and hands the bar view to the pane. updateView then reads
 * the current folder's "ratingStats" block and sends the counts to the rows and the shares to the
 * bars. Both loops run from five stars to none, so that a bar stands level with its row.
 */
#include "app/info/KXRatingStatisticsViewController.h"

#include "app/info/KXBarView.h"
#include "platform/ui/KPLayouts.h"

#include <QGridLayout>

namespace {
const QStringList kRatingRowNames{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                  QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")};
// Indexed by the number of stars. The layout names its rows from this array and updateView finds
// them again by the same names.
const QString kRatingFigureNames[] = {QStringLiteral("countOfZeroStarRating"), QStringLiteral("countOfOneStarRating"),
                                      QStringLiteral("countOfTwoStarRating"),  QStringLiteral("countOfThreeStarRating"),
                                      QStringLiteral("countOfFourStarRating"), QStringLiteral("countOfFiveStarRating")};

const KPLayoutRegistration kKXRatingStatisticsLayout("KXRatingStatisticsView", [](KPResponder& owner) -> QWidget* {
    auto* pane = dynamic_cast<KXRatingStatisticsViewController*>(&owner);
    if (!pane)
        return nullptr;
    QGridLayout* grid = nullptr;
    QWidget* view = KXStatisticsViewController::makePaneView(*pane, QStringLiteral("KXRatingStatisticsView"), grid);
    // From five stars down, as the bars.
    for (int stars = 5; stars >= 0; --stars)
        KXStatisticsViewController::addFigureRow(*pane, grid, 5 - stars,
                                                 stars ? QString(stars, QChar(0x2605)) : QStringLiteral("None"),
                                                 {kRatingFigureNames[stars]});
    auto* bars = new KXBarView;
    bars->setObjectName(QStringLiteral("barView"));
    bars->setMinimumSize(80, 60);
    bars->setColors({QColor(230, 200, 80)});
    grid->addWidget(bars, 0, 2, 6, 1);
    grid->setColumnStretch(2, 1);
    pane->setBarView(bars);
    return view;
});
} // namespace

KXRatingStatisticsViewController::KXRatingStatisticsViewController() : KXStatisticsViewController(QStringLiteral("Rating"))
{
    mFigures = KXStatisticsCounts::read({}, kRatingRowNames);
}

KXRatingStatisticsViewController::~KXRatingStatisticsViewController() = default;

void KXRatingStatisticsViewController::updateView()
{
    KXStatisticsViewController::updateView();
    // The row names "0" to "5" equal their positions, so the number of stars serves as the index;
    // at() needs both lists to hold six entries.
    mFigures = KXStatisticsCounts::read(currentFolderStatistics(QStringLiteral("ratingStats")), kRatingRowNames);
    QList<double> levels;
    for (int stars = 5; stars >= 0; --stars) {
        showFigure(kRatingFigureNames[stars], QString::number(mFigures.counts.at(stars)));
        levels.append(mFigures.shares.at(stars));
    }
    // Null until the layout has set it, and again once the widget is gone.
    if (mBarView)
        mBarView->setLevels(levels);
}
