/*
 * Tests the tree, view and window controllers on small models and layouts made in the code. Tree
 * and Node build a model whose objects know their children and, for some, their parent, so the
 * same tree can be searched in both directions. The view and window tests register layouts under
 * the class names given to KP_OBJECT, which is how the controllers find them.
 */
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPNotFound.h"
#include "platform/ui/KPLayouts.h"
#include "utilities/operations/ui/KUTreeController.h"
#include "utilities/operations/ui/KUViewController.h"
#include "utilities/operations/ui/KUWindowController.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace {
// A model object that knows its parent and children.
class Node : public KPObject
{
public:
    explicit Node(const QString& name) { declareStoredKey(QStringLiteral("name"), name); }
    QString className() const override { return QStringLiteral("KUTestNode"); }
    void setChildren(const QVariant& children) { setStoredValue(QStringLiteral("children"), children); }
    void setParent(const QVariant& parent) { setStoredValue(QStringLiteral("parent"), parent); }
    // An unset "children" or "parent" reads as null instead of going to the base class. A and B
    // have no parent, and that null is what ends the upward walk at the content.
    QVariant valueForKey(const QString& key) const override
    {
        // Every node answers both keys, empty or not.
        if (!hasStoredKey(key) && (key == QLatin1String("children") || key == QLatin1String("parent")))
            return {};
        return KPObject::valueForKey(key);
    }
};

// Content [A, B]; B has children [C, D]; X names B as its parent without being its child.
struct Tree
{
    std::shared_ptr<Node> a = std::make_shared<Node>(QStringLiteral("A"));
    std::shared_ptr<Node> b = std::make_shared<Node>(QStringLiteral("B"));
    std::shared_ptr<Node> c = std::make_shared<Node>(QStringLiteral("C"));
    std::shared_ptr<Node> d = std::make_shared<Node>(QStringLiteral("D"));
    std::shared_ptr<Node> x = std::make_shared<Node>(QStringLiteral("X"));
    Tree()
    {
        b->setChildren(QVariantList{kpObjectValue(c), kpObjectValue(d)});
        // X gets the same parent as C and D but is not in B's children, which makes it the object
        // that cannot be found.
        for (const auto& child : {c, d, x})
            child->setParent(kpObjectValue(b));
    }
    QVariant v(const std::shared_ptr<Node>& node) const { return kpObjectValue(node); }
    // The parent key path alone decides the direction of the search, so the same tree serves both
    // cases.
    void fill(KUTreeController& controller, bool withParents) const
    {
        controller.setChildrenKeyPath(QStringLiteral("children"));
        if (withParents)
            controller.setParentKeyPath(QStringLiteral("parent"));
        controller.setContent(QVariantList{v(a), v(b)});
    }
};
} // namespace

TEST(KUTreeController, IndexPathsDownwardAndUpward)
{
    const Tree tree;
    // Both directions must give the same paths; the trace tells which one failed.
    for (const bool upward : {false, true}) {
        SCOPED_TRACE(upward ? "upward" : "downward");
        KUTreeController controller;
        tree.fill(controller, upward);
        EXPECT_EQ(controller.indexPathToObject(tree.v(tree.d)), (KPIndexPath{1, 1}));
        EXPECT_EQ(controller.indexPathToObject(tree.v(tree.a)), KPIndexPath{0});
        EXPECT_EQ(controller.indexPathToObject(tree.v(tree.x)), std::nullopt);
        // A tree node gives its own path.
        EXPECT_EQ(controller.indexPathToObject(kpObjectValue(controller.nodeAtIndexPath({1, 0})->shared_from_this())),
                  (KPIndexPath{1, 0}));
    }
    // The content is one object and not a list, so even that object has no path.
    KUTreeController notArray;
    notArray.setContent(tree.v(tree.a));
    EXPECT_EQ(notArray.indexPathToObject(tree.v(tree.a)), std::nullopt);
}

TEST(KUTreeController, AnObjectMissingFromItsSiblingsHasNoPathAndIsNotSelected)
{
    const Tree tree;
    KUTreeController controller;
    tree.fill(controller, true);
    // X's parent B does not list it: the walk upward finds no index for it.
    EXPECT_NE(controller.indexPathToObject(tree.v(tree.x)), (KPIndexPath{1, quint64(KPNotFound)}));
    EXPECT_EQ(controller.indexPathToObject(tree.v(tree.x)), std::nullopt);
    // X is left out, and the others keep the order given: D before A, although A comes first in
    // the tree.
    controller.setSelectedObjects({tree.v(tree.d), tree.v(tree.x), tree.v(tree.a)});
    EXPECT_EQ(controller.selectionIndexPaths(), (QList<KPIndexPath>{{1, 1}, {0}}));
}

