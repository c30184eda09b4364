// The copy wizards against hand-written baselines in the same run: the finish check's duplicate
// and placeholder pass over 4,000 planned paths (2,000 clips to two destinations) against a
// hash-set pass over the same strings, with the dry run's registration time printed beside the
// real registration of the same card; and a screenful of the resource step's pop-up column over
// 5,000 rows of three files each, short paths made at every draw, against the same column
// drawing fixed titles; and the tape sheet rebuilt for 4 changers of 500 slots after a slot
// change against building the same rows and tape lookups by hand.
#include "bench/KorvaneBenchGoal.h"

#include "app/wizards/KXCopyWizard.h"
#include "app/wizards/KXResourceSelectionPlaceholder.h"
#include "app/wizards/KXTapePlaceholders.h"
#include "app/wizards/KXTapeSelectionWizardStep.h"
#include "app/wizards/KXVideoResourceSelectionWizardStep.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "model/KXDestinationPath.h"
#include "model/KXChanger.h"
#include "model/KXFolder.h"
#include "model/KXTape.h"
#include "model/KXTapeSlot.h"
#include "platform/store/KPFetchRequest.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPOperation.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPPresenter.h"
#include "shared/media/KXModalOperationFactory.h"
#include "utilities/operations/KUSingleThreadOperationQueue.h"
#include "wildcards/KXWildcardProvider.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTableView>
#include <cstdio>

