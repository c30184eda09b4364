/*
 * Checks how listed versions are grouped into one stack per owning clip, and how a grid, a table
 * and the selection controller stay in step over those stacks. Each test builds its own small
 * library, drives one controller or one stack directly, and compares the outcome with short
 * strings such as "A1:4 B1:0" or "A1(A2) B1". Data runs from the sorted listing to stacks, and
 * from stacks to grid items and table rows; selection and sort order also travel back from the
 * views. Stacks and rows exist only once they have been requested, so tests call the recreate
 * methods before reading them. The stored sort in the user defaults is the state that outlives a
 * test, and it is put back when the library goes.
 */
#include "app/browser/KXVersionStacks.h"
#include "app/browser/KXVersionStacksController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXResourceOwner.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPIndexSet.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPTreeController.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/KXVersionListing.h"

#include <gtest/gtest.h>

using namespace XMManagedObjectContext;

namespace {

// Project P with a simple folder F over bins X and Y: clip A has A1 in X and A2 in Y, clip B
// has B1 in X; listed by creation date the order is A1, B1, A2.
// A case that sorts stores the sort in the defaults; later cases of the process start from
// the stored sort the library had before.
struct KXStoredStacksSortScope
{
    // Members initialise in declaration order, so this reference has to precede the two values
    // that are read through it.
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const QVariant key = defaults.objectForKey(KXVersionListing::KXVersionCollectionViewSortKey);
    const QVariant ordering = defaults.objectForKey(KXVersionListing::KXVersionCollectionViewSortOrdering);
    // Writing back in the destructor restores the sort even when a failed ASSERT leaves the test
    // early.
    ~KXStoredStacksSortScope()
    {
        defaults.setObject(key, KXVersionListing::KXVersionCollectionViewSortKey);
        defaults.setObject(ordering, KXVersionListing::KXVersionCollectionViewSortOrdering);
    }
};

// Once constructed, the controllers are connected but nothing is grouped yet: stackForVersion()
// still gives null. A test that reads stacks, items or rows first calls recreateStacks() or
// recreateRepresentations().
struct KXStacksLibrary
{
    // Has to stay the first member. It then reads the stored sort before the constructor body
    // sorts the listing, and writes it back last, after both controllers have been released.
    KXStoredStacksSortScope storedSort;
    KXStacksLibrary()
    {
        KDManagedObjectContext* c = library.context.get();
        kxInsertFixedFolders(c);
        project = insertNewProjectWithName(c, QStringLiteral("P"));
        folder = insertNewFolderWithParent(c, project, QStringLiteral("F"));
        const KXFolderRef x = insertNewMediaBinWithParent(c, folder, QStringLiteral("X"));
        const KXFolderRef y = insertNewMediaBinWithParent(c, folder, QStringLiteral("Y"));
        clipA = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        clipA->setName(QStringLiteral("A"));
        clipB = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        clipB->setName(QStringLiteral("B"));
        // The two versions of clip A are deliberately not neighbours in the listing: with B1
        // between them, grouping has to gather A1 and A2 across a gap.
        a1 = insertNewVersionWithResourceOwner(c, clipA, x->mediaBinInfo());
        b1 = insertNewVersionWithResourceOwner(c, clipB, x->mediaBinInfo());
        a2 = insertNewVersionWithResourceOwner(c, clipA, y->mediaBinInfo());
        // Fixed dates one minute apart (9:00, 9:01, 9:02 UTC) leave no ties, so the ascending sort
        // gives A1, B1, A2 on every run.
        const QDateTime base(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
        a1->setCreationDate(base);
        b1->setCreationDate(base.addSecs(60));
        a2->setCreationDate(base.addSecs(120));
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(c->save());
        selection = std::make_shared<KXSelectionController>(library.context);
        selection->initSingleton();
        selection->setCurrentProject(project);
        selection->setCurrentFolder(folder);
        // Sorting comes before the stacks controller wakes, since waking hands the order in force
        // to the grid and the table. SortOrderMakesOneRoundTrip relies on finding it there.
        selection->sortVersionsWithSortDescriptors({KPSortDescriptor(QStringLiteral("creationDate"), true)});
        stacks = std::make_shared<KXVersionStacksController>(selection);
        stacks->awakeFromNib();
    }
    // Compares by identity with a1 and a2 and calls everything else "B1", so it must be given only
    // the three versions of this library. Another version, or null, would also read as "B1".
    QString nameOf(const KXVersionRef& version) const
    {
        return version == a1 ? QStringLiteral("A1") : version == a2 ? QStringLiteral("A2") : QStringLiteral("B1");
    }
    // "A1:4 B1:0": the grid's arranged items with their styles.
    QString items() const
    {
        QStringList shown;
        for (const QVariant& value : stacks->collectionViewItemController()->arrangedObjects()) {
            auto item = kpObjectFromValue<KXVersionCollectionViewRepresentation>(value);
            shown.append(nameOf(item->version()) + QLatin1Char(':') + QString::number(item->stackStyle()));
        }
        return shown.join(QLatin1Char(' '));
    }
    // "A1(A2) B1": the table's arranged rows.
    QString rows() const
    {
        QStringList shown;
        for (const auto& node : stacks->outlineViewTreeController()->arrangedRoot()->childNodes()) {
            QString row = nameOf(kpObjectFromValue<KXVersionOutlineViewRepresentation>(node->representedObject())->version());
            QStringList children;
            for (const auto& child : node->childNodes())
                children.append(
                    nameOf(kpObjectFromValue<KXVersionOutlineViewRepresentation>(child->representedObject())->version()));
            if (!children.isEmpty())
                row += QLatin1Char('(') + children.join(QLatin1Char(' ')) + QLatin1Char(')');
            shown.append(row);
        }
        return shown.join(QLatin1Char(' '));
    }
    QString selectedItems() const
    {
        QStringList names;
        for (const QVariant& value : stacks->collectionViewItemController()->selectedObjects())
            names.append(nameOf(kpObjectFromValue<KXVersionCollectionViewRepresentation>(value)->version()));
        return names.join(QLatin1Char(' '));
    }
    // Flattens parent and child rows into one list, so "A2" here can be a child row. Tests that
    // care about the level compare index paths instead.
    QString selectedRows() const
    {
        QStringList names;
        for (const QVariant& value : stacks->outlineViewTreeController()->selectedObjects())
            names.append(nameOf(kpObjectFromValue<KXVersionOutlineViewRepresentation>(value)->version()));
        return names.join(QLatin1Char(' '));
    }

    // Declared ahead of everything taken from its context, so that in reverse order the
    // controllers and version references are released before the library itself.
    KXLibraryFixture library;
    KXFolderRef project, folder;
    KXVideoClipRef clipA, clipB;
    KXVersionRef a1, a2, b1;
    std::shared_ptr<KXSelectionController> selection;
    std::shared_ptr<KXVersionStacksController> stacks;
};

// Keeps a missing list apart from an empty one: no value gives "none", a list without items gives
// an empty string. An empty stack is expected to have no list at all.
QString kxStyles(const std::optional<QList<KXVersionCollectionViewRepresentationRef>>& items)
{
    if (!items)
        return QStringLiteral("none");
    QStringList styles;
    for (const auto& item : *items)
        styles.append(QString::number(item->stackStyle()));
    return styles.join(QLatin1Char(' '));
}

} // namespace

TEST(KXVersionsStack, StylesFoldingAndAnnouncementsBySize)
{
    KXStacksLibrary lib;
    // Belongs to clip B and is put in no stack at first, which makes it the outsider for the
    // membership check and later the replacement in the mutator steps.
    const KXVersionRef extra = insertNewVersionWithResourceOwner(lib.library.context.get(), lib.clipB,
                                                                 lib.folder->children().first()->mediaBinInfo());
    struct Case
    {
        QList<KXVersionRef> versions;
        QString unfolded, folded;
        int announcements;
    };
    const QList<Case> cases{
        {{}, QStringLiteral("none"), QStringLiteral("none"), 0},
        {{lib.a1}, QStringLiteral("0"), QStringLiteral("0"), 0},
        {{lib.a1, lib.a2}, QStringLiteral("1 3"), QStringLiteral("4"), 1},
        {{lib.a1, lib.b1, lib.a2}, QStringLiteral("1 2 3"), QStringLiteral("4"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.versions.size());
        auto stack = KXVersionsStack::create(c.versions);
        EXPECT_EQ(kxStyles(stack->visibleBrowserItems()), c.unfolded);
        int announced = 0;
        KPKeyValueObservation folding = kpObserve(stack.get(), QStringLiteral("isFolded"), 0, [&](auto&&...) { ++announced; });
        stack->setFolded(true);
        // Folding takes effect only with two or more versions. For an empty stack or a single
        // version the call leaves isFolded false and announces nothing.
        EXPECT_EQ(stack->isFolded(), c.versions.size() > 1);
        EXPECT_EQ(kxStyles(stack->visibleBrowserItems()), c.folded);
        stack->setFolded(true); // the value it has: no announcement
        // Checked before unfolding, because that is a real change too and would raise the count;
        // up to here only the first setFolded(true) may count.
        EXPECT_EQ(announced, c.announcements);
        stack->setFolded(false);
        EXPECT_EQ(kxStyles(stack->visibleBrowserItems()), c.unfolded);
        for (const auto& item : stack->allBrowserItems())
            EXPECT_EQ(item->stack(), stack);
    }

    // A foreign version is logged and styled single.
    auto log = std::make_shared<KXCollectingAppender>();
    auto stack = KXVersionsStack::create({lib.a1, lib.a2});
    // Collection covers only the one call, so the message looked up afterwards must come from it.
    log->start();
    EXPECT_EQ(stack->representationStyleForVersion(extra), KXStackStyleSingle);
    log->stop();
    EXPECT_EQ(log->levelOfMessage(QStringLiteral("This Version is not a member of this stack.")), 0);

    // Indexed mutators announce the one index and keep items in step, without recomputing the
    // visible items.
    QList<std::pair<KPKeyValueChangeKind, QList<qsizetype>>> changes;
    KPKeyValueObservation listening =
        kpObserve(stack.get(), QStringLiteral("versions"), 0, [&](const QString&, KPObject*, const KPKeyValueChange& change) {
            changes.append({change.kind, change.indexes});
        });
    // The three edits run on one list: A1 A2 becomes A1 B1 A2, then A1 B1 extra, then B1 extra.
    // Each index refers to the list as the edit before left it.
    stack->insertObjectInVersionsAtIndex(lib.b1, 1);
    stack->replaceObjectInVersionsAtIndex(2, extra);
    stack->removeObjectFromVersionsAtIndex(0);
    EXPECT_EQ(changes.size(), 3);
    EXPECT_EQ(changes[0], std::make_pair(KPKeyValueChangeKind::Insertion, QList<qsizetype>{1}));
    EXPECT_EQ(changes[1], std::make_pair(KPKeyValueChangeKind::Replacement, QList<qsizetype>{2}));
    EXPECT_EQ(changes[2], std::make_pair(KPKeyValueChangeKind::Removal, QList<qsizetype>{0}));
    ASSERT_EQ(stack->allBrowserItems().size(), 2);
    EXPECT_EQ(stack->allBrowserItems()[0]->version(), lib.b1);
    EXPECT_EQ(stack->allBrowserItems()[1]->version(), extra);
    // Still the styles of the old pair A1 and A2. The new pair would read "1 3" as well, so the
    // check of the first version is what shows that the list is the earlier one.
    EXPECT_EQ(kxStyles(stack->visibleBrowserItems()), QStringLiteral("1 3"));
    EXPECT_EQ(stack->visibleBrowserItems()->first()->version(), lib.a1); // not yet recomputed
    stack->updateVisibleBrowserItems();
    EXPECT_EQ(stack->visibleBrowserItems()->first()->version(), lib.b1);
}

TEST(KXVersionsStack, AFoldedStacksShownItemStaysItsFirstItem)
{
    KXStacksLibrary lib;
    // Asks the stack to append its visible items and expects exactly one. It returns a value, so a
    // fatal assertion is not possible inside; value(0) gives an invalid QVariant when nothing was
    // appended, and the caller checks for null.
    const auto shownItem = [](const KXVersionsStackRef& stack) {
        QVariantList values;
        EXPECT_EQ(stack->appendVisibleBrowserItems(values), 1);
        return kpObjectFromValue<KXVersionCollectionViewRepresentation>(values.value(0));
    };
    // Items made on demand: the one a folded stack shows is the first of all items later on.
    auto stack = KXVersionsOwnerStack::createAppending(lib.clipA, {lib.a1, lib.a2, lib.b1});
    // Folded before any item is asked for, so the shown item is the first one made and the others
    // follow only later.
    stack->setFolded(true);
    const auto shown = shownItem(stack);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->version(), lib.a1);
    EXPECT_EQ(shown->stackStyle(), KXStackStyleFolded);
    EXPECT_EQ(shown->stack(), stack);
    EXPECT_EQ(stack->visibleBrowserItems()->value(0), shown);
    stack->setFolded(false);
    EXPECT_EQ(kxStyles(stack->visibleBrowserItems()), QStringLiteral("1 2 3"));
    // The same object, not an equal one: unfolding restyles the existing item from 4 to 1 and adds
    // the others after it.
    EXPECT_EQ(stack->allBrowserItems().value(0), shown);

    // A version inserted before it, or versions set in another number, move or replace it.
    auto inserted = KXVersionsOwnerStack::createAppending(lib.clipA, {lib.a1, lib.a2});
    inserted->setFolded(true);
    const auto first = shownItem(inserted);
    // The existing item must follow its version. A1 moves from index 0 to 1 and keeps its item,
    // while B1 gets one of its own at the front.
    inserted->insertObjectInVersionsAtIndex(lib.b1, 0);
    ASSERT_EQ(inserted->allBrowserItems().size(), 3);
    EXPECT_EQ(inserted->allBrowserItems()[0]->version(), lib.b1);
    EXPECT_EQ(inserted->allBrowserItems()[1], first);
    auto reset = KXVersionsOwnerStack::createAppending(lib.clipA, {lib.a1, lib.a2});
    reset->setFolded(true);
    const auto old = shownItem(reset);
    // Going from two versions to three replaces the items, so the old first item must not reappear
    // in front with A1's version in it.
    reset->setVersions({lib.b1, lib.a2, lib.a1});
    reset->updateVisibleBrowserItems();
    EXPECT_EQ(reset->visibleBrowserItems()->value(0)->version(), lib.b1);
    EXPECT_NE(reset->allBrowserItems().value(0), old);
}

TEST(KXVersionStacksController, GroupsTheListingAndFoldsInTheGrid)
{
    KXStacksLibrary lib;
    ASSERT_EQ(lib.selection->versions(), (QList<KXVersionRef>{lib.a1, lib.b1, lib.a2}));
    KXVersionStacksController& s = *lib.stacks;
    EXPECT_EQ(s.stackForVersion(lib.a1), nullptr);

    QList<std::pair<QString, const void*>> posted;
    // Observers are registered with the address of posted as owner, which is how they are all
    // removed at the end. No sender is named, as the recreate notification carries the controller
    // and the fold ones carry the stack.
    const auto listen = [&](const QString& name) {
        return KPNotificationCenter::defaultCenter().addObserver(
            name, nullptr,
            [&](const KPNotification& n) {
                posted.append({n.name, n.object});
            },
            &posted);
    };
    listen(KXVersionStacksControllerDidRecreateStacksNotification);
    listen(KXVersionStacksControllerDidFoldStackNotification);
    listen(KXVersionStacksControllerDidUnfoldStackNotification);

    s.recreateStacks();
    // With stacks already present the second call does nothing, which is why just one notification
    // is expected.
    s.recreateStacks();
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].second, &s);
    // Stacks stand in the order in which their clips first appear in the listing: A1 opens stack
    // A, B1 opens stack B, and A2 joins the first.
    ASSERT_EQ(s.versionStacks()->size(), 2);
    const KXVersionsOwnerStackRef a = s.versionStacks()->at(0);
    EXPECT_EQ(a->owner(), lib.clipA);
    EXPECT_EQ(a->versions(), (QList<KXVersionRef>{lib.a1, lib.a2}));
    EXPECT_EQ(s.versionStacks()->at(1)->versions(), QList<KXVersionRef>{lib.b1});
    EXPECT_EQ(s.stackForVersion(lib.a2), a);

    // A new stack of two starts folded in the grid, hence one item of style 4 for A1. The table
    // ignores folding and lists A2 beneath A1.
    s.recreateRepresentations();
    EXPECT_EQ(lib.items(), QStringLiteral("A1:4 B1:0"));
    EXPECT_EQ(lib.rows(), QStringLiteral("A1(A2) B1"));
    EXPECT_EQ(s.parentVersionOutlineViewRepresentationForVersionStack(a),
              s.outlineViewTreeController()->arrangedRoot()->childNodes().first().get());
    // A2 is the second version of its stack but the first child: A1 is the root row itself, so the
    // path is root 0, child 0.
    EXPECT_EQ(
        KXVersionStacksController::indexPathForVersion(lib.a2, s.outlineViewTreeController()->arrangedRoot()->childNodes()),
        (KPIndexPath{0, 0}));

    // The grid is sorted by "version.creationDate" (A1, B1, A2), yet an unfolded stack stays
    // together where its item was.
    posted.clear();
    // Plain sorting by date would give A1 B1 A2. The expected A1 A2 B1 shows that the stack's
    // place outranks the sort within the grid.
    s.unfoldStack(a);
    EXPECT_EQ(lib.items(), QStringLiteral("A1:1 A2:3 B1:0"));
    s.unfoldStack(a); // already unfolded
    s.foldStack(a);
    EXPECT_EQ(lib.items(), QStringLiteral("A1:4 B1:0"));
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted[0], std::make_pair(KXVersionStacksControllerDidUnfoldStackNotification, (const void*)a.get()));
    EXPECT_EQ(posted[1], std::make_pair(KXVersionStacksControllerDidFoldStackNotification, (const void*)a.get()));

    // Showing the table again rebuilds nothing until the stacks are rebuilt.
    const QVariant rowsBefore = s.outlineViewTreeController()->content();
    s.recreateOutlineViewRepresentations();
    EXPECT_TRUE(kpObjectFromValue(s.outlineViewTreeController()->content().toList().first()) ==
                kpObjectFromValue(rowsBefore.toList().first()));
    s.invalidateStacks();
    EXPECT_FALSE(s.versionStacks().has_value());
    // No recreateStacks() is needed in between: after invalidation, asking for the rows groups the
    // listing again and makes new row objects.
    s.recreateOutlineViewRepresentations();
    EXPECT_FALSE(kpObjectFromValue(s.outlineViewTreeController()->content().toList().first()) ==
                 kpObjectFromValue(rowsBefore.toList().first()));
    KPNotificationCenter::defaultCenter().removeObserversOwnedBy(&posted);
}

