/*
 * Checks the array and tree controllers, which filter and sort their content, and the item models
 * that show the result. Content goes in through setContent or setContentInArrangedOrder and comes
 * out as arranged objects or tree nodes; the selection is kept as positions in that arrangement,
 * yet has to stay with the same objects when the positions shift. Many expectations compare names,
 * and others apply the predicate and sort descriptors outside the controller. Each call of
 * sampleItems makes new objects, so a test that compares the objects themselves holds on to one
 * list.
 */
#include "platform/core/KPKeyValueObserving.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPArrayModel.h"
#include "platform/ui/KPBinding.h"
#include "platform/ui/KPTreeController.h"
#include "platform/ui/KPTreeModel.h"
#include "platform/ui/tests/KPTestObjects.h"

#include <array>
#include <gtest/gtest.h>

namespace {
QVariantList sampleItems()
{
    // Chosen for ties and awkward cases: two objects are named alpha, the ages 30 and 12 each
    // occur twice, and the capital in Charlie makes case-sensitive and case-insensitive orders
    // differ.
    return {kpTestItem(QStringLiteral("delta"), 30), kpTestItem(QStringLiteral("alpha"), 30),
            kpTestItem(QStringLiteral("Charlie"), 12), kpTestItem(QStringLiteral("bravo"), 45),
            kpTestItem(QStringLiteral("echo"), 12), kpTestItem(QStringLiteral("alpha"), 7)};
}
// Roots A and B, B with the children C and D, set as the controller's content: {a, b, c, d}.
std::array<QVariant, 4> kpSampleTree(KPTreeController& controller)
{
    // The children are made first because B takes them when it is created; the result is still
    // returned as a, b, c, d.
    const QVariant c = kpTestItem(QStringLiteral("C"));
    const QVariant d = kpTestItem(QStringLiteral("D"));
    const QVariant a = kpTestItem(QStringLiteral("A"));
    const QVariant b = kpTestItem(QStringLiteral("B"), 0, {c, d});
    controller.setChildrenKeyPath(QStringLiteral("children"));
    controller.setContent(QVariantList{a, b});
    return {a, b, c, d};
}
} // namespace

TEST(KPArrayController, ArrangedObjectsMatchPredicateEvaluationAndSortDescriptorOrder)
{
    struct Case
    {
        QList<KPSortDescriptor> sort;
        QString predicate; // empty: no filter
    };
    // The predicates cover no filter, a partial one and one that leaves nothing: the highest age
    // is 45, so "age > 100" gives an empty arrangement. "age >= 12" drops just the alpha aged 7.
    const QList<Case> cases{
        {{}, QString()},
        {{KPSortDescriptor(QStringLiteral("name"))}, QString()},
        {{KPSortDescriptor(QStringLiteral("age"), false), KPSortDescriptor(QStringLiteral("name"))}, QString()},
        {{KPSortDescriptor(QStringLiteral("name"), true, KPSortComparison::CaseInsensitiveCompare)},
         QStringLiteral("age >= 12")},
        {{KPSortDescriptor(QStringLiteral("age"))}, QStringLiteral("name BEGINSWITH[c] 'a' OR name CONTAINS 'h'")},
        {{KPSortDescriptor(QStringLiteral("name"), false)}, QStringLiteral("age > 100")},
    };
    const QVariantList items = sampleItems();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.predicate.toStdString());
        KPArrayController controller;
        controller.setContent(items);
        controller.setSortDescriptors(c.sort);
        KPPredicateRef predicate;
        if (!c.predicate.isEmpty()) {
            predicate = KPPredicate::predicateWithFormat(c.predicate);
            ASSERT_TRUE(predicate);
            controller.setFilterPredicate(predicate);
        }
        // The expected result is worked out without the controller, filtering first and sorting
        // after.
        const QVariantList filtered = predicate ? predicate->filteredArray(items) : items;
        EXPECT_EQ(kpTestNames(controller.arrangedObjects()),
                  kpTestNames(KPSortDescriptor::sortedArray(filtered, c.sort)));
    }
}