namespace {

constexpr int kCopyWizardBenchClips = 2000;
constexpr int kCopyWizardBenchRows = 5000;
// Each comparison is repeated this many times with the contenders taking turns, and the lowest
// time of each is kept, so a short disturbance does not decide the ratio.
constexpr int kCopyWizardBenchRounds = 9;

// A library of its own: a volume for the card, two for the destinations, one clip per file.
struct KXCopyWizardBenchLibrary
{
    // Makes filesPerClip resources and one version for each clip. With 0 clips it still makes the
    // volumes, the destinations and the source folder, which is how the tape sheet's benchmark
    // uses it.
    explicit KXCopyWizardBenchLibrary(int clips, int filesPerClip)
    {
        folder = KPFolders::makeTemporaryFolder(QStringLiteral("copy-wizards-bench"));
        const QStringList models = KPManagedObjectModel::installedModelFilePaths();
        manager = std::make_unique<KDModelManager>(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                                                   models.isEmpty() ? QString() : models.last());
        context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
        KDManagedObjectContext* main = context.get();
        QList<KXVolumeRef> volumes;
        // One label serves as name, disk identifier and mount folder, which keeps the three
        // volumes distinct in all three respects. The order counts: index 0 is the card, and the
        // destinations below take indexes 1 and 2.
        for (const char* label : {"CARD", "SHUTTLE A", "SHUTTLE B"}) {
            auto volume =
                std::dynamic_pointer_cast<KXVolume>(main->insertNewObjectForEntityForName(QStringLiteral("Volume")));
            volume->setLabel(QString::fromLatin1(label));
            volume->setDiskUuid(QString::fromLatin1(label));
            volume->setMountPath(QDir(folder).filePath(QString::fromLatin1(label)));
            volume->setIsOffline(false);
            volumes.append(volume);
        }
        for (int d = 1; d <= 2; ++d) {
            auto path = std::dynamic_pointer_cast<KXDestinationPath>(
                main->insertNewObjectForEntityForName(QStringLiteral("DestinationPath")));
            path->setVolumeInfo(volumes[d]);
            // The pattern names the source folder by a wildcard; the planned paths in
            // copyWizardBenchCheck() have A001, the name given to the source below, in that place.
            path->setRelativePath(QStringLiteral("/Backup/$sourceFolderName%u%$/"));
            path->setEnabled(true);
            destinations.append(path);
        }
        source = std::dynamic_pointer_cast<KXFolder>(main->insertNewObjectForEntityForName(QStringLiteral("Folder")));
        source->setName(QStringLiteral("A001"));
        for (int i = 0; i < clips; ++i) {
            auto clip =
                std::dynamic_pointer_cast<KXVideoClip>(main->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
            // Both numbers count from 0 here, with 100 clips to a reel: i = 123 gives A001C023.
            const QString name =
                QStringLiteral("A%1C%2").arg(i / 100, 3, 10, QLatin1Char('0')).arg(i % 100, 3, 10, QLatin1Char('0'));
            clip->setName(name);
            for (int f = 0; f < filesPerClip; ++f) {
                auto resource = std::dynamic_pointer_cast<KXVideoResource>(
                    main->insertNewObjectForEntityForName(QStringLiteral("VideoResource")));
                resource->setResourceType(1);
                resource->setFileSize(1000000);
                // Spreads a clip's files over the volumes: with one file per clip everything is on
                // the card, and with three files each volume has one of them.
                resource->setVolume(volumes[f % 3]);
                // For f = 0 and i = 9 this gives /Day 1/CARD2/A000C009.mov. The day differs
                // between the files of one clip, so their paths differ by more than the volume.
                resource->setRelativePath(QStringLiteral("/Day %1/CARD%2/%3.mov").arg(f + 1).arg(i % 7).arg(name));
                resource->setOwner(clip);
                resources.append(resource);
            }
            auto version = std::dynamic_pointer_cast<KXVideoVersion>(
                main->insertNewObjectForEntityForName(QStringLiteral("VideoVersion")));
            version->setCaption(name);
            version->setVideoClip(clip);
            versions.append(version);
        }
        // Saved in one go after everything has been inserted, since copyWizardBenchFactory() hands
        // these objects on by their permanent IDs and not as objects.
        main->save();
    }
    ~KXCopyWizardBenchLibrary() { QDir(folder).removeRecursively(); }

    QString folder;
    // Members are destroyed in reverse order, so the lists of objects go first, then the context,
    // and the manager last. Moving the manager below them would turn that round.
    std::unique_ptr<KDModelManager> manager;
    KDManagedObjectContextRef context;
    QList<KXDestinationPathRef> destinations;
    KXFolderRef source;
    QList<KXVideoResourceRef> resources;
    QList<KXVersionRef> versions;
};

// The backup's factory over the library's clips, into the context (none: the real run).
std::shared_ptr<KXModalOperationFactory> copyWizardBenchFactory(const KXCopyWizardBenchLibrary& library,
                                                                const KDManagedObjectContextRef& context)
{
    // The objects are passed as permanent IDs, which do not tie them to the main context; the
    // factory's operations may work in another one.
    auto factory = std::make_shared<KXModalOperationFactory>();
    factory->setManagedObjectContext(context);
    factory->setSourceFolder(library.source);
    KXObjectIDList destinations, resources, versions;
    for (const auto& path : library.destinations)
        destinations.append(KUManagedObjectCopying::permanentObjectID(path));
    for (const auto& resource : library.resources)
        resources.append(KUManagedObjectCopying::permanentObjectID(resource));
    for (const auto& version : library.versions)
        versions.append(KUManagedObjectCopying::permanentObjectID(version));
    factory->setDestinationPathIDs(destinations);
    factory->setVideoResourceIDs(resources);
    factory->setVideoVersionIDs(versions);
    factory->setTheCopyOptions(std::make_shared<KXGeneralCopyOptions>());
    return factory;
}

// Runs the operations one after another on a queue of their own while the main loop turns (a
// registration in a context of its own merges into the main context).
double copyWizardBenchRun(const QList<KPOperationRef>& operations)
{
    // Measured once, because the operations are used up by the run: on a second pass ended() would
    // find them finished at once and the time would be close to zero.
    return korvaneBenchFastest(1, [&] {
        KUSingleThreadOperationQueue queue;
        // The queue is not asked to wait, so control comes straight back and the loop below can
        // keep the main thread's events moving.
        queue.addOperations(operations, false);
        // A dropped operation counts as ended too; otherwise the loop would go on for ever after a
        // cancellation. An empty list has ended from the start.
        const auto ended = [&] {
            for (const KPOperationRef& operation : operations)
                if (!operation->isFinished() && !operation->isDropped())
                    return false;
            return true;
        };
        // The limit of 5 ms keeps a busy event queue from delaying the next look at the operations
        // for long.
        while (!ended())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    });
}

// The result rests on the finish check against the hash-set pass alone. The two registration times
// are printed for information and have no goal.
bool copyWizardBenchCheck()
{
    KXCopyWizardBenchLibrary library(kCopyWizardBenchClips, 1);
    // The jobs reach the library through this global pointer, which does not own the manager. It
    // is therefore cleared again before the local library is destroyed at the end of the function.
    KXJobsModelAccess::setModelManager(library.manager.get());
    KXWildcardProvider::registerWildcards();
    // The planned paths as the dry run resolves them: every clip to both destinations, the
    // odd ones with a placeholder.
    QList<KXPlannedDestination> planned;
    // Fills 4,000 entries, the first destination's 2,000 and then the second's. The mount paths
    // and the clip numbers differ, so no path occurs twice and a search for duplicates has to go
    // through the whole list. The first placeholder is already at index 1.
    for (int d = 0; d < 2; ++d)
        for (int i = 0; i < kCopyWizardBenchClips; ++i)
            planned.append(
                {QStringLiteral("%1/Backup/A001/A%2.mov").arg(library.destinations[d]->volumeInfo()->mountPath()).arg(i),
                 i % 2 == 1, false});
    qsizetype found = 0;
    double check = 1e9, baseline = 1e9;
    for (int round = 0; round < kCopyWizardBenchRounds; ++round) {
        check = std::min(check, korvaneBenchFastest(1, [&] {
                             const KXPlannedDestinationCheck pass(planned);
                             // Adding up the results keeps them in use, so that the compiler
                             // cannot drop the work being timed.
                             found += pass.firstDuplicateIndex() + pass.firstPlaceholderIndex();
                         }));
        baseline = std::min(baseline, korvaneBenchFastest(1, [&] {
                                QSet<QString> seen;
                                qsizetype duplicate = -1, placeholder = -1;
                                for (qsizetype i = 0; i < planned.size(); ++i) {
                                    if (placeholder < 0 && planned[i].containsNullPlaceholder)
                                        placeholder = i;
                                    // A set that has not grown after the insertion already held
                                    // the path. This needs one hash lookup per path, where asking
                                    // first and inserting afterwards would need two.
                                    const qsizetype before = seen.size();
                                    seen.insert(planned[i].absolutePath);
                                    if (duplicate < 0 && seen.size() == before)
                                        duplicate = i;
                                }
                                // Here duplicate stays -1 and placeholder becomes 1, so each round
                                // of the baseline adds 0 to the printed sum.
                                found += duplicate + placeholder;
                            }));
    }
    std::printf("finish check over %lld planned paths: %.3f ms, hash-set pass %.3f ms (%lld)\n",
                static_cast<long long>(planned.size()), check * 1e3, baseline * 1e3, static_cast<long long>(found));

    // The dry run gets a context that cannot be saved, so what it registers does not reach the
    // library. It also goes first, which means it meets the library as it was before the real
    // registration.
    const KDManagedObjectContextRef scratch = library.manager->registerNewUnsaveableManagedObjectContextWithName(
        QStringLiteral("managedObjectContextForDummyCopyTasks"));
    const auto dryFactory = copyWizardBenchFactory(library, scratch);
    const double dry = copyWizardBenchRun(dryFactory->dummyCopyJobOperations());
    // Calls the same method as the dry run, so that the two times cover the same list of
    // operations; the difference lies in the context given to the factory.
    const auto realFactory = copyWizardBenchFactory(library, nullptr);
    const double real = copyWizardBenchRun(realFactory->dummyCopyJobOperations());
    std::printf("registration of %d clips to 2 destinations: dry run %.1f ms, real %.1f ms\n", kCopyWizardBenchClips,
                dry * 1e3, real * 1e3);
    KXJobsModelAccess::setModelManager(nullptr);
    return korvaneBenchGoal("finish check / hash-set pass", check / baseline, "<=", 1.5, "x");
}

// The same cell drawn with titles made once.
class KXCopyWizardBenchFixedTitles : public QStyledItemDelegate
{
public:
    explicit KXCopyWizardBenchFixedTitles(QStringList titles) : mTitles(std::move(titles)) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem item = option;
        // Fills the option from the model, text included, so the fixed title has to be set after
        // this call or it would be overwritten.
        initStyleOption(&item, index);
        // value() returns an empty string for a row beyond the list, so a missing title is drawn
        // as an empty cell.
        item.text = mTitles.value(index.row());
        QStyle* style = item.widget ? item.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
    }

private:
    QStringList mTitles;
};

// Paints column 2 of the first rows into an image, one below the other, without going through the
// table's own painting, so that two delegates can be compared on the same cells. The height of row
// 0 is taken for all rows, and the table must have at least the given number of rows.
double copyWizardBenchPaint(QTableView& table, QAbstractItemDelegate& delegate, int rows)
{
    QImage image(table.columnWidth(2), rows * table.rowHeight(0), QImage::Format_ARGB32_Premultiplied);
    double fastest = 1e9;
    for (int round = 0; round < kCopyWizardBenchRounds; ++round)
        fastest = std::min(fastest, korvaneBenchFastest(1, [&] {
                               QPainter painter(&image);
                               for (int row = 0; row < rows; ++row) {
                                   QStyleOptionViewItem option;
                                   // initFrom() takes palette, font and state from the viewport,
                                   // but also its rectangle, so the cell's rectangle has to be set
                                   // afterwards.
                                   option.initFrom(table.viewport());
                                   option.widget = &table;
                                   option.rect = QRect(0, row * table.rowHeight(0), table.columnWidth(2), table.rowHeight(0));
                                   delegate.paint(&painter, option, table.model()->index(row, 2));
                               }
                           }));
    return fastest;
}

bool copyWizardBenchPopUpColumn()
{
    // Three files a clip, one on each volume, so every row has several files to choose between.
    KXCopyWizardBenchLibrary library(kCopyWizardBenchRows, 3);
    auto step = KXVideoResourceSelectionWizardStep::create();
    if (!step)
        return false;
    step->setCanSelectOfflineResources(true);
    step->setVideoVersions(library.versions);
    QTableView& table = *step->tableView();
    // A screenful: the rows a 600-point-high table shows.
    const int rows = 600 / std::max(1, table.rowHeight(0));
    QStringList titles;
    const QVariantList arranged = step->placeholderArrayController()->arrangedObjects();
    // Each title is the row's first menu item, made once here, outside the timed part. A row
    // without items gets the title of a default item instead of an access beyond the end.
    for (int row = 0; row < rows; ++row)
        titles.append(step->menuItemsForRow(*kpObjectFromValue<KXResourceSelectionPlaceholder>(arranged[row])).value(0).title);
    KXCopyWizardBenchFixedTitles fixed(titles);
    const double fixedTime = copyWizardBenchPaint(table, fixed, rows);
    // The delegate the step itself installed on the column, given the same table, rows and image
    // size as the fixed titles.
    const double drawn = copyWizardBenchPaint(table, *table.itemDelegateForColumn(2), rows);
    std::printf("pop-up column, %d of %d rows of 3 files: %.3f ms with short paths at each draw, %.3f ms with fixed "
                "titles\n",
                rows, kCopyWizardBenchRows, drawn * 1e3, fixedTime * 1e3);
    // The allowance is wider than for the other goals in this program because the baseline makes
    // no titles at all, while the column makes them at every draw.
    return korvaneBenchGoal("pop-up column / fixed titles", drawn / fixedTime, "<=", 3.0, "x");
}

// Compares the step's rebuild with a loop that makes the same rows from one fetch of the tapes. It
// also requires that each rebuild fetches the tapes exactly once, whatever the time.
bool copyWizardBenchTapeSheet()
{
    constexpr int changerCount = 4;
    constexpr int slotCount = 500;
    KXCopyWizardBenchLibrary library(0, 0);
    QList<KXChangerRef> changers;
    for (int c = 0; c < changerCount; ++c) {
        QList<KXTapeSlotRef> tapeSlots;
        for (int s = 0; s < slotCount; ++s) {
            // The letter gives the changer and the number the slot: c = 1 and s = 42 make
            // B00042L5. Identifiers are thus unique over all 2,000 tapes, which the lookup by
            // identifier needs.
            const QString identifier = QStringLiteral("%1%2L5").arg(QChar(u'A' + c)).arg(s, 5, 10, QLatin1Char('0'));
            auto tape =
                std::dynamic_pointer_cast<KXTape>(library.context->insertNewObjectForEntityForName(QStringLiteral("Tape")));
            tape->setIdentifier(identifier);
            // Slots and changers are plain objects outside the library. What links a slot to its
            // tape is the identifier set on both, so the rows have to look the tape up.
            auto slot = std::make_shared<KXTapeSlot>(QStringLiteral("Slot%1").arg(s + 1));
            slot->setType(KXTapeSlot::kRegularSlotType);
            slot->setState(KXTapeSlot::kReadyState);
            slot->setInsertedTapeIdentifer(identifier);
            tapeSlots.append(slot);
        }
        changers.append(
            std::make_shared<KXChanger>(QStringLiteral("Changer %1").arg(c), QStringLiteral("changer%1").arg(c), tapeSlots));
    }
    library.context->save();
    KXChangerSource source;
    // Captures the list by reference, so it must live at least as long as the step that keeps
    // asking for it; it is declared earlier and therefore destroyed later.
    source.changers = [&changers] { return changers; };
    source.isUpdatingLibraries = [] { return false; };
    auto step = KXTapeSelectionWizardStep::create(source, library.context.get());
    if (!step)
        return false;
    // Taken after the step has been made, so that a fetch during its creation is not counted among
    // those of the rebuilds.
    const quint64 fetchesBefore = step->tapeFetchCount();
    double rebuild = 1e9, hand = 1e9;
    qsizetype rows = 0;
    for (int round = 0; round < kCopyWizardBenchRounds; ++round) {
        rebuild = std::min(rebuild, korvaneBenchFastest(1, [&] { step->reloadPlaceholders(); }));
        // Lets events queued by the rebuild run between the two measurements, so that they are not
        // handled during a later one.
        QCoreApplication::processEvents();
        hand = std::min(hand, korvaneBenchFastest(1, [&] {
                            QHash<QString, KXTapeRef> tapes;
                            // One fetch for all tapes, put in a hash by identifier. Each of the
                            // 2,000 slots is then a hash lookup and not a fetch of its own.
                            for (const KPManagedObjectRef& object :
                                 library.context->executeFetchRequest(KPFetchRequest(QStringLiteral("Tape"))))
                                if (auto tape = std::dynamic_pointer_cast<KXTape>(object))
                                    tapes.insert(tape->identifier(), tape);
                            QList<XBPlaceholderRef> made;
                            for (const KXChangerRef& changer : changers) {
                                auto row = KXChangerPlaceholder::placeholderWithChanger(changer);
                                for (const KXTapeSlotRef& slot : changer->regularSlots())
                                    row->addObjectToChildren(
                                        KXTapePlaceholder::placeholderWithTape(tapes.value(slot->insertedTapeIdentifer())));
                                // Called once per changer, after all its tapes have been added,
                                // and not after every single child.
                                row->updateSelectability();
                                made.append(row);
                            }
                            // Keeps the built rows in use. Four changers over nine rounds make the
                            // printed total 36.
                            rows += made.size();
                        }));
    }
    // An average per round by integer division: 9 fetches over 9 rounds give 1, and 18 would give
    // 2.
    const quint64 fetches = (step->tapeFetchCount() - fetchesBefore) / kCopyWizardBenchRounds;
    std::printf("tape sheet of %d changers with %d slots: rebuild %.3f ms (%llu tape fetch per rebuild), by hand %.3f ms "
                "(%lld)\n",
                changerCount, slotCount, rebuild * 1e3, static_cast<unsigned long long>(fetches), hand * 1e3,
                static_cast<long long>(rows));
    // Speed alone is not enough: the sheet also fails when it fetches more than once per rebuild
    // on average, or not at all.
    return korvaneBenchGoal("tape sheet rebuild / by hand", rebuild / hand, "<=", 2.0, "x") && fetches == 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Set before the QApplication is made, which is when Qt picks its platform, and without regard
    // to a value already in the environment, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Line buffering makes each result appear as soon as its line is complete, even when the
    // output goes to a file or a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication application(argc, argv);
    KPPresenter::install(std::make_unique<KPScriptedPresenter>());
    bool holds = copyWizardBenchCheck();
    // The call stands before && holds, so the remaining benchmarks still run and print after one
    // has missed its goal.
    holds = copyWizardBenchPopUpColumn() && holds;
    holds = copyWizardBenchTapeSheet() && holds;
    return holds ? 0 : 1;
}
