// The activity detail's copy task with 200 destination paths (row heights, the box fitted, the
// first paint offscreen) against a hand-written loop that measures the same 200 texts in the same
// font and sums the heights; and a scrolled information outline of 2,000 rows with 20 pinned
// separators painted against the same tree view painted without separators.
#include "app/activity/KXActivityDestinationTable.h"
#include "app/activity/KXActivityGeneralTaskKindViews.h"
#include "app/activity/KXActivityInfoSeparatorView.h"
#include "app/info/KXInfoPanelOutlineView.h"
#include "bench/KorvaneBenchGoal.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXVolume.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/ui/KPFonts.h"

#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <cmath>
#include <cstdio>

namespace {
constexpr int kDetailBenchPaths = 200;
constexpr int kDetailBenchRows = 2000;
// Spreads the separators evenly: 2,000 rows over 20 sections puts one at every hundredth row, from
// 0 to 1,900. The row count should stay a multiple of this one, since the spacing is an integer
// division.
constexpr int kDetailBenchSections = 20;

// Answers from constants and the row number, so that the delegate adds next to nothing to the
// outline's measured painting.
class DetailBenchOutlineDelegate : public KXInfoPanelOutlineViewDelegate
{
public:
    QColor outlineViewBackgroundColor(KXInfoPanelOutlineView*) override { return QColor(58, 60, 64); }
    QColor outlineViewColorOfRowByItem(KXInfoPanelOutlineView*, const QModelIndex&, int row) override
    {
        return row % 2 ? QColor(52, 54, 58) : QColor(64, 66, 70);
    }
    QString outlineViewTitleForSeparator(KXInfoPanelOutlineView*, const QVariant& separator) override
    {
        // The separators handed to the outline are the title strings themselves, so the variant
        // converts straight back to the text.
        return separator.toString();
    }
};

// Both models are filled here so that their rows carry the same texts and the same role data; they
// differ in nothing but the list of titles, which the plain view has no use for. Pass null to skip
// that list.
void detailBenchFillOutline(QStandardItemModel& model, QVariantList* separators)
{
    for (int row = 0; row < kDetailBenchRows; ++row) {
        auto* item = new QStandardItem(QStringLiteral("Key %1: value %2").arg(row).arg(row * 7));
        if (row % (kDetailBenchRows / kDetailBenchSections) == 0) {
            const QString title = QStringLiteral("Section %1").arg(row);
            // The same string goes into the item's role and into the separators list, so the two
            // can be matched by value.
            item->setData(title, KXInfoPanelOutlineView::KXInfoPanelItemRole);
            if (separators)
                separators->append(title);
        }
        model.appendRow(item);
    }
}
} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("activity-detail-bench"));
    // The store lies in a folder made for this run. The list of installed model files must not be
    // empty, as last() needs an element.
    KDModelManager manager(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                           KPManagedObjectModel::installedModelFilePaths().last());
    const KDManagedObjectContextRef context =
        manager.registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
    auto volume = std::dynamic_pointer_cast<KXVolume>(context->insertNewObjectForEntityForName(QStringLiteral("Volume")));
    volume->setMountPath(folder + QStringLiteral("/Volumes/Shuttle A"));
    volume->setIsOffline(false);
    auto task = std::dynamic_pointer_cast<KXCopyTask>(context->insertNewObjectForEntityForName(QStringLiteral("CopyTask")));
    QList<KXDestinationPathRef> paths;
    QStringList texts;
    for (int i = 0; i < kDetailBenchPaths; ++i) {
        auto path = std::dynamic_pointer_cast<KXDestinationPath>(
            context->insertNewObjectForEntityForName(QStringLiteral("DestinationPath")));
        path->setVolumeInfo(volume);
        // Numbered markers let the third value appear twice, in the folder and in the file name.
        // Path 37 becomes "Day 7/Camera B/A037R2EC/A037C037_261216_R2EC.mov": 37 % 30 is 7 and 37
        // % 4 is 1, one letter past A.
        path->setRelativePath(QStringLiteral("Project Nightfall/Day %1/Camera %2/A%3R2EC/A%3C%4_261216_R2EC.mov")
                                  .arg(i % 30)
                                  .arg(QChar(u'A' + i % 4))
                                  .arg(i % 900, 3, 10, QLatin1Char('0'))
                                  .arg(i, 3, 10, QLatin1Char('0')));
        paths.append(path);
        // Taken once the volume and the relative path are set, and kept outside the timing, so
        // that the hand-written loop measures text and does not build it.
        texts.append(path->absolutePath());
    }
    task->setResolvedDestinationPaths(paths);

    KXActivityGeneralCopyTaskInfoViewController view;
    // The same size as the canvas, so that a render covers the image exactly.
    view.view()->resize(420, 600);
    QImage canvas(420, 600, QImage::Format_ARGB32_Premultiplied);
    // A task given no destination paths; showing it between rounds takes the 200 rows away.
    const auto other =
        std::dynamic_pointer_cast<KXCopyTask>(context->insertNewObjectForEntityForName(QStringLiteral("CopyTask")));
    // Collects a result from the measured work and is printed at the end, so that the optimiser
    // cannot drop that work as unused.
    double sink = 0;
    // Every round shows another task first, so that each showing lays out the 200 rows anew.
    double showing = 1e9;
    // The loop stands outside the timer and each call times one round, because the switch to the
    // other task must not be counted. The smallest of the five rounds is kept, starting from a
    // value no round will reach.
    for (int run = 0; run < 5; ++run) {
        view.setRepresentedObject(kpObjectValue(other));
        showing = std::min(showing, korvaneBenchFastest(1, [&] {
                               view.setRepresentedObject(kpObjectValue(task));
                               // Rendering into an image needs no window on screen, so the paint
                               // can be timed together with the layout it depends on.
                               view.view()->render(&canvas);
                               sink += view.destinationBox()->height();
                           }));
    }
    // Where the time goes: taking the task alone, without the paint.
    double taking = 1e9;
    for (int run = 0; run < 5; ++run) {
        view.setRepresentedObject(kpObjectValue(other));
        taking = std::min(taking, korvaneBenchFastest(1, [&] { view.setRepresentedObject(kpObjectValue(task)); }));
    }
    double arranging = 1e9;
    for (int run = 0; run < 5; ++run) {
        // Emptied before the timer starts, so that the measured call has all 200 rows to arrange.
        // Wrapping the paths into variants is part of the measured time.
        view.rowsArrayController()->setContent({});
        arranging = std::min(arranging, korvaneBenchFastest(1, [&] {
                                 QVariantList rows;
                                 for (const KXDestinationPathRef& path : paths)
                                     rows.append(kpObjectValue(path));
                                 view.rowsArrayController()->setContent(rows);
                             }));
    }
    // Nothing changes between these rounds, so this is the cost of drawing rows that are already
    // laid out.
    const double repaint = korvaneBenchFastest(5, [&] { view.view()->render(&canvas); });
    const double tablePaint = korvaneBenchFastest(5, [&] { view.destinationTable()->render(&canvas); });
    std::printf("painted again %.2f ms, the table alone %.2f ms\n", repaint * 1000, tablePaint * 1000);
    std::printf("taking the task %.2f ms (of which the rows arranged and the heights %.2f ms)\n", taking * 1000,
                arranging * 1000);
    // Read after the view has been laid out, so that the hand-written loop wraps at the width the
    // table really uses.
    const double column = view.destinationTable()->columnWidth(KXDestinationTableView::PathColumn);
    // Each text takes its width divided by the usable column, rounded up and at least 1, times 17,
    // plus 2. With a column of 310, a text 650 wide gives 650 / 300, rounded up to 3, and so 53.
    // The font metrics are made anew in each round and belong to the measured time.
    const double byHand = korvaneBenchFastest(5, [&] {
        QFontMetricsF fresh(KPFonts::systemFont(11));
        double sum = 0;
        for (const QString& text : texts)
            sum += 17 * std::max(1.0, std::ceil(fresh.horizontalAdvance(text) / (column - 10))) + 2;
        sink += sum;
    });
    std::printf("copy task: %d destinations, box %d high; showing %.2f ms, hand-written heights %.2f ms\n",
                kDetailBenchPaths, view.destinationBox()->height(), showing * 1000, byHand * 1000);
    bool ok = korvaneBenchGoal("copy task with 200 destinations shown / hand-written heights", showing / byHand, "<=", 3);

    QStandardItemModel withModel;
    QStandardItemModel plainModel;
    QVariantList separators;
    detailBenchFillOutline(withModel, &separators);
    detailBenchFillOutline(plainModel, nullptr);
    // Declared before the outline, as the models are, so that they are destroyed after the view
    // that refers to them.
    DetailBenchOutlineDelegate delegate;
    KXInfoPanelOutlineView outline;
    outline.setModel(&withModel);
    outline.setHeaderHidden(true);
    // Lets the tree view take one row's height for the rest instead of asking for each of the
    // 2,000. Both views get it, or the comparison would measure row heights and not separators.
    outline.setUniformRowHeights(true);
    outline.setInfoDelegate(&delegate);
    outline.setSeparators(separators);
    outline.resize(320, 600);
    QTreeView plain;
    plain.setModel(&plainModel);
    plain.setHeaderHidden(true);
    plain.setUniformRowHeights(true);
    // With scrolling per pixel the scroll bar counts pixels and not rows, which the shared scroll
    // position below relies on.
    plain.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    plain.resize(320, 600);
    outline.show();
    plain.show();
    // The views must be shown and laid out before the scroll bar is read; until then its range
    // does not yet reflect the 2,000 rows.
    QApplication::processEvents();
    // Half the range plus 7 pixels, so a maximum of 40,000 gives 20,007: well inside the list,
    // with rows above and below the visible part.
    const int scrolled = outline.verticalScrollBar()->maximum() / 2 + 7;
    outline.verticalScrollBar()->setValue(scrolled);
    plain.verticalScrollBar()->setValue(scrolled);
    QImage outlineCanvas(320, 600, QImage::Format_ARGB32_Premultiplied);
    const double withSeparators = korvaneBenchFastest(20, [&] { outline.render(&outlineCanvas); });
    // Painted into the same image at the same size, so that the two times differ by what the views
    // do and not by the target.
    const double withoutSeparators = korvaneBenchFastest(20, [&] { plain.render(&outlineCanvas); });
    std::printf("outline: %d rows, %d separators; painted in %.3f ms, plain tree view %.3f ms\n", kDetailBenchRows,
                kDetailBenchSections, withSeparators * 1000, withoutSeparators * 1000);
    ok = korvaneBenchGoal("scrolled outline with separators / plain tree view", withSeparators / withoutSeparators, "<=", 1.5) &&
         ok;
    std::printf("(%g)\n", sink > 0 ? 0.0 : 1.0);
    return 0;
}