TEST(KXVersionStacksController, KeepsTheThreeSelectionsInStepWithoutLoops)
{
    KXStacksLibrary lib;
    KXVersionStacksController& s = *lib.stacks;
    s.recreateRepresentations();
    // One counter for each of the three selections. A change that echoed back from a view would
    // show as a second announcement even where the final selection is right.
    int itemChanges = 0, rowChanges = 0, selectionChanges = 0;
    KPKeyValueObservation items = kpObserve(s.collectionViewItemController().get(), QStringLiteral("selectionIndexes"), 0,
                                            [&](auto&&...) { ++itemChanges; });
    KPKeyValueObservation rows = kpObserve(s.outlineViewTreeController().get(), QStringLiteral("selectionIndexPaths"), 0,
                                           [&](auto&&...) { ++rowChanges; });
    KPKeyValueObservation chosen =
        kpObserve(lib.selection.get(), QStringLiteral("selectedVersionIndexes"), 0, [&](auto&&...) { ++selectionChanges; });

    // A2 hidden in the folded stack: no grid item, its child row in the table.
    lib.selection->setSelectedVersions(QList<KXVersionRef>{lib.a2});
    EXPECT_EQ(lib.selectedItems(), QString());
    EXPECT_EQ(lib.selectedRows(), QStringLiteral("A2"));
    EXPECT_EQ(selectionChanges, 1);
    // Nothing is selected in the grid before or after, so an announcement is allowed but not
    // required.
    EXPECT_LE(itemChanges, 1);
    EXPECT_EQ(rowChanges, 1);
    // Unfolding gives A2 an item, and the selection held by the selection controller is applied to
    // the grid again without a new choice.
    s.unfoldStack(s.versionStacks()->first());
    EXPECT_EQ(lib.selectedItems(), QStringLiteral("A2"));

    // Selecting the folded item selects only the stack's first version.
    s.foldStack(s.versionStacks()->first());
    // Reset only after folding, since folding removes A2's item and may itself change the grid's
    // selection.
    itemChanges = rowChanges = selectionChanges = 0;
    s.collectionViewItemController()->setSelectionIndexes({0});
    EXPECT_EQ(lib.selection->selectedVersions(), QList<KXVersionRef>{lib.a1});
    EXPECT_EQ(lib.selectedRows(), QStringLiteral("A1"));
    EXPECT_EQ(itemChanges, 1);
    EXPECT_EQ(rowChanges, 1);
    EXPECT_EQ(selectionChanges, 1);

    // A row of the table reaches the selection controller and the grid.
    itemChanges = rowChanges = selectionChanges = 0;
    // The path with the single index 1 is the second root row, B1.
    s.outlineViewTreeController()->setSelectionIndexPaths({KPIndexPath{1}});
    EXPECT_EQ(lib.selection->selectedVersions(), QList<KXVersionRef>{lib.b1});
    EXPECT_EQ(lib.selectedItems(), QStringLiteral("B1"));
    EXPECT_EQ(itemChanges, 1);
    EXPECT_EQ(rowChanges, 1);
    EXPECT_EQ(selectionChanges, 1);
}

