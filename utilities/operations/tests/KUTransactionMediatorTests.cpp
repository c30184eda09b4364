/*
 * Drives transaction mediation with real time and a real event loop: facades store values, the
 * mediator gathers changes to their observable key paths, and panels record what they are told so
 * that the tests can count and time it. Deliveries come from timers, so they need spinFor or
 * spinUntil to turn the loop, while busyWait lets time pass without any timer firing. The dotted
 * path tests mostly bypass the panels and read the pending changes from the open transaction. Each
 * test removes its registrations while the observed object still exists. The last test checks a
 * nested boolean's counting and its announcements.
 */
#include "utilities/values/KUNestedBool.h"
#include "utilities/operations/KUTransactionMediator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace KUTransactionObservableMediation;

// Stores three keys but offers only "a" and "b" for transactions, so a write to "c" shows that
// other stored keys stay unheard.
class GradeFacade : public KPObject, public KUTransactionObservable
{
public:
    GradeFacade()
    {
        for (const char* key : {"a", "b", "c"})
            declareStoredKey(QString::fromLatin1(key), 0.0);
    }
    QSet<QString> transactionObservableKeyPaths() const override
    {
        return {QStringLiteral("a"), QStringLiteral("b")};
    }
    void set(const char* key, double value) { setStoredValue(QString::fromLatin1(key), value); }
};

// Has a stored key but is no KUTransactionObservable, so the mediator gets no key paths from it.
// The using declaration lets a test write the value directly.
class PlainFacade : public KPObject
{
public:
    PlainFacade() { declareStoredKey(QStringLiteral("a"), 0.0); }
    using KPObject::setStoredValue;
};

struct Delivery
{
    QString name;
    // Compared by address only; it does not keep the facade alive.
    KPObject* object;
    QSet<QString> keyPaths;
    // Milliseconds on the panel's clock, or 0 for a panel made without one.
    qint64 atMs;
    Qt::HANDLE thread;
};

class Panel : public KPObject, public KUTransactionListener
{
public:
    explicit Panel(const QElapsedTimer* clock = nullptr) : mClock(clock) {}
    void observeTransactionWithName(const QString& name, KPObject* object, const QSet<QString>& keyPaths) override
    {
        deliveries.push_back({name, object, keyPaths, mClock ? mClock->elapsed() : 0, QThread::currentThreadId()});
    }
    std::vector<Delivery> deliveries;

private:
    // Borrowed, so the clock must outlive the panel. As it is a pointer, a test may start the
    // clock after making the panel.
    const QElapsedTimer* mClock;
};

// Runs for the full time even if a delivery arrives early. The tests use it to show that nothing
// further comes, so the time must exceed the window or interval in question.
void spinFor(int ms)
{
    QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Returns without a failure when the time runs out, so callers must assert the expected state
// afterwards. The condition is checked only between rounds of event processing.
void spinUntil(const std::function<bool()>& done, int timeoutMs = 3000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// Holds the thread without processing events: a timer may fall due in here, but it cannot fire
// until the loop turns again.
void busyWait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
    }
}

const QSet<QString> kA{QStringLiteral("a")};
const QSet<QString> kAB{QStringLiteral("a"), QStringLiteral("b")};

TEST(KUTransactionMediator, ABurstOfChangesIsOneDeliveryAfterTheWindow)
{
    QElapsedTimer clock;
    auto facade = std::make_shared<GradeFacade>();
    auto panel = std::make_shared<Panel>(&clock);
    // No key path set is passed, yet the delivery below carries "a" and "b": such a registration
    // covers all the key paths the facade offers.
    addTransactionObserver(facade.get(), panel.get(), QStringLiteral("grade"));
    clock.start();
    // Even values of i write "b" and odd ones write "a", so both keys change in the burst and the
    // single delivery must name both.
    for (int i = 0; i < 10; ++i)
        facade->set(i % 2 ? "a" : "b", i);
    // The burst has to end well inside the 10 ms window. On a slower run the test stops here,
    // since a count of one delivery would then prove nothing.
    ASSERT_LT(clock.elapsed(), 5);
    spinUntil([&] { return !panel->deliveries.empty(); }, 500);
    // spinUntil stops at the first delivery; these further 50 ms give a wrong second one time to
    // show up.
    spinFor(50);
    ASSERT_EQ(panel->deliveries.size(), 1u);
    const Delivery& d = panel->deliveries[0];
    EXPECT_EQ(d.name, QStringLiteral("grade"));
    EXPECT_EQ(d.object, facade.get());
    EXPECT_EQ(d.keyPaths, kAB);
    EXPECT_GE(d.atMs, 10);
    EXPECT_LT(d.atMs, 500);
    removeTransactionObserver(facade.get(), panel.get(), QStringLiteral("grade"));
}

