// Grouping 5,000 versions of 2,000 clips into stacks with both contents built, and syncing the
// three selections with all 5,000 rows selected, each against a hand-written pass over hash maps
// that fills plain vectors of the same rows, in the same run.
#include "app/browser/KXVersionStacksController.h"
#include "bench/KorvaneBenchGoal.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXResourceOwner.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/tests/KXFixedFolders.h"
#include "platform/core/KPFolders.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/ui/KPArrayController.h"
#include "shared/library/KXSelectionController.h"

#include <QApplication>
#include <QDir>
#include <unordered_map>
#include <vector>

namespace {
// The 5,000 versions are 2 × 2,000 + 1,000, so 1,000 clips get three versions and 1,000 get two;
// the grouping then meets stacks of two sizes.
constexpr int kStacksBenchVersions = 5000;
constexpr int kStacksBenchClips = 2000;
constexpr int kStacksBenchRuns = 5;

// The baseline grouping: owner → rows, then the grid's and the table's rows as plain vectors.
struct KXStacksBenchRows
{
    // Both vectors hold bare pointers into the versions passed to kxStacksBenchGroup, so the rows
    // may be used only while those versions live. The grid has the first version of each stack; a
    // table entry pairs that same version with the rest of its stack.
    std::vector<const KXVersion*> grid;
    std::vector<std::pair<const KXVersion*, std::vector<const KXVersion*>>> table;
};

// One pass puts each version into its owner's stack, a second copies the stacks into rows. Stacks
// come out in the order in which their owners first appear, and versions keep their list order
// inside a stack, so nothing is sorted. An empty list gives empty rows.
KXStacksBenchRows kxStacksBenchGroup(const QList<KXVersionRef>& versions)
{
    // The map holds a stack's position rather than its address, because the stacks vector moves
    // its elements as it grows.
    std::unordered_map<const KXResourceOwner*, size_t> byOwner;
    std::vector<std::vector<const KXVersion*>> stacks;
    for (const KXVersionRef& version : versions) {
        // stacks.size() is read before the new stack is appended, so it is the index that stack
        // will have. With owners A, B, A the first two get 0 and 1; the third finds A already
        // there, leaves the map alone and goes to stack 0.
        const auto [it, added] = byOwner.try_emplace(version->owner().get(), stacks.size());
        if (added)
            stacks.emplace_back();
        stacks[it->second].push_back(version.get());
    }
    KXStacksBenchRows rows;
    for (const auto& stack : stacks) {
        // front() needs no check: a stack is created only when a version is about to be pushed
        // into it. For a stack of one, begin() + 1 equals end() and the table entry has no further
        // versions.
        rows.grid.push_back(stack.front());
        rows.table.push_back({stack.front(), std::vector<const KXVersion*>(stack.begin() + 1, stack.end())});
    }
    return rows;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("stacks-bench"));
    const QStringList models = KPManagedObjectModel::installedModelFilePaths();
    // Calling last() on an empty list is not allowed, so with no installed model an empty path is
    // passed.
    auto manager = std::make_unique<KDModelManager>(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                                                    models.isEmpty() ? QString() : models.last());
    auto context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
    kxInsertFixedFolders(context.get());
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(context.get(), QStringLiteral("P"));
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(context.get(), project, QStringLiteral("Bin"));
    QList<KXVideoClipRef> clips;
    for (int i = 0; i < kStacksBenchClips; ++i)
        clips.append(
            std::dynamic_pointer_cast<KXVideoClip>(context->insertNewObjectForEntityForName(QStringLiteral("VideoClip"))));
    // Stepping by 7 spreads the versions of a clip through the insertion order. As 7 and 2,000
    // share no factor, 2,000 steps reach every clip once: i = 0, 2000 and 4000 all give clip 0,
    // while i = 1 gives clip 7.
    for (int i = 0; i < kStacksBenchVersions; ++i)
        XMManagedObjectContext::insertNewVersionWithResourceOwner(context.get(), clips[(i * 7) % kStacksBenchClips],
                                                                  bin->mediaBinInfo());
    auto selection = std::make_shared<KXSelectionController>(context);
    selection->initSingleton();
    selection->setCurrentFolder(bin);
    auto stacks = std::make_shared<KXVersionStacksController>(selection);
    stacks->awakeFromNib();
    // Read once, after the folder has been chosen, and used by both baselines, so they work on the
    // rows that the selection lists.
    const QList<KXVersionRef> versions = selection->versions().value_or(QList<KXVersionRef>());
    std::printf("listed versions: %lld, machine load: see the report\n", qlonglong(versions.size()));

    // Collects a result from each baseline pass and is printed at the end, which keeps the
    // compiler from dropping the work being timed.
    size_t sink = 0;
    const double baseline = korvaneBenchFastest(kStacksBenchRuns, [&] { sink += kxStacksBenchGroup(versions).grid.size(); });
    // Each run invalidates the stacks before recreating the contents, so the cost of both calls is
    // in the figure.
    const double grouping = korvaneBenchFastest(kStacksBenchRuns, [&] {
        stacks->invalidateStacks();
        stacks->recreateRepresentations();
    });
    std::printf("grouping: hash-map pass %.2f ms, stacks and both contents %.2f ms\n", baseline * 1000, grouping * 1000);
    bool ok = korvaneBenchGoal("stacks and both contents / hash-map grouping", grouping / baseline, "<=", 2.0);

    // Every listed row selected: the grid shows one item per stack, the table every version.
    KPIndexSet all;
    for (qsizetype i = 0; i < versions.size(); ++i)
        all.addIndex(i);
    // Builds a map from version to row, then looks up every selected row in it. at() would throw
    // on a missing key, but each version was entered just before; reserve() keeps the map from
    // rehashing as it fills.
    const double syncBaseline = korvaneBenchFastest(kStacksBenchRuns, [&] {
        std::unordered_map<const KXVersion*, size_t> rows;
        rows.reserve(size_t(versions.size()));
        for (qsizetype i = 0; i < versions.size(); ++i)
            rows.emplace(versions[i].get(), size_t(i));
        std::vector<size_t> selected;
        for (qsizetype i : all)
            selected.push_back(rows.at(versions[i].get()));
        sink += selected.size();
    });
    // Each run starts from one selected row; going back to it is not part of selecting all.
    const double sync = korvaneBenchFastestPrepared(
        kStacksBenchRuns, [&] { selection->setSelectedVersionIndexes(KPIndexSet{0}); },
        [&] { selection->setSelectedVersionIndexes(all); });
    std::printf("select all: hash-map loop %.2f ms, three selections synced %.2f ms (grid items %lld, table rows %lld)\n",
                syncBaseline * 1000, sync * 1000, qlonglong(stacks->collectionViewItemController()->selectionIndexes().size()),
                qlonglong(stacks->outlineViewTreeController()->selectionIndexPaths().size()));
    // The goal call stands left of &&, so it is made even when the grouping goal has already
    // failed.
    ok = korvaneBenchGoal("selecting all and syncing the three selections / hash-map loop", sync / syncBaseline, "<=", 3.0) &&
         ok;
    std::printf("(checksum %zu)\n", sink);
    // Released in the reverse order of creation, since each object was made from the next one
    // down. The folder with the database goes last.
    stacks.reset();
    selection.reset();
    context.reset();
    manager.reset();
    QDir(folder).removeRecursively();
    return ok ? 0 : 1;
}
