// The versions grid over 5,000 clips: scrolling it a row per step with one full-viewport paint
// per step, against a bare icon-mode list that paints the same pixmaps and names with a plain
// delegate, in the same run; and changing the rating of all 5,000 selected clips in one
// transaction, counting the grid's refreshes (dataChanged) within 0.1 s against its shown items.
#include "app/browser/KXBrowserItemPrototypeView.h"
#include "app/browser/KXVersionCollectionViewController.h"
#include "app/browser/KXVersionStacksController.h"
#include "bench/KorvaneBenchGoal.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/tests/KXFixedFolders.h"
#include "platform/core/KPFolders.h"
#include "platform/store/KPManagedObjectModel.h"
#include "shared/library/KXSelectionController.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {
constexpr int kGridBenchClips = 5000;
constexpr int kGridBenchSteps = 150;
constexpr int kGridBenchRuns = 3;
// Given to both views, so that they paint areas of the same size.
const QSize kGridBenchViewport(820, 560);

// The baseline: the names, one pixmap already scaled, painted plainly.
class KXGridBenchNames : public QAbstractListModel
{
public:
    explicit KXGridBenchNames(QStringList names) : mNames(std::move(names)) {}
    // The list is flat: a valid parent is one of its rows and has no children, hence 0.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(mNames.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Roles other than the display text get an invalid QVariant, which a view takes as
        // "nothing set".
        return role == Qt::DisplayRole ? QVariant(mNames.at(index.row())) : QVariant();
    }

private:
    QStringList mNames;
};

class KXGridBenchPlainDelegate : public QStyledItemDelegate
{
public:
    explicit KXGridBenchPlainDelegate(QPixmap poster) : mPoster(std::move(poster)) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The same item size as in the grid, so both lists lay out equal cells and a scroll step
        // means the same distance in each.
        return KXBrowserItemPrototypeView::kItemSize;
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        // The poster is 174 × 98, so it covers y from 23 to 121 in the cell, and the name starts
        // at 126, just below. Drawing at a point, with no target size, paints the pixmap without
        // scaling it.
        painter->drawPixmap(r.x() + 13, r.y() + 23, mPoster);
        // Set for every item, as the painter is shared between items and its pen on entry is not
        // known here.
        painter->setPen(Qt::white);
        painter->drawText(QRect(r.x() + 17, r.y() + 126, 168, 16), Qt::AlignLeft | Qt::AlignTop, index.data().toString());
    }

private:
    QPixmap mPoster;
};