TEST(KUTransactionMediator, ListenersHearOnlyOfTheirKeyPathsWithTheirWholeSet)
{
    auto facade = std::make_shared<GradeFacade>();
    auto onlyA = std::make_shared<Panel>();
    auto both = std::make_shared<Panel>();
    addTransactionObserver(facade.get(), onlyA.get(), QStringLiteral("a"), kA);
    addTransactionObserver(facade.get(), both.get(), QStringLiteral("ab"), kAB);
    facade->set("b", 1);
    spinUntil([&] { return !both->deliveries.empty(); });
    // Only "b" changed, so the listener registered for "a" alone must have heard nothing by the
    // time the other one was told.
    EXPECT_TRUE(onlyA->deliveries.empty());
    facade->set("a", 1);
    spinUntil([&] { return both->deliveries.size() == 2; });
    ASSERT_EQ(onlyA->deliveries.size(), 1u);
    // Only "a" changed in this transaction, but the listener gets its whole registered set, not
    // just the part that changed.
    EXPECT_EQ(both->deliveries[1].keyPaths, kAB);
    facade->set("c", 1); // not a transaction key path
    spinFor(50);
    EXPECT_EQ(both->deliveries.size(), 2u);
    removeTransactionObserver(facade.get(), onlyA.get(), QStringLiteral("a"));
    removeTransactionObserver(facade.get(), both.get(), QStringLiteral("ab"));
}

TEST(KUTransactionMediator, AnIntervalHoldsBackAndThenDeliversTheLastChange)
{
    QElapsedTimer clock;
    auto facade = std::make_shared<GradeFacade>();
    auto view = std::make_shared<Panel>(&clock);
    // Half a second: the two changes below fall inside it even on a loaded machine.
    addTransactionObserver(facade.get(), view.get(), QStringLiteral("item"), kAB, 0.5);
    clock.start();
    facade->set("a", 1);
    spinUntil([&] { return view->deliveries.size() == 1; });
    // Two more transactions inside the interval: held back, then told once.
    spinFor(20);
    // This write comes about 20 ms after the first delivery and the next about 50 ms after it.
    // Both waits exceed the 10 ms window, so without the interval they would be two separate
    // deliveries.
    facade->set("a", 2);
    spinFor(30);
    facade->set("b", 3);
    const qint64 lastChange = clock.elapsed();
    spinUntil([&] { return view->deliveries.size() == 2; });
    // Longer than the 500 ms interval, so a third delivery held back behind the second would be
    // counted too.
    spinFor(700);
    ASSERT_EQ(view->deliveries.size(), 2u);
    const qint64 gap = view->deliveries[1].atMs - view->deliveries[0].atMs;
    EXPECT_GE(gap, 500) << "at most once per interval";
    // The held-back change arrives when the interval ends, not sooner.
    EXPECT_GE(view->deliveries[1].atMs, lastChange);
    // About 450 ms of the interval remain after the last change; the wide limit leaves room for a
    // loaded machine.
    EXPECT_LT(view->deliveries[1].atMs - lastChange, 2000);
    removeTransactionObserver(facade.get(), view.get(), QStringLiteral("item"));
}

TEST(KUTransactionMediator, EqualRegistrationsKeepTheirFirstName)
{
    auto facade = std::make_shared<GradeFacade>();
    auto panel = std::make_shared<Panel>();
    addTransactionObserver(facade.get(), panel.get(), QStringLiteral("first"), kAB);
    // Same listener and same key paths as above, so this adds no second registration and the name
    // "second" is dropped.
    addTransactionObserver(facade.get(), panel.get(), QStringLiteral("second"), kAB);
    ASSERT_EQ(transactionMediator(facade.get())->observers().size(), 1u);
    // Removal goes by name as well: "second" was never kept, so this must leave the registration
    // called "first" in place.
    removeTransactionObserver(facade.get(), panel.get(), QStringLiteral("second"));
    ASSERT_EQ(transactionMediator(facade.get())->observers().size(), 1u);
    facade->set("a", 1);
    spinUntil([&] { return !panel->deliveries.empty(); });
    ASSERT_EQ(panel->deliveries.size(), 1u);
    EXPECT_EQ(panel->deliveries[0].name, QStringLiteral("first"));

    // Removing the last registration stops the observation and releases the mediator.
    removeTransactionObserver(facade.get(), panel.get(), QStringLiteral("first"));
    EXPECT_FALSE(KUTransactionMediatorRegistry::sharedRegistry().hasMediatorForFacadeObject(facade.get()));
    EXPECT_FALSE(facade->hasObservers(QStringLiteral("a")));
    facade->set("a", 2);
    spinFor(30);
    EXPECT_EQ(panel->deliveries.size(), 1u);
}