// The rows and items of the listed versions are looked up from where grouping put them while
// the listing and the contents are those built; after any of them changes, from the contents.
TEST(KXVersionStacksController, SelectionFindsRowsAndItemsAfterTheContentsChange)
{
    KXStacksLibrary lib;
    KXVersionStacksController& s = *lib.stacks;
    s.recreateRepresentations();
    // Selects the first version alone before selecting all three, so the second call is a real
    // change and the views are brought up to date even if everything was selected already.
    const auto selectAll = [&] {
        lib.selection->setSelectedVersionIndexes(KPIndexSet{0});
        lib.selection->setSelectedVersionIndexes(KPIndexSet::indexSetWithIndexesInRange(0, 3));
    };
    selectAll(); // listing A1, B1, A2
    EXPECT_EQ(lib.selectedItems(), QStringLiteral("A1 B1"));
    // Rows come in listing order, not in the table's order, which would be A1 A2 B1. A2 counts as
    // selected here although the folded stack hides it from the grid.
    EXPECT_EQ(lib.selectedRows(), QStringLiteral("A1 B1 A2"));

    // The grid unfolded: every listed version has its item.
    s.unfoldStack(s.versionStacks()->first());
    selectAll();
    EXPECT_EQ(lib.selectedItems(), QStringLiteral("A1 A2 B1"));

    // The table sorted by its own column: a new listing and new rows.
    s.outlineViewTreeController()->setSortDescriptors({KPSortDescriptor(QStringLiteral("version.owner.name"), false)});
    ASSERT_EQ(lib.rows(), QStringLiteral("B1 A1(A2)"));
    lib.selection->setSelectedVersions(QList<KXVersionRef>{lib.a2});
    EXPECT_EQ(lib.selectedRows(), QStringLiteral("A2"));
    EXPECT_EQ(s.outlineViewTreeController()->selectionIndexPaths(), QList<KPIndexPath>{(KPIndexPath{1, 0})});

    // A stack changed after grouping: the table shows it as it is now.
    s.invalidateStacks();
    s.recreateStacks();
    // Stack A is at index 1 under the current sort. The listing still contains A2, so selecting
    // all three versions now includes one without a row or item, which has to be passed over.
    s.versionStacks()->at(1)->removeObjectFromVersionsAtIndex(1); // A2 leaves stack A
    // The stacks exist, so they are used as edited; grouping them anew would bring A2 back.
    s.recreateRepresentations();
    ASSERT_EQ(lib.rows(), QStringLiteral("B1 A1"));
    selectAll();
    EXPECT_EQ(lib.selectedRows(), QStringLiteral("B1 A1"));
    EXPECT_EQ(lib.selectedItems(), QStringLiteral("B1 A1"));
}

