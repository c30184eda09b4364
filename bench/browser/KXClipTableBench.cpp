// The clip table over 5,000 versions of 2,000 clips with comments of one to eight lines: one
// screen of data() (60 rows x 10 columns) against a bare item model over the same values,
// laying out and scrolling through the table's 5,000 rows (every stack unfolded) against the
// same view with uniform rows, and one keystroke of search against a hand-written loop over the
// search's fourteen fields, in the same run.
#include "app/browser/KXMainBrowserOutlineView.h"
#include "app/browser/KXMainBrowserOutlineViewController.h"
#include "app/browser/KXMainBrowserViewController.h"
#include "app/browser/KXVersionStacksController.h"
#include "app/playback/KXPlaybackViewController.h"
#include "bench/KorvaneBenchGoal.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXCuePoint.h"
#include "model/KXResourceOwner.h"
#include "model/KXSearchableProperty.h"
#include "model/KXTimecodeRange.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/tests/KXFixedFolders.h"
#include "platform/core/KPFolders.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/ui/KPTreeModel.h"
#include "shared/library/KXSelectionController.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDir>
#include <QScrollBar>

namespace {
constexpr int kClipTableBenchVersions = 5000;
constexpr int kClipTableBenchClips = 2000;
constexpr int kClipTableBenchRuns = 5;
constexpr int kClipTableBenchScreenRows = 60;
constexpr int kClipTableBenchScreenColumns = 10;

// The baseline of one screen: the same values held in a plain table.
class KXClipTableBenchBareModel : public QAbstractTableModel
{
public:
    explicit KXClipTableBenchBareModel(QVector<QVector<QVariant>> cells) : mCells(std::move(cells)) {}
    int rowCount(const QModelIndex& = QModelIndex()) const override { return int(mCells.size()); }
    int columnCount(const QModelIndex& = QModelIndex()) const override
    {
        return mCells.isEmpty() ? 0 : int(mCells.first().size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole ? mCells[index.row()][index.column()] : QVariant();
    }

private:
    QVector<QVector<QVariant>> mCells;
};

// Case and diacritics folded as the search predicate folds them.
QString kxClipTableBenchFold(const QString& text)
{
    QString folded = text.normalized(QString::NormalizationForm_D);
    folded.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    return folded.toCaseFolded();
}
} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("clip-table-bench"));
    const QStringList models = KPManagedObjectModel::installedModelFilePaths();
    auto manager = std::make_unique<KDModelManager>(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                                                    models.isEmpty() ? QString() : models.last());
    auto context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
    kxInsertFixedFolders(context.get());
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(context.get(), QStringLiteral("P"));
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(context.get(), project, QStringLiteral("Bin"));
    QList<KXVideoClipRef> clips;
    for (int i = 0; i < kClipTableBenchClips; ++i) {
        auto clip =
            std::dynamic_pointer_cast<KXVideoClip>(context->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        clip->setName(QStringLiteral("A%1_C%2").arg(i % 7).arg(i, 4, 10, QLatin1Char('0')));
        clip->setUserInfo(
            std::dynamic_pointer_cast<KXUserInfo>(context->insertNewObjectForEntityForName(QStringLiteral("UserInfo"))));
        QStringList lines;
        for (int line = 0; line <= i % 8; ++line)
            lines.append(QStringLiteral("note %1 of take %2").arg(line).arg(i));
        clip->setComment(lines.join(QLatin1Char('\n')));
        clips.append(clip);
    }
    for (int i = 0; i < kClipTableBenchVersions; ++i)
        XMManagedObjectContext::insertNewVersionWithResourceOwner(context.get(), clips[(i * 7) % kClipTableBenchClips],
                                                                  bin->mediaBinInfo());
    context->save();
    auto selection = std::make_shared<KXSelectionController>(context);
    selection->initSingleton();
    selection->setCurrentFolder(bin);
    auto stacks = std::make_shared<KXVersionStacksController>(selection);
    stacks->awakeFromNib();
    stacks->recreateRepresentations();
    KXMainBrowserOutlineViewController::Services services;
    services.selection = selection;
    services.stacks = stacks.get();
    auto table = std::make_unique<KXMainBrowserOutlineViewController>(std::move(services));
    KPTreeModel& model = *table->treeModel();
    std::printf("rows: %d, machine load: see the report\n", model.rowCount());
    size_t sink = 0;

    // One screen of cells.
    QVector<QVector<QVariant>> cells;
    for (int row = 0; row < kClipTableBenchScreenRows; ++row) {
        QVector<QVariant> line;
        for (int column = 0; column < kClipTableBenchScreenColumns; ++column)
            line.append(model.data(model.index(row, column), Qt::DisplayRole));
        cells.append(line);
    }
    KXClipTableBenchBareModel bare(cells);
    const auto screen = [&](const QAbstractItemModel& m) {
        for (int row = 0; row < kClipTableBenchScreenRows; ++row)
            for (int column = 0; column < kClipTableBenchScreenColumns; ++column)
                sink += size_t(m.data(m.index(row, column), Qt::DisplayRole).isValid());
    };
    const double bareScreen = korvaneBenchFastest(kClipTableBenchRuns * 20, [&] { screen(bare); });
    const double tableScreen = korvaneBenchFastest(kClipTableBenchRuns * 20, [&] { screen(model); });
    std::printf("one screen: bare model %.3f ms, clip table %.3f ms\n", bareScreen * 1000, tableScreen * 1000);
    bool ok = korvaneBenchGoal("one screen of data() / bare item model", tableScreen / bareScreen, "<=", 1.5);

    // Laying out and scrolling through every row: the stacks are unfolded as the operator
    // unfolds them, so that every version has a row of its own.
    KXMainBrowserOutlineView* view = table->outlineView();
    int shownRows = 0;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex stack = model.index(row, 0);
        if (model.hasChildren(stack))
            view->expand(stack);
        shownRows += 1 + (view->isExpanded(stack) ? model.rowCount(stack) : 0);
    }
    std::printf("rows shown: %d\n", shownRows);
    table->view()->resize(1000, 700);
    table->view()->show();
    QApplication::processEvents();
    const auto scrollThrough = [&] {
        view->doItemsLayout();
        QScrollBar* bar = view->verticalScrollBar();
        for (int value = 0; value <= bar->maximum(); value += std::max(1, bar->pageStep()))
            bar->setValue(value);
        sink += size_t(bar->value());
    };
    // What is timed is the layout and the scroll positions, not pixels: with the viewport's
    // updates off, a step neither copies the backing store nor adds to the region waiting to be
    // painted (never painted here, it would grow with every step, more so with the comment
    // heights' shorter page steps, where an operator's scroll is painted before the next).
    view->viewport()->setUpdatesEnabled(false);
    view->setUniformRowHeights(true);
    const double uniform = korvaneBenchFastest(kClipTableBenchRuns, scrollThrough);
    view->setUniformRowHeights(false);
    const double commented = korvaneBenchFastest(kClipTableBenchRuns, scrollThrough);
    view->viewport()->setUpdatesEnabled(true);
    std::printf("layout and scrolling: uniform rows %.3f ms, comment heights %.3f ms\n", uniform * 1000, commented * 1000);
    ok = korvaneBenchGoal("layout and scrolling with comment heights / uniform rows", commented / uniform, "<=", 2.0) && ok;

    // One keystroke of search: the selection controller's filter and the stacks rebuilt.
    KXMainBrowserViewController browser(selection, stacks.get(), &KXPlaybackViewController::sharedController());
    browser.setTabViewIndex(1);
    const QList<KXVersionRef> all = selection->versions().value_or(QList<KXVersionRef>());
    int toggle = 0;
    const double search = korvaneBenchFastest(kClipTableBenchRuns, [&] {
        browser.setSearchString(toggle++ % 2 ? QStringLiteral("take 12") : QStringLiteral("take 1"));
    });
    const QString needle = kxClipTableBenchFold(QStringLiteral("take 12"));
    const double loop = korvaneBenchFastest(kClipTableBenchRuns, [&] {
        size_t kept = 0;
        for (const KXVersionRef& version : all) {
            const KXResourceOwnerRef owner = version->owner();
            const auto clip = std::dynamic_pointer_cast<KXVideoClip>(owner);
            // The search's fourteen fields, in its order: the clip's searchable property values
            // and cue point names come last.
            const KXTimecodeRangeRef range = clip ? clip->timecodeRange() : nullptr;
            QStringList fields{version->caption(),
                               clip ? clip->scene() : QString(),
                               clip ? clip->take() : QString(),
                               clip ? clip->shot() : QString(),
                               range ? range->reelName() : QString(),
                               owner ? owner->comment() : QString(),
                               owner ? owner->name() : QString(),
                               clip ? clip->colorSpaceString() : QString(),
                               clip ? clip->lens() : QString(),
                               clip ? clip->lookName() : QString(),
                               clip ? clip->wideResolutionString() : QString(),
                               clip ? clip->shortResolutionString() : QString()};
            if (clip) {
                for (const KXSearchablePropertyRef& property : clip->searchableProperties())
                    fields.append(property->value().toString());
                for (const KXCuePointRef& cue : clip->cuePoints())
                    fields.append(cue->name());
            }
            for (const QString& field : fields)
                if (kxClipTableBenchFold(field).contains(needle)) {
                    ++kept;
                    break;
                }
        }
        sink += kept;
    });
    std::printf("search keystroke: hand-written loop %.2f ms, search field %.2f ms\n", loop * 1000, search * 1000);
    ok = korvaneBenchGoal("one search keystroke / hand-written folded loop", search / loop, "<=", 2.0) && ok;

    std::printf("(checksum %zu)\n", sink);
    table.reset();
    stacks.reset();
    selection.reset();
    context.reset();
    manager.reset();
    QDir(folder).removeRecursively();
    return ok ? 0 : 1;
}
