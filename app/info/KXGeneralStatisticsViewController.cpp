/*
 * Shows the current folder's statistics as five rows of figures beside a bar chart. A layout
 * registered for the pane builds the rows and hands the chart to the controller, and updateView
 * later fills both. The figure names, the stored lists and the row names share one index (clips,
 * all files, sidecars, documents, flagged), while grid rows and bars use another order and are
 * reached through small index tables. Each update clears the stored values before it reads the new
 * entries, so nothing of the previous folder stays on show.
 */
#include "app/info/KXGeneralStatisticsViewController.h"

#include "app/info/KXBarView.h"
#include "platform/ui/KPLayouts.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace {
// The rows in the order of the figures: clips, all files, sidecars, documents, flagged.
const QStringList& kxGeneralRowNames()
{
    // The reports' row names ("Clips", "All Files", "Sidecars", "Documents", "Flagged").
    static const QStringList names{QStringLiteral("Clips"), QStringLiteral("All Files"), QStringLiteral("Sidecars"),
                                   QStringLiteral("Documents"), QStringLiteral("Flagged")};
    return names;
}
// Per row: count, size and, for clips and flagged clips only, duration. The third name's presence
// decides whether updateView reads and shows a duration.
const QStringList kGeneralFigureNames[] = {
    {QStringLiteral("countOfClips"), QStringLiteral("clipsSizeString"), QStringLiteral("clipsDurationString")},
    {QStringLiteral("countOfAllOwners"), QStringLiteral("allOwnersSizeString")},
    {QStringLiteral("countOfSidecars"), QStringLiteral("sidecarsSizeString")},
    {QStringLiteral("countOfDocuments"), QStringLiteral("documentsSizeString")},
    {QStringLiteral("countOfFlaggedClips"), QStringLiteral("flaggedClipsSizeString"),
     QStringLiteral("flaggedClipsDurationString")},
};

const KPLayoutRegistration kKXGeneralStatisticsLayout("KXGeneralStatisticsView", [](KPResponder& owner) -> QWidget* {
    auto* pane = dynamic_cast<KXGeneralStatisticsViewController*>(&owner);
    if (!pane)
        return nullptr;
    QGridLayout* grid = nullptr;
    QWidget* view = KXStatisticsViewController::makePaneView(*pane, QStringLiteral("KXGeneralStatisticsView"), grid);
    const QString captions[] = {QStringLiteral("Clips"), QStringLiteral("All Files"), QStringLiteral("Sidecars"),
                                QStringLiteral("Documents"), QStringLiteral("Flagged")};
    // Shown in the bars' order: all files, clips, sidecars, documents, flagged.
    const int rows[] = {1, 0, 2, 3, 4};
    // The index i picks caption and names, rows[i] the grid row: clips (0) land in grid row 1, all
    // files (1) in row 0.
    for (int i = 0; i < 5; ++i)
        KXStatisticsViewController::addFigureRow(*pane, grid, rows[i], captions[i], kGeneralFigureNames[i]);
    auto* bars = new KXBarView;
    bars->setObjectName(QStringLiteral("barView"));
    bars->setMinimumSize(120, 60);
    bars->setColors({QColor(120, 160, 220), QColor(148, 200, 120), QColor(220, 180, 90), QColor(200, 130, 200),
                     QColor(230, 90, 80), QColor(160, 160, 160)});
    // Spans the five figure rows in column 4, which takes the spare width.
    grid->addWidget(bars, 0, 4, 5, 1);
    grid->setColumnStretch(4, 1);
    pane->setBarView(bars);
    return view;
});
} // namespace

KXGeneralStatisticsViewController::KXGeneralStatisticsViewController()
    : KXStatisticsViewController(QStringLiteral("General"))
{
    resetProperties();
}

KXGeneralStatisticsViewController::~KXGeneralStatisticsViewController() = default;

void KXGeneralStatisticsViewController::resetProperties()
{
    // updateView writes by index, so the lists must have their full length here: five rows, but
    // six bars.
    mCounts = QList<QVariant>(5);
    mSizes = QStringList(5);
    mDurations = QStringList(5);
    mLevels = QList<double>(6, 0.0);
}

void KXGeneralStatisticsViewController::updateView()
{
    KXStatisticsViewController::updateView();
    resetProperties();
    const QHash<QString, QVariantMap> entries =
        statisticsEntriesByName(currentFolderStatistics(QStringLiteral("statistics")));
    // Bars: all files, clips, sidecars, documents, flagged, graded (always 0).
    const int barOf[] = {1, 0, 2, 3, 4};
    for (int i = 0; i < 5; ++i) {
        const auto entry = entries.constFind(kxGeneralRowNames().at(i));
        // A row without an entry keeps its reset values.
        if (entry == entries.cend())
            continue;
        mCounts[i] = entry->value(QStringLiteral("count"));
        mSizes[i] = entry->value(QStringLiteral("size")).toString();
        if (kGeneralFigureNames[i].size() > 2)
            mDurations[i] = entry->value(QStringLiteral("duration")).toString();
        // Clips (i = 0) fill bar 1 and all files (i = 1) bar 0; bar 5 is not written and stays
        // 0.0.
        mLevels[barOf[i]] = entry->value(QStringLiteral("percentage")).toDouble();
    }
    for (int i = 0; i < 5; ++i) {
        const QStringList& names = kGeneralFigureNames[i];
        // A null count shows as empty text, a real zero as "0".
        showFigure(names.at(0), mCounts.at(i).isNull() ? QString() : QString::number(mCounts.at(i).toLongLong()));
        showFigure(names.at(1), mSizes.at(i));
        if (names.size() > 2)
            showFigure(names.at(2), mDurations.at(i));
    }
    if (mBarView)
        mBarView->setLevels(mLevels);
}