// A run of listed rows takes its rows as one slice of those recorded at building, any other set
// row by row: both give the rows and items of exactly the selected versions, in any order of use.
TEST(KXVersionStacksController, RunsAndScatteredSelectionsFindTheirRowsAndItems)
{
    KXStacksLibrary lib;
    lib.stacks->recreateRepresentations(); // listing A1, B1, A2; rows A1(A2) B1
    // Indexes refer to the listing. For 1 and 2 these are B1 and A2: both have rows, but only B1
    // has a grid item. The same run is repeated last, to be found again after scattered and single
    // selections.
    const struct
    {
        KPIndexSet indexes;
        QString items;
        QString rows;
    } cases[] = {
        {KPIndexSet{1, 2}, QStringLiteral("B1"), QStringLiteral("B1 A2")},
        {KPIndexSet{0, 1, 2}, QStringLiteral("A1 B1"), QStringLiteral("A1 B1 A2")},
        {KPIndexSet{0, 2}, QStringLiteral("A1"), QStringLiteral("A1 A2")},
        {KPIndexSet{2}, QString(), QStringLiteral("A2")},
        {KPIndexSet{0, 1}, QStringLiteral("A1 B1"), QStringLiteral("A1 B1")},
        {KPIndexSet{1, 2}, QStringLiteral("B1"), QStringLiteral("B1 A2")},
    };
    for (const auto& c : cases) {
        lib.selection->setSelectedVersionIndexes(c.indexes);
        EXPECT_EQ(lib.selectedItems(), c.items) << c.rows.toStdString();
        EXPECT_EQ(lib.selectedRows(), c.rows);
    }
}