// Scrolls the list down a row per step from the top, painting the whole viewport each time.
double kxGridBenchScroll(QAbstractItemView& view)
{
    // Allocated once from the viewport's present size and painted over at each step, so the view
    // must have its final size before this is called.
    QImage canvas(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    return korvaneBenchFastest(kGridBenchRuns, [&] {
        view.verticalScrollBar()->setValue(0);
        for (int step = 0; step < kGridBenchSteps; ++step) {
            // Step 0 paints the top and the last step is 149 item heights down. The scroll bar
            // clamps its value, so a shorter list would repaint its end for the remaining steps.
            view.verticalScrollBar()->setValue(step * KXBrowserItemPrototypeView::kItemSize.height());
            // render() paints at once into the image, so the time depends neither on the event
            // loop nor on the screen.
            view.viewport()->render(&canvas);
        }
    });
}

// Keeps the event loop running for the given time instead of sleeping, so that timers and queued
// calls are still handled. The time is checked between passes, so the wait can run slightly over.
void kxGridBenchWait(double seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("grid-bench"));
    const QStringList models = KPManagedObjectModel::installedModelFilePaths();
    auto manager = std::make_unique<KDModelManager>(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                                                    models.isEmpty() ? QString() : models.last());
    auto context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
    kxInsertFixedFolders(context.get());
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(context.get(), QStringLiteral("P"));
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(context.get(), project, QStringLiteral("Bin"));
    QList<KXVideoClipRef> clips;
    QStringList names;
    for (int i = 0; i < kGridBenchClips; ++i) {
        auto clip =
            std::dynamic_pointer_cast<KXVideoClip>(context->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        // Names number the clips in hundreds: i = 1234 gives 1234 / 100 + 1 = 13 and 1234 % 100 =
        // 34, so "A013C034". The last clip, 4999, is "A050C099".
        clip->setName(QStringLiteral("A%1C%2").arg(i / 100 + 1, 3, 10, QLatin1Char('0')).arg(i % 100, 3, 10, QLatin1Char('0')));
        // Each clip needs a user info of its own: the rating loop further down writes through it
        // without checking for null.
        clip->setUserInfo(
            std::dynamic_pointer_cast<KXUserInfo>(context->insertNewObjectForEntityForName(QStringLiteral("UserInfo"))));
        names.append(clip->name());
        clips.append(clip);
        XMManagedObjectContext::insertNewVersionWithResourceOwner(context.get(), clip, bin->mediaBinInfo());
    }
    context->save();
    auto selection = std::make_shared<KXSelectionController>(context);
    selection->initSingleton();
    selection->setCurrentProject(project);
    selection->setCurrentFolder(bin);
    auto stacks = std::make_shared<KXVersionStacksController>(selection);
    stacks->awakeFromNib();
    stacks->recreateRepresentations();

    // The controller gets the stacks as a bare pointer, so the stacks must outlive it; the resets
    // at the end keep to that.
    auto controller =
        std::make_unique<KXVersionCollectionViewController>(selection, stacks.get(), KXVersionCollectionServices());
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller->view());
    window->resize(kGridBenchViewport);
    window->show();
    QCoreApplication::processEvents();
    KXVersionCollectionView& grid = *controller->collectionView();
    // Resized after the events have been processed, since a layout still pending from show() could
    // set another size.
    grid.resize(kGridBenchViewport);
    std::printf("grid items: %d, viewport %dx%d, machine load: see the report\n", grid.collectionModel()->rowCount(),
                grid.viewport()->width(), grid.viewport()->height());

    // Scaled once here, outside the clock, so that the plain delegate has only copying to do.
    const QPixmap poster = KXBrowserItemPrototypeView::itemImage(QStringLiteral("unknown_poster.jpg"))
                               .scaled(174, 98, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The view takes ownership of neither its model nor its delegate. Both are declared before it,
    // so they are destroyed after it.
    KXGridBenchNames plainNames(names);
    KXGridBenchPlainDelegate plainDelegate(poster);
    QListView plain;
    plain.setViewMode(QListView::IconMode);
    plain.setFlow(QListView::LeftToRight);
    plain.setWrapping(true);
    plain.setResizeMode(QListView::Adjust);
    plain.setMovement(QListView::Static);
    plain.setUniformItemSizes(true);
    plain.setGridSize(KXBrowserItemPrototypeView::kItemSize);
    plain.setModel(&plainNames);
    plain.setItemDelegate(&plainDelegate);
    plain.resize(kGridBenchViewport);
    plain.show();
    QCoreApplication::processEvents();
    // Showing a window can change its size, so the bare list takes the grid's actual size just
    // before the two are timed.
    plain.resize(grid.size());

    const double baseline = kxGridBenchScroll(plain);
    const double scrolling = kxGridBenchScroll(grid);
    std::printf("scrolling %d steps: grid %.1f ms, bare list %.1f ms\n", kGridBenchSteps, scrolling * 1e3, baseline * 1e3);
    bool ok = korvaneBenchGoal("scrolling the grid of 5,000 items / bare icon-mode list", scrolling / baseline, "<=", 2.0);

    // Back to the top, every clip selected, then one transaction changes every rating.
    grid.verticalScrollBar()->setValue(0);
    // The scrolling left the grid far down the list; one paint at the top brings it back to its
    // first rows before its items are counted.
    QImage top(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    grid.viewport()->render(&top);
    selection->setSelectedVersions(selection->versions());
    // Lets the updates caused by selecting everything finish before the counter is connected;
    // otherwise they would be counted as refreshes of the transaction.
    kxGridBenchWait(0.3);
    const int shown = grid.collectionModel()->liveItemCount();
    int refreshes = 0;
    // Counts signals, not rows: one dataChanged over ten rows adds one. The lambda refers to a
    // local of main, so the model has to go before main returns, which the reset of the controller
    // ensures if it owns the model.
    QObject::connect(grid.collectionModel(), &QAbstractItemModel::dataChanged, [&] { ++refreshes; });
    QElapsedTimer change;
    // The clock covers opening the transaction, 5,000 setters and closing it. Refreshes are
    // counted from here through the wait that follows, whether they come at once or later.
    change.start();
    const KDManagedObjectTransactionRef transaction = context->beginTransactionWithName(QString());
    for (const KXVideoClipRef& clip : clips)
        clip->userInfo()->setRating(3);
    context->endTransaction(transaction);
    const double changeSeconds = change.nsecsElapsed() / 1e9;
    kxGridBenchWait(0.1);
    std::printf("rating of %d selected clips: %.1f ms in the transaction, %d refreshes for %d shown items\n",
                kGridBenchClips, changeSeconds * 1e3, refreshes, shown);
    // With no items shown there is nothing to divide by, and 99.0 makes the goal fail. With 20
    // items, 20 refreshes give 1.0 and pass, while 21 give 1.05 and do not.
    ok = korvaneBenchGoal("refreshes within 0.1 s per shown item after one transaction of 5,000 ratings",
                          shown > 0 ? double(refreshes) / shown : 99.0, "<=", 1.0) &&
         ok;

    // The controller goes before the window: adding its view to the layout made the view a child
    // of the window, and a window destroyed first would delete it while the controller still
    // existed.
    controller.reset();
    window.reset();
    stacks.reset();
    selection.reset();
    context.reset();
    manager.reset();
    QDir(folder).removeRecursively();
    return ok ? 0 : 1;
}