TEST(KPArrayController, SelectionFollowsTheObjectsAcrossRearrangingAndIsObservable)
{
    KPArrayController controller;
    const QVariantList items = sampleItems();
    controller.setContent(items);
    int selectionChanges = 0;
    KPKeyValueObservation observation = kpObserve(&controller, QStringLiteral("selectionIndexes"), 0,
                                                  [&](const QString&, KPObject*, const KPKeyValueChange&) {
                                                      ++selectionChanges;
                                                  });
    // The second 3 is a duplicate and 99 lies beyond the six objects, so {0, 3} remains: delta and
    // bravo.
    EXPECT_TRUE(controller.setSelectionIndexes({3, 0, 3, 99}));
    EXPECT_EQ(controller.selectionIndexes(), (QList<qsizetype>{0, 3}));
    // Setting the same selection again returns false and sends no notification, so the count stays
    // at 1.
    EXPECT_FALSE(controller.setSelectionIndexes({0, 3}));
    EXPECT_EQ(selectionChanges, 1);

    // Sorting by name moves both objects. They stay selected and are now listed in the new order,
    // bravo before delta.
    controller.setSortDescriptors({KPSortDescriptor(QStringLiteral("name"))});
    EXPECT_EQ(kpTestNames(controller.selectedObjects()), (QStringList{QStringLiteral("bravo"), QStringLiteral("delta")}));
    // bravo is 45 and drops out of the arrangement, and with it out of the selection.
    controller.setFilterPredicate(KPPredicate::predicateWithFormat(QStringLiteral("age < 40")));
    EXPECT_EQ(kpTestNames(controller.selectedObjects()), QStringList{QStringLiteral("delta")});

    // Removing an arranged object takes it out of the content too, and the selection does not pass
    // to a neighbour.
    controller.removeObject(controller.selectedObjects().front());
    EXPECT_TRUE(controller.selectionIndexes().isEmpty());
    EXPECT_EQ(controller.content().size(), items.size() - 1);
}

// Indexes already ascending are taken as given; others are sorted, and any outside the arranged
// objects left out, whatever the order.
TEST(KPArrayController, SelectionIndexesAreAscendingDistinctAndWithinTheArrangedObjects)
{
    KPArrayController controller;
    controller.setContent(sampleItems());
    const qsizetype count = controller.arrangedObjects().size();
    // With six objects, {1, 6, 11} keeps just 1. Lists that already ascend still need the range
    // check at both ends, as {-3, -1, 2} shows.
    const struct
    {
        QList<qsizetype> given;
        QList<qsizetype> kept;
    } cases[] = {
        {{0, 2, 3}, {0, 2, 3}}, {{3, 0, 2}, {0, 2, 3}}, {{1, count, count + 5}, {1}}, {{-3, -1, 2}, {2}},
        {{2, 2, 1}, {1, 2}},    {{count, 0}, {0}},      {{count + 1, count + 2}, {}}, {{}, {}},
    };
    for (const auto& c : cases) {
        // The return value is not checked, because neighbouring cases can end in the same
        // selection: the first two both give {0, 2, 3}, which is no change the second time.
        controller.setSelectionIndexes(c.given);
        EXPECT_EQ(controller.selectionIndexes(), c.kept) << ::testing::PrintToString(c.given);
    }
}

