/*
 * Checks how a tree controller turns content into nodes and how its item model reports changes to
 * Qt views. Content and sort descriptors go into the controller, nodes are made as levels are
 * asked for, and the model passes differences on as inserted rows, removed rows or layout changes.
 * The tests count those signals and check that nodes, selection, persistent indexes and expansion
 * follow their objects. A counter is created or cleared just before the step it measures, so that
 * setup isn't counted.
 */
#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPTreeController.h"
#include "platform/ui/KPTreeModel.h"
#include "platform/ui/tests/KPTestObjects.h"

#include <QAbstractItemModelTester>
#include <QTreeView>
#include <array>
#include <gtest/gtest.h>

namespace {

// A test item that counts how often its children are read.
class KPCountingTreeItem : public KPTestItem
{
public:
    // The counter is held by reference and shared by the items of a test, so it has to outlive
    // them.
    KPCountingTreeItem(const QString& name, QVariantList children, int& reads)
        : KPTestItem(name, 0, std::move(children)), mReads(reads)
    {
    }
    QVariant valueForKey(const QString& key) const override
    {
        // Raising the count is possible in a const method because the member is a reference to an
        // int elsewhere.
        if (key == QLatin1String("children"))
            ++mReads;
        return KPTestItem::valueForKey(key);
    }

private:
    int& mReads;
};

// The model's announcements, counted.
struct KPTreeModelSignals
{
    // The handlers hold this object's address, so it must not be copied or moved and has to live
    // as long as the model may signal.
    explicit KPTreeModelSignals(QAbstractItemModel& model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this] { ++inserted; });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this] { ++removed; });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, [this] { ++layouts; });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++resets; });
    }
    void clear() { inserted = removed = layouts = resets = 0; }
    int inserted = 0;
    int removed = 0;
    int layouts = 0;
    int resets = 0;
};

// Each call makes new objects, so two lists with the same names have no object in common.
QVariantList kpTreeItems(const QStringList& names)
{
    QVariantList items;
    for (const QString& name : names)
        items.append(kpTestItem(name));
    return items;
}

// Names are read through the model's display data, in row order, so they show what a view would
// show and not just what the controller holds.
QStringList kpTreeRowNames(const QAbstractItemModel& model, const QModelIndex& parent = {})
{
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row)
        names << model.index(row, 0, parent).data().toString();
    return names;
}

} // namespace

TEST(KPTreeArranging, ChildNodesAreMadeWhenFirstAskedFor)
{
    int reads = 0;
    QVariantList roots;
    for (int i = 0; i < 50; ++i)
        roots.append(kpObjectValue(std::make_shared<KPCountingTreeItem>(
            QString::number(i), kpTreeItems({QStringLiteral("x%1").arg(i), QStringLiteral("y%1").arg(i)}), reads)));
    KPTreeController controller;
    controller.setChildrenKeyPath(QStringLiteral("children"));
    controller.setSortDescriptors({KPSortDescriptor(QStringLiteral("name"), false)});
    KPTreeModel model(controller, {{QStringLiteral("Name"), QStringLiteral("name")}});
    controller.setContent(roots);
    EXPECT_EQ(model.rowCount(), 50);
    // The rows of the roots are there, yet no root has been asked for its children.
    EXPECT_EQ(reads, 0);

    // One root's children: read once, sorted like every level.
    const QModelIndex root = model.index(0, 0);
    // Names sort as text and downwards, so 9 comes first and 8 second, both ahead of 49.
    EXPECT_EQ(root.data().toString(), QStringLiteral("9"));
    EXPECT_TRUE(model.hasChildren(root));
    EXPECT_EQ(kpTreeRowNames(model, root), (QStringList{QStringLiteral("y9"), QStringLiteral("x9")}));
    EXPECT_FALSE(model.hasChildren(model.index(0, 0, root)));
    // The exact number is left open up to three; what counts is how much it grows from here.
    const int afterOne = reads;
    EXPECT_LE(afterOne, 3);
    // The second child of the first root. Its node was made above, so finding it by path reads
    // nothing again.
    ASSERT_NE(controller.nodeAtIndexPath({0, 1}), nullptr);
    EXPECT_EQ(controller.nodeAtIndexPath({0, 1})->indexPath(), (KPIndexPath{0, 1}));
    EXPECT_EQ(reads, afterOne);

    // Arranging again reads only the children already made.
    controller.rearrangeObjects();
    // One root of the fifty has had its children made, so one more read is expected and not fifty.
    EXPECT_EQ(reads, afterOne + 1);

    // Whether a row not opened has children is asked again after arranging.
    const QModelIndex other = model.index(1, 0);
    EXPECT_TRUE(model.hasChildren(other));
    // Row 1 shows the object named 8, which is entry 8 of the unsorted list.
    kpObjectFromValue<KPTestItem>(roots[8])->setKey(QStringLiteral("children"), QVariantList{});
    // The earlier answer is kept until the next arranging, so the emptied list isn't seen yet.
    EXPECT_TRUE(model.hasChildren(other));
    controller.rearrangeObjects();
    // The index is fetched again, since a plain QModelIndex must not be kept across a change of
    // the model.
    EXPECT_FALSE(model.hasChildren(model.index(1, 0)));
}

