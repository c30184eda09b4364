/*
 * Checks a controller that holds an ordered list of groups, each with its own ordered elements,
 * and presents the elements as one flat list. The fixture fills the controller first and observes
 * it afterwards, so its log holds only what a test itself causes. The tests compare the resulting
 * order with the sequence of will and did announcements, which transactions, the notify flag and
 * batch removal alter. Indexes out of range raise an exception and unknown groups are logged; in
 * both cases the lists and the log stay as they were.
 */
#include "ui/kit/KIGroupController.h"

#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueObserving.h"

#include <gtest/gtest.h>

namespace {

// Each entry is dereferenced, so the list must not contain null elements.
QStringList names(const QList<KIGroupElementRef>& elements)
{
    QStringList list;
    for (const KIGroupElementRef& element : elements)
        list.append(element->name());
    return list;
}

// Groups (a, b) and (c), and a log of every announcement of "arrangedGroups" and
// "arrangedElements" of the controller and both groups, will and did.
struct GroupController : ::testing::Test
{
    void SetUp() override
    {
        // The groups go in before their elements, because adding to a group the controller does
        // not know is only logged and adds nothing.
        controller.addGroup(first);
        controller.addGroup(second);
        controller.addElement(a, first);
        controller.addElement(b, first);
        controller.addElement(c, second);
        // Observation starts after the filling, so the log is empty when a test begins.
        record(&controller, QStringLiteral("controller"), KIArrangedGroupsKey);
        record(&controller, QStringLiteral("controller"), KIArrangedElementsKey);
        record(first.get(), QStringLiteral("first"), KIArrangedElementsKey);
        record(second.get(), QStringLiteral("second"), KIArrangedElementsKey);
    }

    void record(KPObject* object, const QString& who, const QString& key)
    {
        // With the prior option the block runs twice for a change: first with isPrior set, before
        // the change, then again after it.
        observations.push_back(
            kpObserve(object, key, KPKeyValueObservingOptionPrior,
                      [this, who](const QString& keyPath, KPObject*, const KPKeyValueChange& change) {
                          log.append(QStringLiteral("%1 %2 %3").arg(who, change.isPrior ? "will" : "did", keyPath));
                      }));
    }

    KIGroupController controller;
    KIGroupRef first = KIGroup::group(QStringLiteral("first"));
    KIGroupRef second = KIGroup::group(QStringLiteral("second"));
    KIGroupElementRef a = KIGroupElement::element(QStringLiteral("a"));
    KIGroupElementRef b = KIGroupElement::element(QStringLiteral("b"));
    KIGroupElementRef c = KIGroupElement::element(QStringLiteral("c"));
    // Declared after the controller and the groups, so it is destroyed before the objects that it
    // observes.
    std::vector<KPKeyValueObservation> observations;
    QStringList log;
};

} // namespace

TEST(KIGroupControllerState, ANewControllerIsEmptyAndAnnounces)
{
    KIGroupController controller;
    EXPECT_TRUE(controller.arrangedGroups().isEmpty());
    EXPECT_TRUE(controller.arrangedElements().isEmpty());
    // Announcing is on from the start; nobody has to switch it on.
    EXPECT_TRUE(controller.notify());
}

TEST_F(GroupController, ArrangedElementsRunGroupAfterGroupAndMinusOneAppends)
{
    EXPECT_EQ(names(controller.arrangedElements()), QStringList({"a", "b", "c"}));
    // -1 means the end of the given group, not of the flat list, so d lands before c.
    controller.insertElement(KIGroupElement::element(QStringLiteral("d")), first, -1);
    EXPECT_EQ(names(controller.arrangedElements()), QStringList({"a", "b", "d", "c"}));
    // The index counts within the group: 0 in the second group is position 3 of the flat list.
    controller.insertElement(KIGroupElement::element(QStringLiteral("e")), second, 0);
    EXPECT_EQ(names(controller.arrangedElements()), QStringList({"a", "b", "d", "e", "c"}));
    // Key-value access sees the same five elements as the getter.
    EXPECT_EQ(controller.valueForKey(KIArrangedElementsKey).toList().size(), 5);
}