TEST(KUTransactionMediator, MayEndTransactionEndsOnlyAfterTheWindow)
{
    auto facade = std::make_shared<GradeFacade>();
    auto panel = std::make_shared<Panel>();
    addTransactionObserver(facade.get(), panel.get(), QStringLiteral("grade"));
    // Within one handler: no timer can fire in between.
    facade->set("a", 1);
    facade->set("b", 1);
    // The 15 ms outlast the 10 ms window while the event loop stands still. The end timer cannot
    // have fired, so the delivery counted below must come from mayEndTransaction itself.
    busyWait(15);
    mayEndTransaction(facade.get());
    EXPECT_EQ(panel->deliveries.size(), 1u) << "delivered before the handler returns";

    QElapsedTimer sinceChange;
    // Started before the change, so it never shows less than the age of the window. A reading
    // below 10 taken after the call therefore proves that the call came too early.
    sinceChange.start();
    facade->set("a", 2);
    busyWait(2);
    mayEndTransaction(facade.get());
    // A loaded machine may have let the window pass already; then the early case did not happen.
    if (sinceChange.elapsed() < 10)
        EXPECT_EQ(panel->deliveries.size(), 1u) << "too early: the end timer delivers";
    spinUntil([&] { return panel->deliveries.size() == 2; });
    EXPECT_EQ(panel->deliveries.size(), 2u);
    // Three times the window, to show that the early call left no second timer that would deliver
    // again.
    spinFor(30);
    EXPECT_EQ(panel->deliveries.size(), 2u) << "the early end's timer ends nothing else";
    removeTransactionObserver(facade.get(), panel.get(), QStringLiteral("grade"));
}

TEST(KUTransactionMediator, ChangesOnOtherThreadsAreDeliveredOnTheMainThread)
{
    auto facade = std::make_shared<GradeFacade>();
    auto panel = std::make_shared<Panel>();
    addTransactionObserver(facade.get(), panel.get(), QStringLiteral("grade"));
    std::thread worker([&] {
        for (int i = 0; i < 10; ++i)
            facade->set("a", i);
    });
    // The main thread's event loop does not turn during the join, so all ten writes are done
    // before anything can be delivered here, and they must arrive as one delivery.
    worker.join();
    spinUntil([&] { return !panel->deliveries.empty(); });
    spinFor(30);
    ASSERT_EQ(panel->deliveries.size(), 1u);
    EXPECT_EQ(panel->deliveries[0].thread, QThread::currentThreadId()) << "the test runs on the main thread";
    removeTransactionObserver(facade.get(), panel.get(), QStringLiteral("grade"));
}

TEST(KUTransactionMediator, FacadesWithoutKeyPathsAndListenersWithoutTheCallAreQuiet)
{
    auto plain = std::make_shared<PlainFacade>();
    auto panel = std::make_shared<Panel>();
    addTransactionObserver(plain.get(), panel.get(), QStringLiteral("x"), kA);
    plain->setStoredValue(QStringLiteral("a"), 1.0);
    spinFor(30);
    EXPECT_TRUE(panel->deliveries.empty());
    // Without key paths the write does not even open a transaction.
    EXPECT_FALSE(transactionMediator(plain.get())->currentTransaction());
    removeTransactionObserver(plain.get(), panel.get(), QStringLiteral("x"));

    auto facade = std::make_shared<GradeFacade>();
    // A bare KPObject is no KUTransactionListener, so it can be registered but not told.
    auto mute = std::make_shared<KPObject>();
    addTransactionObserver(facade.get(), mute.get(), QStringLiteral("mute"));
    facade->set("a", 1);
    spinFor(30);
    // No transaction may be left open just because its listener could not take the call.
    EXPECT_FALSE(transactionMediator(facade.get())->currentTransaction());
    removeTransactionObserver(facade.get(), mute.get(), QStringLiteral("mute"));
}

