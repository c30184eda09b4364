/*
 * Builds the labels pane and fills it with the clip count and share of eight labels. The layout
 * registered under the name that nibName returns creates the caption rows and two bar views, then
 * hands the bars to the controller through setBarViews. On updateView the controller reads the
 * current folder's statistics into mFigures, and both the number fields and the bars are set from
 * that one result, so they agree with each other.
 */
#include "app/info/KXLabelStatisticsViewController.h"

#include "app/info/KXBarView.h"
#include "model/KXLabelController.h"
#include "platform/ui/KPLayouts.h"

#include <QGridLayout>

namespace {
// The position in this list is the label number. Loops up to 8 index it directly, so it must keep
// eight entries; a label whose value is empty shows its number as the caption.
const QStringList kLabelRowNames{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                 QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")};

QColor kxLabelBarColor(const KPColor& c)
{
    return QColor::fromRgbF(c.red, c.green, c.blue, c.alpha);
}

const KPLayoutRegistration kKXLabelStatisticsLayout("KXLabelStatisticsView", [](KPResponder& owner) -> QWidget* {
    // The layout fits this controller type alone; another owner gets no view.
    auto* pane = dynamic_cast<KXLabelStatisticsViewController*>(&owner);
    if (!pane)
        return nullptr;
    QGridLayout* grid = nullptr;
    QWidget* view = KXStatisticsViewController::makePaneView(*pane, QStringLiteral("KXLabelStatisticsView"), grid);
    const KXLabelController& labels = KXLabelController::sharedController();
    // Labels 0-3 fill rows 0-3 from column 0 and labels 4-7 the same rows from column 2: label 5
    // lands in row 1, column 2. The key "countOfLabel5" must match the one that updateView passes
    // to showFigure.
    for (int i = 0; i < 8; ++i)
        KXStatisticsViewController::addFigureRow(
            *pane, grid, i % 4, labels.labelValueAtIndex(i).isEmpty() ? kLabelRowNames.at(i) : labels.labelValueAtIndex(i),
            {QStringLiteral("countOfLabel%1").arg(i)}, i < 4 ? 0 : 2);
    // Each bar view in the colours of its four labels.
    using namespace KXLabelColors;
    // Colours and levels are matched by position, so this order must follow the label numbers.
    const QList<QColor> left{kxLabelBarColor(noneLabelColor()), kxLabelBarColor(redLabelColor()),
                             kxLabelBarColor(orangeLabelColor()), kxLabelBarColor(yellowLabelColor())};
    const QList<QColor> right{kxLabelBarColor(greenLabelColor()), kxLabelBarColor(blueLabelColor()),
                              kxLabelBarColor(purpleLabelColor()), kxLabelBarColor(grayLabelColor())};
    auto* leftBars = new KXBarView;
    leftBars->setObjectName(QStringLiteral("leftBarView"));
    leftBars->setColors(left);
    auto* rightBars = new KXBarView;
    rightBars->setObjectName(QStringLiteral("rightBarView"));
    rightBars->setColors(right);
    for (KXBarView* bars : {leftBars, rightBars})
        bars->setMinimumSize(60, 50);
    grid->addWidget(leftBars, 4, 0, 1, 2);
    grid->addWidget(rightBars, 4, 2, 1, 2);
    pane->setBarViews(leftBars, rightBars);
    return view;
});
} // namespace

KXLabelStatisticsViewController::KXLabelStatisticsViewController() : KXStatisticsViewController(QStringLiteral("Labels"))
{
    mFigures = KXStatisticsCounts::read({}, kLabelRowNames);
}

KXLabelStatisticsViewController::~KXLabelStatisticsViewController() = default;

void KXLabelStatisticsViewController::updateView()
{
    KXStatisticsViewController::updateView();
    // The row names go in as the keys to read, so that counts.at(i) belongs to label i; at() needs
    // an entry for every one of the eight.
    mFigures = KXStatisticsCounts::read(currentFolderStatistics(QStringLiteral("labelStats")), kLabelRowNames);
    for (int i = 0; i < 8; ++i)
        showFigure(QStringLiteral("countOfLabel%1").arg(i), QString::number(mFigures.counts.at(i)));
    // The bars are guarded pointers, null until the layout has run. Shares 0-3 go left and 4-7
    // right.
    if (mLeftBarView)
        mLeftBarView->setLevels(mFigures.shares.mid(0, 4));
    if (mRightBarView)
        mRightBarView->setLevels(mFigures.shares.mid(4, 4));
}