TEST_F(GroupController, GroupChangesAnnounceOnePairAndElementChangesNestTheGroupsPair)
{
    controller.addGroup(KIGroup::group());
    EXPECT_EQ(log, QStringList({"controller will arrangedGroups", "controller did arrangedGroups"}));
    log.clear();
    controller.addElement(KIGroupElement::element(), second);
    // The controller's pair encloses the group's: will runs from the outside in, did from the
    // inside out. An observer of the controller therefore hears did last, when the group has
    // finished too.
    const QStringList nested{"controller will arrangedElements", "second will arrangedElements",
                             "second did arrangedElements", "controller did arrangedElements"};
    EXPECT_EQ(log, nested);
    log.clear();
    // Index 1 is the unnamed element added above, behind c. Removal nests its announcements just
    // as adding does.
    controller.removeElementFromGroup(second, 1);
    EXPECT_EQ(log, nested);
    log.clear();
    // An element in no group still gets the controller's pair.
    controller.removeElement(KIGroupElement::element());
    EXPECT_EQ(log, QStringList({"controller will arrangedElements", "controller did arrangedElements"}));
}

TEST_F(GroupController, TransactionsAndBatchRemovalAnnounceOnlyWhatTheySay)
{
    controller.startTransaction();
    // Starts are not counted: after two of them a single end makes notify() true again.
    controller.startTransaction();
    controller.removeElement(a);
    // The move leaves (b) and (a, c).
    controller.insertElement(a, second, 0);
    controller.endTransaction();
    // Ending a transaction does not make up for the changes made within it, so observers hear
    // nothing of them and whoever opened it must see to any update.
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(controller.notify());
    EXPECT_EQ(names(controller.arrangedElements()), QStringList({"b", "a", "c"}));

    // Three removals from two groups give one pair of the controller's, and the groups' own pairs
    // are left out. A view that watches a single group would miss this change.
    controller.removeElements({a, b, c});
    EXPECT_EQ(log, QStringList({"controller will arrangedElements", "controller did arrangedElements"}));
    EXPECT_TRUE(controller.arrangedElements().isEmpty());
    EXPECT_TRUE(controller.notify());
}

TEST_F(GroupController, ANotifyChangeInsideAnObserverSilencesTheDidHalf)
{
    // This second observer switches announcing off during the will half, while the removal is
    // under way.
    auto silencer = kpObserve(&controller, KIArrangedGroupsKey, KPKeyValueObservingOptionPrior,
                              [this](const QString&, KPObject*, const KPKeyValueChange& change) {
                                  if (change.isPrior)
                                      controller.setNotify(false);
                              });
    controller.removeGroup(second);
    // The flag is read again before the did half, so a will is not certain to be followed by a
    // did. The removal itself still takes place.
    EXPECT_EQ(log, QStringList({"controller will arrangedGroups"}));
    EXPECT_EQ(controller.arrangedGroups(), QList<KIGroupRef>({first}));
}

// Removal takes every occurrence from the group that holds the element once the controller's
// prior observers are told, and one of them may drop that group, its last reference.
TEST(KIGroupControllerRemoval, EveryOccurrenceGoesAndAPriorObserverMayDropTheGroup)
{
    KIGroupController controller;
    const KIGroupElementRef x = KIGroupElement::element(QStringLiteral("x"));
    const KIGroupElementRef y = KIGroupElement::element(QStringLiteral("y"));
    {
        // The local reference ends with this block, so the later removals work on a group that the
        // test no longer keeps alive.
        const KIGroupRef group = KIGroup::group();
        controller.addGroup(group);
        // An element may be in a group several times; the one removal below has to take all three
        // occurrences of x.
        for (const KIGroupElementRef& element : {x, y, x, x})
            controller.addElement(element, group);
    }
    controller.removeElement(x);
    EXPECT_EQ(names(controller.arrangedElements()), QStringList({"y"}));

    int told = 0;
    // On the will half of y's removal this drops the group that holds y, so removeElement must not
    // rely on the group still being in the controller once the observers have run.
    auto dropper = kpObserve(&controller, KIArrangedElementsKey, KPKeyValueObservingOptionPrior,
                             [&](const QString&, KPObject*, const KPKeyValueChange& change) {
                                 ++told;
                                 if (change.isPrior)
                                     controller.removeGroupAtArrangedGroupIndex(0);
                             });
    controller.removeElement(y);
    // One will and one did; the group's removal inside the observer adds no call under this key.
    EXPECT_EQ(told, 2);
    EXPECT_TRUE(controller.arrangedGroups().isEmpty());
}