TEST(KXVersionStacksController, SortOrderMakesOneRoundTrip)
{
    KXStacksLibrary lib;
    KXVersionStacksController& s = *lib.stacks;
    // At waking, the selection controller's order reached both views, prefixed.
    EXPECT_EQ(s.outlineViewTreeController()->sortDescriptors().first(),
              KPSortDescriptor(QStringLiteral("version.creationDate"), true));

    int treeSorts = 0;
    KPKeyValueObservation counting =
        kpObserve(s.outlineViewTreeController().get(), QStringLiteral("sortDescriptors"), 0, [&](auto&&...) { ++treeSorts; });
    // The key loses its prefix on the way to the selection controller and regains it on the way
    // back: "version.owner.name" is stored as "owner.name" and returns to both views with the
    // tie-breaks behind it.
    s.outlineViewTreeController()->setSortDescriptors({KPSortDescriptor(QStringLiteral("version.owner.name"), false)});
    const QList<KPSortDescriptor> chosen = lib.selection->versionSortDescriptors();
    ASSERT_GT(chosen.size(), 1); // with the selection controller's tie-breaks
    EXPECT_EQ(chosen.first(), KPSortDescriptor(QStringLiteral("owner.name"), false));
    EXPECT_EQ(lib.selection->versions()->first()->owner(), lib.clipB);
    for (const auto& descriptors :
         {s.outlineViewTreeController()->sortDescriptors(), s.collectionViewItemController()->sortDescriptors()}) {
        // Fatal, because the loop below indexes both lists by the length of chosen.
        ASSERT_EQ(descriptors.size(), chosen.size());
        for (qsizetype i = 0; i < chosen.size(); ++i) {
            EXPECT_EQ(descriptors[i].key(), QStringLiteral("version.") + chosen[i].key());
            EXPECT_EQ(descriptors[i].ascending(), chosen[i].ascending());
        }
    }
    EXPECT_EQ(treeSorts, 2); // the table's own choice and the full list coming back

    // A key without the prefix is taken as it is.
    s.outlineViewTreeController()->setSortDescriptors({KPSortDescriptor(QStringLiteral("creationDate"), false)});
    EXPECT_EQ(lib.selection->versionSortDescriptors().first(), KPSortDescriptor(QStringLiteral("creationDate"), false));
}