TEST(KPTreeArranging, ChangesAreToldAsRowsAndKeepNodesSelectionAndExpansion)
{
    KPTreeController controller;
    controller.setChildrenKeyPath(QStringLiteral("children"));
    QVariantList roots = kpTreeItems({"a", "b", "c", "d", "e"});
    const QVariant c1 = kpTestItem(QStringLiteral("c1"));
    const QVariant c2 = kpTestItem(QStringLiteral("c2"));
    // b is the one root with children, which gives the test a second level to follow.
    kpObjectFromValue<KPTestItem>(roots[1])->setKey(QStringLiteral("children"), QVariantList{c1, c2});
    controller.setContent(roots);
    KPTreeModel model(controller, {{QStringLiteral("Name"), QStringLiteral("name")}});
    // Checks the model's signals and indexes as they happen and ends the run at the first
    // violation, so a wrong row range fails here even if the final rows are right.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTreeView view;
    view.setModel(&model);
    view.expand(model.index(1, 0));
    KPTreeNode* nodeD = controller.nodeAtIndexPath({3});
    // d, and c2 under b. The view's own selection is set separately below and checked separately.
    controller.setSelectionIndexPaths({{3}, {1, 1}});
    view.selectionModel()->select(model.index(3, 0), QItemSelectionModel::Select);
    const QPersistentModelIndex persistentD = model.index(3, 0);
    KPTreeModelSignals told(model);

    // "c" leaves, "f" comes in front: two runs, no reset; "d" keeps its node, moves a row up
    // and stays selected; "b" stays expanded.
    controller.setContent(QVariantList{kpTestItem(QStringLiteral("f")), roots[0], roots[1], roots[3], roots[4]});
    EXPECT_EQ(kpTreeRowNames(model), (QStringList{"f", "a", "b", "d", "e"}));
    // The counts are inserted, removed, layouts and resets: one run for f at the front and one for
    // c.
    EXPECT_EQ((std::array{told.inserted, told.removed, told.layouts, told.resets}), (std::array{1, 1, 0, 0}));
    EXPECT_EQ(controller.nodeAtIndexPath({3}), nodeD);
    // d loses a row with c and gains one with f, so it ends at row 3 again.
    EXPECT_EQ(persistentD.row(), 3);
    // b went from row 1 to row 2, so the path of c2 starts with 2. The paths stay in the order in
    // which they were selected and are not sorted.
    EXPECT_EQ(controller.selectionIndexPaths(), (QList<KPIndexPath>{{3}, {2, 1}}));
    EXPECT_TRUE(view.isExpanded(model.index(2, 0)));
    EXPECT_TRUE(view.selectionModel()->isRowSelected(3));

    // A made node's children are brought up to date the same way.
    told.clear();
    // c1 leaves and c3 comes while c2 stays, so c2 goes from place 1 to 0 and its selected path
    // from {2, 1} to {2, 0}.
    kpObjectFromValue<KPTestItem>(roots[1])->setKey(QStringLiteral("children"), QVariantList{c2, kpTestItem("c3")});
    controller.rearrangeObjects();
    EXPECT_EQ(kpTreeRowNames(model, model.index(2, 0)), (QStringList{"c2", "c3"}));
    EXPECT_EQ((std::array{told.inserted, told.removed, told.layouts, told.resets}), (std::array{1, 1, 0, 0}));
    EXPECT_EQ(controller.selectionIndexPaths(), (QList<KPIndexPath>{{3}, {2, 0}}));

    // A new order is one layout change that moves the views' indexes with their nodes.
    told.clear();
    controller.setSortDescriptors({KPSortDescriptor(QStringLiteral("name"), false)});
    EXPECT_EQ(kpTreeRowNames(model), (QStringList{"f", "e", "d", "b", "a"}));
    // Two levels change their order, the roots and the children of b, and two layout signals are
    // expected with no rows inserted or removed.
    EXPECT_EQ((std::array{told.inserted, told.removed, told.layouts, told.resets}), (std::array{0, 0, 2, 0}));
    EXPECT_EQ(persistentD.row(), 2);
    // An index carries its node as internal pointer, so this shows that the same node has moved
    // along with the index.
    EXPECT_EQ(persistentD.internalPointer(), nodeD);
    EXPECT_TRUE(view.isExpanded(model.index(3, 0)));
    // d is now third. b is fourth, and downwards c3 comes before c2, so c2 is at {3, 1}.
    EXPECT_EQ(controller.selectionIndexPaths(), (QList<KPIndexPath>{{2}, {3, 1}}));

    // Nothing moved: the views are still told to show the values again.
    told.clear();
    controller.rearrangeObjects();
    EXPECT_EQ((std::array{told.inserted, told.removed, told.layouts, told.resets}), (std::array{0, 0, 1, 0}));
    EXPECT_EQ(controller.nodeAtIndexPath({2}), nodeD);
}