TEST(KUTransactionMediator, AListenerDestroyedWhileRegisteredIsNotCalled)
{
    auto facade = std::make_shared<GradeFacade>();
    auto panel = std::make_shared<Panel>();
    // Kept purely as an address for the removal below; the test does not use the object through it
    // after the reset.
    KPObject* raw = panel.get();
    addTransactionObserver(facade.get(), panel.get(), QStringLiteral("grade"));
    facade->set("a", 1);
    // The panel dies while the change still waits for its window, so the later end of the
    // transaction meets a listener that is gone.
    panel.reset();
    spinFor(30);
    // The registration must still be found by the address alone, and taking out this last one must
    // release the mediator.
    removeTransactionObserver(facade.get(), raw, QStringLiteral("grade"));
    EXPECT_FALSE(KUTransactionMediatorRegistry::sharedRegistry().hasMediatorForFacadeObject(facade.get()));
}

// An object along a facade's key paths: two values and an object below it.
class PathStep : public KPObject
{
public:
    PathStep()
    {
        for (const char* key : {"x", "y"})
            declareStoredKey(QString::fromLatin1(key), 0);
        // Starts out empty, so a path through "inner" leads nowhere until setInner supplies an
        // object.
        declareStoredKey(QStringLiteral("inner"), QVariant());
    }
    void set(const char* key, int value) { setStoredValue(QString::fromLatin1(key), value); }
    void setInner(const KPObjectRef& inner) { setStoredValue(QStringLiteral("inner"), kpObjectValue(inner)); }
};

class PathFacade : public KPObject, public KUTransactionObservable
{
public:
    PathFacade()
    {
        declareStoredKey(QStringLiteral("child"), QVariant());
        declareStoredKey(QStringLiteral("other"), QVariant());
    }
    QSet<QString> transactionObservableKeyPaths() const override
    {
        // "child" is listed itself as well as the paths through it, but "other" appears only as
        // "other.x". Replacing the object under "other" is therefore reported as "other.x" alone.
        return {QStringLiteral("child"),   QStringLiteral("child.x"),       QStringLiteral("child.y"),
                QStringLiteral("other.x"), QStringLiteral("child.inner.x"), QStringLiteral("child.inner.y.@count")};
    }
    void setStep(const char* key, const KPObjectRef& step) { setStoredValue(QString::fromLatin1(key), kpObjectValue(step)); }
};

// The key paths changed so far in the open transaction, which is then ended unheard.
QSet<QString> takeChangedKeyPaths(KUTransactionMediator& mediator)
{
    const auto transaction = mediator.currentTransaction();
    QSet<QString> changed = transaction ? transaction->pendingKeyPathChanges() : QSet<QString>();
    // Ending the transaction on every call makes the next result hold only the changes made after
    // this one.
    mediator.endTransaction();
    return changed;
}

TEST(KUTransactionMediator, DottedKeyPathsFollowTheObjectsAlongThemAndShareTheirSteps)
{
    auto facade = std::make_shared<PathFacade>();
    auto first = std::make_shared<PathStep>();
    auto inner = std::make_shared<PathStep>();
    first->setInner(inner);
    facade->setStep("child", first);
    auto panel = std::make_shared<Panel>();
    addTransactionObserver(facade.get(), panel.get(), QStringLiteral("paths"));
    auto mediator = transactionMediator(facade.get());

    // The five paths that begin at "child". A new child touches them all, even the inner ones when
    // the new object has no inner step.
    const QSet<QString> wholeChild{QStringLiteral("child"), QStringLiteral("child.x"), QStringLiteral("child.y"),
                                   QStringLiteral("child.inner.x"), QStringLiteral("child.inner.y.@count")};
    struct Case
    {
        const char* what;
        std::function<void()> change;
        QSet<QString> changed;
    };
    auto second = std::make_shared<PathStep>();
    // The order matters, since each case builds on the objects left by those before it. The fourth
    // makes second the child and the seventh puts it under "other" too, so writing x = 3 reports
    // both "child.x" and "other.x". Once "other" is set to null, x = 4 reports "child.x" alone.
    const std::vector<Case> cases{
        {"a value at the end of a path", [&] { first->set("x", 1); }, {QStringLiteral("child.x")}},
        {"a value two steps down", [&] { inner->set("x", 1); }, {QStringLiteral("child.inner.x")}},
        {"a collection under an operator", [&] { inner->set("y", 2); }, {QStringLiteral("child.inner.y.@count")}},
        {"a step replaced: every path through it", [&] { facade->setStep("child", second); }, wholeChild},
        {"the old step is no longer heard",
         [&] {
             first->set("x", 2);
             inner->set("x", 2);
         },
         {}},
        {"the new step is", [&] { second->set("y", 1); }, {QStringLiteral("child.y")}},
        {"one object on two paths", [&] { facade->setStep("other", second); }, {QStringLiteral("other.x")}},
        {"is heard on both", [&] { second->set("x", 3); }, {QStringLiteral("child.x"), QStringLiteral("other.x")}},
        {"a step set to nothing", [&] { facade->setStep("other", nullptr); }, {QStringLiteral("other.x")}},
        {"leaves the other path", [&] { second->set("x", 4); }, {QStringLiteral("child.x")}},
    };
    // Drops whatever the setup left pending, so that the first case is compared with its own
    // change only.
    takeChangedKeyPaths(*mediator);
    for (const Case& c : cases) {
        c.change();
        EXPECT_EQ(takeChangedKeyPaths(*mediator), c.changed) << c.what;
    }

    removeTransactionObserver(facade.get(), panel.get(), QStringLiteral("paths"));
    // Looks at objects still on a path as well as first and inner, which were replaced earlier; an
    // observation left behind on either would show here.
    for (const auto& [object, key] : std::vector<std::pair<KPObject*, const char*>>{{facade.get(), "child"},
                                                                                    {facade.get(), "other"},
                                                                                    {second.get(), "x"},
                                                                                    {second.get(), "inner"},
                                                                                    {first.get(), "x"},
                                                                                    {inner.get(), "y"}})
        EXPECT_FALSE(object->hasObservers(QString::fromLatin1(key))) << key;
}