// Many selected objects are found by their positions in the new arrangement: the same answer
// as a search for each, objects listed twice taking their first place.
TEST(KPArrayController, ManySelectedObjectsFollowANewContent)
{
    KPArrayController controller;
    QVariantList items;
    // The numbers are padded to two digits, so that sorting by name gives the same order as
    // sorting by number.
    for (int i = 0; i < 20; ++i)
        items.append(kpTestItem(QStringLiteral("item %1").arg(i, 2, 10, QLatin1Char('0')), i));
    controller.setContent(items);
    QList<qsizetype> chosen;
    for (qsizetype i = 0; i < 20; i += 2)
        chosen.append(i); // ten of them
    ASSERT_TRUE(controller.setSelectionIndexes(chosen));
    // Reversed, "item 01" and "item 00" dropped, "item 19" listed twice.
    QVariantList content(items.rbegin(), items.rend() - 2);
    content.append(items[19]);
    controller.setContentInArrangedOrder(content);
    // Of the ten even items chosen, item 00 is gone; the remaining nine run from 18 down to 02 in
    // the reversed content.
    QStringList expected;
    for (int i = 18; i >= 2; i -= 2)
        expected.append(QStringLiteral("item %1").arg(i, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(kpTestNames(controller.selectedObjects()), expected);
    // The first ten positions hold items 19 down to 10. Sorted by name, item 02 comes to position
    // 0, so item 10 is at 8 and item 19 at 17. Its second listing at 18 is not selected.
    controller.setSelectionIndexes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    controller.setSortDescriptors({KPSortDescriptor(QStringLiteral("name"))});
    EXPECT_EQ(controller.selectionIndexes(), (QList<qsizetype>{8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
}

TEST(KPArrayController, SelectionProxyAnswersCommonValueOrMarkers)
{
    KPArrayController controller;
    controller.setContent(sampleItems());
    const auto selectionName = [&] { return controller.valueForKeyPath(QStringLiteral("selection.name")); };
    EXPECT_EQ(kpBindingMarkerOf(selectionName()), KPBindingMarker::NoSelection);
    // Positions 1 and 5 hold the two objects named alpha, so there is a common value; positions 0
    // and 1 hold delta and alpha and give the marker instead.
    controller.setSelectionIndexes({1, 5});
    EXPECT_EQ(selectionName().toString(), QStringLiteral("alpha"));
    controller.setSelectionIndexes({0, 1});
    EXPECT_EQ(kpBindingMarkerOf(selectionName()), KPBindingMarker::MultipleValues);
    // An unknown key answers with a marker of its own, even with objects selected.
    EXPECT_EQ(kpBindingMarkerOf(controller.valueForKeyPath(QStringLiteral("selection.noSuchKey"))),
              KPBindingMarker::NotApplicable);
    // Writing through the selection reaches both selected objects; had one kept its name, the next
    // read would give the marker for multiple values.
    controller.setValueForKeyPath(QStringLiteral("same"), QStringLiteral("selection.name"));
    EXPECT_EQ(selectionName().toString(), QStringLiteral("same"));
}

TEST(KPArrayModel, ShowsArrangedObjectsByColumnKeyPathAndResetsWithThem)
{
    KPArrayController controller;
    controller.setContent(sampleItems());
    // Each column pairs a header title with the key path its cells read and write.
    KPArrayModel model(controller, {{QStringLiteral("Name"), QStringLiteral("name")}, {QStringLiteral("Age"), QStringLiteral("age")}});
    EXPECT_EQ(model.rowCount(), 6);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Age"));
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    controller.setFilterPredicate(KPPredicate::predicateWithFormat(QStringLiteral("age == 12")));
    controller.setSortDescriptors({KPSortDescriptor(QStringLiteral("name"), false)});
    // One reset for the filter and one for the sorting, each rearranging the objects.
    EXPECT_EQ(resets, 2);
    ASSERT_EQ(model.rowCount(), 2);
    // Charlie and echo are the two aged 12; descending by name puts echo first.
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("echo"));
    EXPECT_EQ(model.data(model.index(1, 1)).toInt(), 12);
    // Row 2 is past the end, so index() gives an invalid index and data an invalid value.
    EXPECT_FALSE(model.data(model.index(2, 0)).isValid());
    QList<int> changedRows;
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex&) { changedRows << from.row(); });
    // The new age no longer matches "age == 12", yet the row stays where it is: changing a value
    // does not arrange the objects again. The edit is announced once.
    EXPECT_TRUE(model.setData(model.index(0, 1), 13));
    EXPECT_EQ(kpValueForKey(controller.arrangedObjects().front(), QStringLiteral("age")).toInt(), 13);
    EXPECT_EQ(changedRows, QList<int>{0});

    // A shown row announces a change of its object made elsewhere.
    kpObjectFromValue<KPTestItem>(controller.arrangedObjects()[1])->setKey(QStringLiteral("name"), QStringLiteral("Carla"));
    EXPECT_EQ(changedRows, (QList<int>{0, 1}));
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("Carla"));
}

TEST(KPTreeController, NodesFollowTheChildrenKeyPathAndSelectionByIndexPaths)
{
    KPTreeController controller;
    const auto [a, b, c, d] = kpSampleTree(controller);

    // An index path gives a position for each level from the root: {1, 1} is the second child of
    // the second root.
    KPTreeNode* nodeD = controller.nodeAtIndexPath({1, 1});
    ASSERT_NE(nodeD, nullptr);
    EXPECT_EQ(nodeD->representedObject(), d);
    EXPECT_TRUE(nodeD->isLeaf());
    EXPECT_FALSE(controller.nodeAtIndexPath({1})->isLeaf());
    EXPECT_EQ(nodeD->parentNode()->representedObject(), b);
    EXPECT_EQ(controller.nodeAtIndexPath({2}), nullptr);

    EXPECT_TRUE(controller.setSelectionIndexPaths({{1, 1}, {5}, {0}}));
    // The path {5} leads nowhere and is dropped. Unlike the array controller's indexes, the paths
    // keep the order in which they were given.
    EXPECT_EQ(controller.selectionIndexPaths(), (QList<KPIndexPath>{{1, 1}, {0}}));
    // A path given twice or leading out of the tree is left out, in any call: each call finds
    // the paths given twice afresh.
    const struct
    {
        QList<KPIndexPath> given;
        QList<KPIndexPath> kept;
    } cases[] = {
        {{{0}, {1, 0}, {0}, {1, 0}}, {{0}, {1, 0}}},
        {{{0}, {1, 0}, {0}, {1, 0}}, {{0}, {1, 0}}},
        {{{1, 0}, {0}}, {{1, 0}, {0}}},
        {{{0, 4}, {1, 0}, {1, 2}, {1}, {1, 0}}, {{1, 0}, {1}}},
        {{{}, {3}}, {}},
        {{{1, 1}, {0}}, {{1, 1}, {0}}},
    };
    for (const auto& c : cases) {
        controller.setSelectionIndexPaths(c.given);
        EXPECT_EQ(controller.selectionIndexPaths(), c.kept) << ::testing::PrintToString(c.given);
    }
    // The last case above left {1, 1} and {0} selected, and the objects come in the order of those
    // paths.
    EXPECT_EQ(kpTestNames(controller.selectedObjects()), (QStringList{QStringLiteral("D"), QStringLiteral("A")}));
    // Building the nodes again keeps the paths that still lead to the same objects.
    controller.rearrangeObjects();
    EXPECT_EQ(controller.selectionIndexPaths(), (QList<KPIndexPath>{{1, 1}, {0}}));

    KPTreeModel model(controller, {{QStringLiteral("Name"), QStringLiteral("name")}});
    EXPECT_EQ(model.rowCount(), 2);
    const QModelIndex indexB = model.index(1, 0);
    EXPECT_EQ(model.rowCount(indexB), 2);
    const QModelIndex indexD = model.index(1, 0, indexB);
    EXPECT_EQ(model.data(indexD).toString(), QStringLiteral("D"));
    // Going up from D must give an index equal to the one reached from above, or views could not
    // match the two.
    EXPECT_EQ(model.parent(indexD), indexB);

    // A content that is no array makes an empty tree.
    controller.setContent(QStringLiteral("not an array"));
    // The model follows the controller's new content without being set up again.
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(controller.selectionIndexPaths().isEmpty());
}

TEST(KPArrayController, ReplacingArrangedObjectsPlacesThemWithoutArrangingAgain)
{
    KPArrayController controller;
    controller.setContent(sampleItems());
    controller.setSortDescriptors({KPSortDescriptor(QStringLiteral("age"))});
    // alpha(7) Charlie(12) echo(12) delta(30) alpha(30) bravo(45)
    controller.setSelectionIndexes({1, 5});
    const QVariant late = kpTestItem(QStringLiteral("late"), 99);
    const QVariant early = kpTestItem(QStringLiteral("early"), 1);
    // Replaces Charlie and echo. late and early stay in the order given, although their ages 99
    // and 1 would sort them elsewhere.
    controller.replaceArrangedObjects(1, 2, {late, early});
    EXPECT_EQ(kpTestNames(controller.arrangedObjects()), (QStringList{"alpha", "late", "early", "delta", "alpha", "bravo"}));
    EXPECT_EQ(kpTestNames(controller.selectedObjects()), QStringList{"bravo"});
    // Two objects went and two came, in the content as well as in the arrangement.
    EXPECT_EQ(controller.content().size(), 6);
    // Out-of-range positions are clamped; the next arranging sorts again.
    controller.replaceArrangedObjects(99, 3, {kpTestItem(QStringLiteral("tail"), 0)});
    EXPECT_EQ(kpTestNames(controller.arrangedObjects()).last(), QStringLiteral("tail"));
    controller.rearrangeObjects();
    EXPECT_EQ(kpTestNames(controller.arrangedObjects()).first(), QStringLiteral("tail"));
}

TEST(KPTreeController, SortDescriptorsOrderEveryLevel)
{
    KPTreeController controller;
    const auto [a, b, c, d] = kpSampleTree(controller);
    // Counts the notifications for sortDescriptors; setting them once must announce once.
    int announced = 0;
    KPKeyValueObservation observation =
        kpObserve(&controller, QStringLiteral("sortDescriptors"), 0, [&](auto&&...) { ++announced; });
    controller.setSortDescriptors({KPSortDescriptor(QStringLiteral("name"), false)});
    EXPECT_EQ(announced, 1);
    // Descending by name turns the roots into B, A and the children of B into D, C.
    EXPECT_EQ(controller.nodeAtIndexPath({0})->representedObject(), b);
    EXPECT_EQ(controller.nodeAtIndexPath({0, 0})->representedObject(), d);
    EXPECT_EQ(controller.nodeAtIndexPath({1})->representedObject(), a);
}

TEST(KPControllersInArrangedOrder, ContentAlreadyInOrderIsKeptFilteredAndSortedAgainOnlyOnRearranging)
{
    // Sorted by age, ties in content order: the arrangement setContent would give as well.
    KPArrayController array;
    array.setSortDescriptors({KPSortDescriptor(QStringLiteral("age"))});
    QVariantList sorted = sampleItems();
    array.setContent(sorted);
    // The arranged list becomes the content handed in below. It holds the same objects, so the
    // comparisons are by object and not just by name.
    sorted = array.arrangedObjects();
    array.setFilterPredicate(KPPredicate::predicateWithFormat(QStringLiteral("age >= 12")));
    array.setContentInArrangedOrder(sorted);
    EXPECT_EQ(array.arrangedObjects(), array.arrangeObjects(sorted));
    // Content handed out of order stays as given until the controller arranges again.
    QVariantList reversed(sorted.rbegin(), sorted.rend());
    array.setContentInArrangedOrder(reversed);
    // The filter still applies to content handed over this way; just the sorting is left out.
    EXPECT_EQ(array.arrangedObjects(), array.filteredObjects(reversed));
    array.rearrangeObjects();
    EXPECT_EQ(array.arrangedObjects(), array.arrangeObjects(reversed));
    // Guards the check above: the sorted order has to differ from the given one, or rearranging
    // could do nothing and still pass.
    EXPECT_NE(array.arrangedObjects(), array.filteredObjects(reversed));

    KPTreeController tree;
    const auto [a, b, c, d] = kpSampleTree(tree);
    tree.setSortDescriptors({KPSortDescriptor(QStringLiteral("name"), false)});
    // The descriptors ask for descending names, but A stays first, and C stays first among the
    // children of B: the order is taken as given at both levels.
    tree.setContentInArrangedOrder(QVariantList{a, b});
    EXPECT_EQ(tree.nodeAtIndexPath({0})->representedObject(), a);
    EXPECT_EQ(tree.nodeAtIndexPath({1, 0})->representedObject(), c);
    tree.rearrangeObjects();
    EXPECT_EQ(tree.nodeAtIndexPath({0})->representedObject(), b);
    EXPECT_EQ(tree.nodeAtIndexPath({0, 0})->representedObject(), d);
}