// A view laid out over an empty tree has asked only whether the root has children, which makes
// none of them: content given afterwards reaches it all the same.
TEST(KPTreeArranging, AViewOfAnEmptyTreeShowsTheContentGivenLater)
{
    KPTreeController controller;
    KPTreeModel model(controller, {{QStringLiteral("Name"), QStringLiteral("name")}});
    QTreeView view;
    view.setModel(&model);
    // Lays the view out at once, without showing it or waiting for events.
    view.doItemsLayout();
    KPTreeModelSignals told(model);
    controller.setContent(kpTreeItems({"a", "b"}));
    EXPECT_EQ(told.layouts, 1);
    // The view finds the row again from the row's own rectangle, which works only if it has laid
    // the new rows out.
    EXPECT_EQ(view.indexAt(view.visualRect(model.index(1, 0)).center()), model.index(1, 0));
    // Once its rows are made, the next content is told as rows.
    told.clear();
    controller.setContent(kpTreeItems({"c"}));
    // a and b leave together as one run, and c arrives as another.
    EXPECT_EQ((std::array{told.inserted, told.removed, told.layouts}), (std::array{1, 1, 0}));
    EXPECT_EQ(kpTreeRowNames(model), QStringList{"c"});
}

TEST(KPTreeArranging, ManyScatteredChangesAreOneLayoutChangeAndDepartedIndexesGoInvalid)
{
    QStringList names;
    for (int i = 0; i < 100; ++i)
        names << QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0'));
    const QVariantList items = kpTreeItems(names);
    KPTreeController controller;
    controller.setContent(items);
    KPTreeModel model(controller, {{QStringLiteral("Name"), QStringLiteral("name")}});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Rows 10 and 11 are neighbours, one leaving and one staying, and both are selected as well.
    const QPersistentModelIndex gone = model.index(10, 0);
    const QPersistentModelIndex kept = model.index(11, 0);
    controller.setSelectionIndexPaths({{10}, {11}});
    KPTreeModelSignals told(model);

    // Every even row leaves: fifty runs, told at once.
    QVariantList odd;
    // Starts at 1 and takes every second item, so a kept row stands between any two that leave and
    // no two removals join into one run.
    for (qsizetype i = 1; i < items.size(); i += 2)
        odd.append(items[i]);
    controller.setContent(odd);
    EXPECT_EQ((std::array{told.inserted, told.removed, told.layouts, told.resets}), (std::array{0, 0, 1, 0}));
    EXPECT_EQ(model.rowCount(), 50);
    EXPECT_FALSE(gone.isValid());
    // Of rows 0 to 10, the six even ones leave, so row 11 becomes 11 - 6 = 5.
    EXPECT_EQ(kept.row(), 5);
    EXPECT_EQ(kept.data().toString(), QStringLiteral("n011"));
    // The path of the departed row is dropped, and the other one follows its object.
    EXPECT_EQ(controller.selectionIndexPaths(), (QList<KPIndexPath>{{5}}));

    // Values that are no objects are replaced whole; the same object twice gets two nodes.
    told.clear();
    controller.setContent(QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("text")}}, odd[0], odd[0]});
    EXPECT_EQ(model.rowCount(), 3);
    // A node stands for one place in the tree, so an object listed twice can't share the node it
    // had before.
    EXPECT_NE(controller.nodeAtIndexPath({1}), controller.nodeAtIndexPath({2}));
    // How the change is split into signals is left open here; it just must not reset the model.
    EXPECT_EQ(told.resets, 0);
}