TEST(KUTransactionMediator, AStepThatGoesAwayLeavesTheRestObservedAndTheRemovalSound)
{
    auto facade = std::make_shared<PathFacade>();
    auto panel = std::make_shared<Panel>();
    auto keptInner = std::make_shared<PathStep>();
    {
        // The local reference ends with this block, leaving the child to the facade, while
        // keptInner is also held by the test and so outlives its parent.
        auto child = std::make_shared<PathStep>();
        child->setInner(keptInner);
        facade->setStep("child", child);
        addTransactionObserver(facade.get(), panel.get(), QStringLiteral("paths"));
    }
    auto mediator = transactionMediator(facade.get());
    // The facade holds the child; replacing it lets the child go while the observation moves on.
    facade->setStep("child", nullptr);
    takeChangedKeyPaths(*mediator);
    keptInner->set("x", 1);
    EXPECT_TRUE(takeChangedKeyPaths(*mediator).isEmpty());
    // The child that led to this object is gone, yet the observation on the object itself must
    // have been taken off.
    EXPECT_FALSE(keptInner->hasObservers(QStringLiteral("x")));
    removeTransactionObserver(facade.get(), panel.get(), QStringLiteral("paths"));
    EXPECT_FALSE(facade->hasObservers(QStringLiteral("child")));
}

class Watcher : public KPObject
{
public:
    void observeValueForKeyPath(const QString&, KPObject*, const KPKeyValueChange& change) override
    {
        // A change can be announced before and after it happens; counting only the later call
        // gives one per change.
        if (!change.isPrior)
            ++announcements;
    }
    int announcements = 0;
};

TEST(KUNestedBool, FollowsNestingAndAnnouncesOnlyRealChanges)
{
    KUNestedBool flag;
    Watcher watcher;
    flag.addObserver(&watcher, QStringLiteral("boolValue"));
    // The counter is already zero, so another false must neither take it below zero nor announce
    // anything.
    flag.setBoolValue(false);
    EXPECT_EQ(watcher.announcements, 0);
    EXPECT_EQ(flag.counter(), 0u);
    // The nesting goes 1, 2, 1 over these three calls. The value turns true once and stays true,
    // which makes one announcement in all.
    flag.setBoolValue(true);
    flag.setBoolValue(true);
    flag.setBoolValue(false);
    EXPECT_TRUE(flag.boolValue());
    EXPECT_EQ(watcher.announcements, 1);
    // Setting by key takes the same route as the setter: the last level is undone, the value
    // becomes false and the second announcement follows.
    flag.setValueForKey(false, QStringLiteral("boolValue"));
    EXPECT_FALSE(flag.valueForKey(QStringLiteral("boolValue")).toBool());
    EXPECT_EQ(watcher.announcements, 2);
    // The watcher is declared after the flag and so destroyed first; it must be taken off before
    // that.
    flag.removeObserver(&watcher, QStringLiteral("boolValue"));
}

} // namespace