TEST(KUTreeController, UnorderedChildrenGiveIndexZeroAndLeavesFollowTheKeyPaths)
{
    const Tree tree;
    KUTreeController controller;
    tree.fill(controller, true);
    // Children that are no array (an unordered set) give 0 at their level.
    tree.b->setChildren(QStringLiteral("an unordered set"));
    // D still names B as its parent, so the walk goes on: 0 for the unordered level, then 1 for B
    // in the content.
    EXPECT_EQ(controller.indexPathToObject(tree.v(tree.d)), (KPIndexPath{1, 0}));

    auto empty = std::make_shared<Node>(QStringLiteral("E"));
    empty->setChildren(QVariantList{});
    // No leaf or count key path is set, so the answer comes from the empty children list.
    EXPECT_TRUE(controller.isLeaf(kpObjectValue(empty)));
    EXPECT_EQ(controller.childCountOfObject(kpObjectValue(empty)), 0);
    // Without key paths nothing can be read from a model object: it is no leaf, and its child
    // count is 0.
    KUTreeController bare;
    EXPECT_FALSE(bare.isLeaf(kpObjectValue(empty)));
    EXPECT_EQ(bare.childCountOfObject(tree.v(tree.b)), 0);

    // A new tree is needed, because B's children in the first one are now a text.
    const Tree fresh;
    KUTreeController counted;
    fresh.fill(counted, false);
    // The node counts its child nodes and the model object its children list; both must give 2.
    EXPECT_EQ(counted.childCountOfObject(kpObjectValue(counted.nodeAtIndexPath({1})->shared_from_this())), 2);
    EXPECT_EQ(counted.childCountOfObject(fresh.v(fresh.b)), 2);
    // Children that are no array make a leaf node, never nodes of their parts.
    fresh.b->setChildren(QStringLiteral("text"));
    // Rebuilds the nodes after the model changed, so the node is fetched again afterwards.
    counted.rearrangeObjects();
    EXPECT_TRUE(counted.nodeAtIndexPath({1})->childNodes().isEmpty());
}

TEST(KUViewController, ViewIsPinnedIntoTargetViewOnce)
{
    class Pane : public KUViewController
    {
        KP_OBJECT(KUTestPane)
    };
    KPLayouts::registerLayout(QStringLiteral("KUTestPane"), [](KPResponder&) { return new QLabel(QStringLiteral("pane")); });
    QWidget target;
    Pane pane;
    // Set before view() is first called: loading the view places it at once, and without a target
    // nothing would be placed.
    pane.setTargetView(&target);
    ASSERT_NE(pane.view(), nullptr);
    EXPECT_EQ(pane.view()->parentWidget(), &target);
    ASSERT_NE(target.layout(), nullptr);
    EXPECT_EQ(target.layout()->count(), 1);
    EXPECT_EQ(target.layout()->contentsMargins(), QMargins());
    // The view is already a direct child of the target, so a second call returns early and the
    // layout keeps one item.
    pane.awakeFromNib();
    EXPECT_EQ(target.layout()->count(), 1);
}

TEST(KUWindowController, AControllerWhoseLayoutCannotLoadIsNotMade)
{
    class Found : public KUWindowController
    {
        KP_OBJECT(KUTestFoundWindow)
    public:
        int loaded = 0;
        void windowDidLoad() override { ++loaded; }
    };
    class Missing : public KUWindowController
    {
        // No layout is registered under this name, so loading the window fails and create()
        // returns null.
        KP_OBJECT(KUTestMissingWindow)
    };
    KPLayouts::registerLayout(QStringLiteral("KUTestFoundWindow"), [](KPResponder&) { return new QWidget; });
    EXPECT_EQ(KUWindowController::create<Missing>(), nullptr);
    const auto found = KUWindowController::create<Found>();
    ASSERT_NE(found, nullptr);
    // create() loads the window itself, and exactly once.
    EXPECT_EQ(found->loaded, 1);
    EXPECT_TRUE(found->isWindowLoaded());
}