TEST(KPTreeArranging, ReplacedContentIsOneLayoutChangeWithNewNodes)
{
    const QVariantList old = kpTreeItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    KPTreeController controller;
    controller.setChildrenKeyPath(QStringLiteral("children"));
    controller.setContentInArrangedOrder(old);
    KPTreeModel model(controller, {{QStringLiteral("Name"), QStringLiteral("name")}});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QPersistentModelIndex gone = model.index(1, 0);
    // Holding the node keeps it alive after the tree lets go of it. It can still be asked about
    // below, and its address can't be given to a new node, which the comparison of pointers relies
    // on.
    const std::shared_ptr<KPTreeNode> oldNode =
        std::static_pointer_cast<KPTreeNode>(controller.nodeAtIndexPath({0})->shared_from_this());
    controller.setSelectionIndexPaths({{1}});
    KPTreeModelSignals told(model);

    // New rows (the first one with children), and an old object given again: it gets a new node.
    const QVariant parent = kpTestItem(QStringLiteral("p"), 0, kpTreeItems({QStringLiteral("x"), QStringLiteral("y")}));
    controller.replaceContentInArrangedOrder(QVariantList{parent, old[0]});
    EXPECT_EQ((std::array{told.inserted, told.removed, told.layouts, told.resets}), (std::array{0, 0, 1, 0}));
    // b is not in the new content, so its persistent index has nothing to point to.
    EXPECT_FALSE(gone.isValid());
    EXPECT_FALSE(KPTreeController::isInTree(oldNode.get()));
    // The selected path {1} isn't carried over, although the new content has a row 1 too.
    EXPECT_TRUE(controller.selectionIndexPaths().isEmpty());
    EXPECT_EQ(kpTreeRowNames(model), (QStringList{QStringLiteral("p"), QStringLiteral("a")}));
    // Here the node is not kept for a returning object, unlike with setContent, where d kept its
    // node.
    EXPECT_NE(controller.nodeAtIndexPath({1}), oldNode.get());
    EXPECT_EQ(kpTreeRowNames(model, model.index(0, 0)), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));

    // Before any node is made there is nothing to replace: the tree is made from the content.
    KPTreeController unseen;
    unseen.replaceContentInArrangedOrder(old);
    // Checked with ASSERT because the next line uses the pointer.
    ASSERT_NE(unseen.nodeAtIndexPath({2}), nullptr);
    EXPECT_EQ(unseen.nodeAtIndexPath({2})->representedObject(), old[2]);
}

TEST(KPTreeArranging, NodesOutlivingTheirControllerOrTreeMakeNoChildren)
{
    // Declared outside the block, so these pointers outlive the controller made inside it.
    std::shared_ptr<KPTreeNode> held;
    std::shared_ptr<KPTreeNode> departed;
    {
        KPTreeController controller;
        controller.setChildrenKeyPath(QStringLiteral("children"));
        // The same child is given to both roots, so an empty list of child nodes below can't come
        // from an object without children.
        const QVariant child = kpTestItem(QStringLiteral("child"));
        const QVariantList roots{kpTestItem(QStringLiteral("a"), 0, {child}), kpTestItem(QStringLiteral("b"), 0, {child})};
        controller.setContent(roots);
        held = std::static_pointer_cast<KPTreeNode>(controller.nodeAtIndexPath({0})->shared_from_this());
        departed = std::static_pointer_cast<KPTreeNode>(controller.nodeAtIndexPath({1})->shared_from_this());
        // b leaves while the controller lives, which covers the case of a node outside the tree; a
        // stays in it.
        controller.setContent(QVariantList{roots[0]});
        EXPECT_FALSE(KPTreeController::isInTree(departed.get()));
        EXPECT_TRUE(KPTreeController::isInTree(held.get()));
        // The object still has its child, but its node is no longer in a tree and makes no node
        // for it.
        EXPECT_TRUE(departed->childNodes().isEmpty());
    }
    EXPECT_FALSE(KPTreeController::isInTree(held.get()));
    // This node was never asked for its children while the controller lived, so there were none to
    // keep, and without the controller none are made.
    EXPECT_TRUE(held->childNodes().isEmpty());
}