TEST_F(GroupController, GroupListChanges)
{
    const KIGroupRef third = KIGroup::group(QStringLiteral("third"));
    controller.insertGroup(third, 1);
    // A group may be listed twice; removeGroup then takes out both entries and announces one pair.
    controller.addGroup(first);
    EXPECT_EQ(controller.arrangedGroups(), QList<KIGroupRef>({first, third, second, first}));
    controller.removeGroup(first);
    EXPECT_EQ(controller.arrangedGroups(), QList<KIGroupRef>({third, second}));
    // This leaves (second); third is added again behind it, and removeGroups then takes both with
    // a single pair.
    controller.removeGroupAtArrangedGroupIndex(0);
    controller.addGroup(third);
    controller.removeGroups({second, third});
    EXPECT_TRUE(controller.arrangedGroups().isEmpty());
    EXPECT_EQ(log.size(), 12); // six changes, one pair each
}

TEST_F(GroupController, IndexesOutsideAListRaiseTheRangeException)
{
    // True only for a KPException with the range name. A call that returns normally gives false,
    // and an exception of another type leaves the lambda and fails the test.
    const auto raisesRange = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const KPException& exception) {
            return exception.name() == KPRangeException;
        }
        return false;
    };
    // With two groups, 2 is still a valid place to insert, at the end, and 3 is the first beyond
    // it. Removal needs an existing entry, so there 2 is already outside.
    EXPECT_TRUE(raisesRange([&] { controller.insertGroup(KIGroup::group(), 3); }));
    // The -1 that appends an element has no such meaning for groups.
    EXPECT_TRUE(raisesRange([&] { controller.insertGroup(KIGroup::group(), -1); }));
    EXPECT_TRUE(raisesRange([&] { controller.removeGroupAtArrangedGroupIndex(2); }));
    // The second group holds only c, so 0 and 1 are its places for insertion, besides -1 for the
    // end.
    EXPECT_TRUE(raisesRange([&] { controller.insertElement(a, second, 2); }));
    EXPECT_TRUE(raisesRange([&] { controller.insertElement(a, second, -2); }));
    EXPECT_TRUE(raisesRange([&] { controller.removeElementFromGroup(second, 1); }));
    // Nothing was announced half-way.
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(names(controller.arrangedElements()), QStringList({"a", "b", "c"}));
}

TEST_F(GroupController, RepresentedObjectLookups)
{
    const QVariant x = QStringLiteral("panel x");
    // An element can stand for several objects, each under a key of its own. The lookups take only
    // the object and find it whichever key it is under.
    c->setRepresentedObject(QStringLiteral("view"), QStringLiteral("view"));
    c->setRepresentedObject(x, QStringLiteral("controller"));
    // The first match: a later element standing for x too is not found.
    b->setRepresentedObject(QStringLiteral("other"), QStringLiteral("controller"));
    EXPECT_EQ(controller.elementForRepresentedObject(x), c);
    EXPECT_EQ(controller.groupForRepresentedObject(x), second);
    EXPECT_EQ(controller.groupForElement(b.get()), first);
    // An object that nobody stands for gives null, not an exception.
    EXPECT_EQ(controller.elementForRepresentedObject(QStringLiteral("nobody")), nullptr);
    EXPECT_EQ(controller.groupForRepresentedObject(QStringLiteral("nobody")), nullptr);
    EXPECT_EQ(c->allRepresentedObjects().size(), 2);
    // Setting an object under a key already in use replaces the old one, so x can no longer be
    // found.
    c->setRepresentedObject(QStringLiteral("panel y"), QStringLiteral("controller"));
    EXPECT_EQ(controller.elementForRepresentedObject(x), nullptr);
}

TEST_F(GroupController, UnknownGroupsAreLoggedAndChangeNothing)
{
    auto appender = std::make_shared<KUUnitTestAppender>(3);
    // The logger is shared by the whole process, so the appender is taken off again before the
    // checks.
    KULogger::sharedLogger().subscribe(appender);
    const KIGroupRef stranger = KIGroup::group();
    // Adding and inserting log different messages, so both are called.
    controller.addElement(KIGroupElement::element(), stranger);
    controller.insertElement(KIGroupElement::element(), stranger, 0);
    KULogger::sharedLogger().unsubscribe(appender);
    EXPECT_TRUE(appender->receivedLogStatements().contains(QStringLiteral("can't add element - unknown group!")))
        << appender->receivedLogStatements().join('\n').toStdString();
    EXPECT_TRUE(appender->receivedLogStatements().contains(QStringLiteral("can't add element into index - unknown group!")));
    EXPECT_TRUE(stranger->elements().isEmpty());
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(controller.arrangedElements().size(), 3);
}
