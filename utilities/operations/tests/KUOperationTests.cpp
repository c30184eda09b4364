/*
 * Checks how success, failure, cancellation and dropping travel through operations, their
 * dependencies and chains of them, and which key-value notifications go out on the way. Most tests
 * build StepOperation objects, run them directly with start() or through a KPOperationQueue, and
 * then compare flags, call counts and recorded order. When a queue is used, the test waits for it
 * before reading results, because the work and the observers may run on another thread. Errors are
 * compared with the one instance that cardError() hands out.
 */
#include "platform/core/KPException.h"
#include "platform/core/KPOperationQueue.h"
#include "logging/KUAbstractLogAppender.h"
#include "utilities/operations/KUConcurrentOperation.h"
#include "utilities/KUUtilitiesErrors.h"
#include "logging/KULogger.h"
#include "utilities/operations/KUOperation.h"
#include "utilities/operations/KUOperationChain.h"

#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>

namespace {

// Runs its work, or fails with its own error when it has one.
class StepOperation : public KUOperation
{
public:
    // Both defaults mean "nothing": an empty function is skipped and an empty error tests false in
    // main(), so a StepOperation built without arguments simply succeeds.
    explicit StepOperation(std::function<void()> work = {}, KPError failure = {})
        : mWork(std::move(work)), mFailure(std::move(failure))
    {
    }
    void main() override
    {
        // Counted before the work, so a run whose work throws is counted too.
        ++mainCalls;
        // Calling an empty std::function throws std::bad_function_call, and tests that only want a
        // failure pass nullptr here.
        if (mWork)
            mWork();
        // The failure comes after the work, so a failing step still leaves its trace: in
        // FailingChain step 1 records its number and then fails.
        if (mFailure)
            fail(mFailure);
    }
    // Atomic because a queue may run main() on another thread than the test that reads the count.
    std::atomic<int> mainCalls{0};

private:
    std::function<void()> mWork;
    KPError mFailure;
};

// Errors compare by identity: one instance for all.
const KPError& cardError()
{
    // Built at the first call; C++ makes other threads that arrive meanwhile wait for it.
    // Returning a reference to this one object is what lets EXPECT_EQ succeed on it.
    static const KPError error(KVErrorDomainKorvaneUtilities, 7,
                               {{KPLocalizedFailureReasonErrorKey, QStringLiteral("card gone")}});
    return error;
}

// Keeps the log items it is given so that a test can look at them after the run. The list is
// guarded because the item may be logged on a queue's thread.
class MessageAppender : public KUAbstractLogAppender
{
public:
    MessageAppender() : KUAbstractLogAppender(3) {}
    void addLogItem(const KULogItemRef& item) override
    {
        std::lock_guard lock(mutex);
        items.append(item);
    }
    std::mutex mutex;
    QList<KULogItemRef> items;
};

// The observer reads error() from inside the notification, so the error is captured only if fail()
// has stored it by then. Reading it after start() would not show the order of the two steps.
TEST(KUOperation, FailStoresTheErrorBeforeAnnouncingIsFailed)
{
    auto operation = std::make_shared<StepOperation>(nullptr, cardError());
    KPError seen;
    const KPKeyValueObservation observed =
        kpObserve(operation.get(), "isFailed", 0,
                  [&](const QString&, KPObject*, const KPKeyValueChange&) { seen = operation->error(); });
    operation->start();
    EXPECT_TRUE(operation->isFailed());
    EXPECT_TRUE(operation->isFinished());
    EXPECT_FALSE(operation->isCancelled());
    EXPECT_EQ(seen, cardError());
    // The state must also be readable by key, since key-value users do not go through the getter.
    EXPECT_EQ(operation->valueForKey("isFailed"), QVariant(true));
}

// An ordering dependency asks only that the other operation has ended, in whatever way, while a
// full dependency also asks that it did not fail.
TEST(KUOperation, AFailedOrderingDependencyHoldsNothingBackOnAQueue)
{
    // failed → (ordering) after → (full) last, on a serial queue: after and last both run.
    auto failed = std::make_shared<StepOperation>(nullptr, cardError());
    auto after = std::make_shared<StepOperation>();
    auto last = std::make_shared<StepOperation>();
    after->addOrderingDependency(failed);
    last->addDependency(after);
    // Not ready because failed has not run yet, but able to become so: the two calls tell "not
    // yet" from "never".
    EXPECT_FALSE(after->isReady());
    EXPECT_TRUE(after->canBecomeReady());
    KPOperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    // Handed over in reverse, so that the order of the runs has to come from the dependencies and
    // not from the order of adding.
    queue.addOperations({last, after, failed}, true);
    EXPECT_TRUE(failed->isFailed());
    EXPECT_EQ(after->mainCalls, 1);
    // The failure does not travel on: last depends on after, and after itself succeeded.
    EXPECT_EQ(last->mainCalls, 1);
    EXPECT_FALSE(after->isDropped());

    // One that can never become ready is dropped by the queue, and its ordering dependent runs.
    auto blocked = std::make_shared<StepOperation>();
    // The dependency has already failed here, so blocked can never start. The queue has to drop
    // it, or the waiting addOperations() below would not return.
    blocked->addDependency(failed);
    auto afterBlocked = std::make_shared<StepOperation>();
    afterBlocked->addOrderingDependency(blocked);
    queue.addOperations({afterBlocked, blocked}, true);
    EXPECT_TRUE(blocked->isDropped());
    EXPECT_EQ(afterBlocked->mainCalls, 1);
}

// Runs everything with start() and no queue, so that readiness is seen as the operations compute
// it, without a queue dropping the successor.
TEST(KUOperation, AFailedOperationDependencyKeepsItsSuccessorFromEverStarting)
{
    auto failed = std::make_shared<StepOperation>(nullptr, cardError());
    auto successor = std::make_shared<StepOperation>();
    successor->addDependency(failed);
    failed->start();
    EXPECT_FALSE(successor->isReady());
    EXPECT_FALSE(successor->canBecomeReady());
    // Cancelling does not stand in for the failed dependency: the successor stays unready.
    successor->cancel();
    EXPECT_FALSE(successor->isReady());

    // A plain operation's own notion of failure does not count: only its end does.
    class PlainFailure : public KPOperation
    {
    public:
        QVariant valueForKey(const QString& key) const override
        {
            // Only this one key is answered differently. The others go to the base class so that
            // the operation's real state stays readable.
            return key == QLatin1String("isFailed") ? QVariant(true) : KPOperation::valueForKey(key);
        }
    };
    auto plain = std::make_shared<PlainFailure>();
    auto afterPlain = std::make_shared<StepOperation>();
    afterPlain->addDependency(plain);
    EXPECT_FALSE(afterPlain->isReady());
    plain->start();
    // Ready although the dependency answers true for "isFailed": a dependency that is not a
    // KUOperation holds its successor back only until it ends.
    EXPECT_TRUE(afterPlain->isReady());
}

// An exception leaving main() must neither stop the queue nor get lost: it ends the operation as
// failed, with its text in the error and in one log item.
TEST(KUOperation, AnEscapingExceptionFailsTheOperationAndIsLogged)
{
    const auto appender = std::make_shared<MessageAppender>();
    KULogger::sharedLogger().subscribe(appender);
    auto operation = std::make_shared<StepOperation>([] { throw std::runtime_error("header unreadable"); });
    KPOperationQueue queue;
    queue.addOperations({operation}, true);
    // Unsubscribed before the checks, because a failing ASSERT returns from the test at once and
    // would leave the appender in the shared logger for later tests.
    KULogger::sharedLogger().unsubscribe(appender);

    EXPECT_TRUE(operation->isFinished());
    ASSERT_TRUE(operation->isFailed());
    const KPError error = operation->error();
    EXPECT_EQ(error.domain(), QStringLiteral("KVErrorDomainKorvaneUtilities"));
    EXPECT_EQ(error.code(), KUErrorCodeOperationRaisedException);
    EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("header unreadable")))
        << error.localizedFailureReason().toStdString();
    std::lock_guard lock(appender->mutex);
    // An ASSERT, since the lines below index the first item and must not run on an empty list.
    ASSERT_EQ(appender->items.size(), 1);
    EXPECT_EQ(appender->items[0]->logLevel(), 0);
    EXPECT_EQ(appender->items[0]->moduleName(), QStringLiteral("KorvaneUtilities"));
    EXPECT_TRUE(appender->items[0]->message().contains(QStringLiteral("header unreadable")));
}

// Ends itself from its start, or fails, as told.
class LaunchOperation : public KUConcurrentOperation
{
public:
    explicit LaunchOperation(bool failing = false) : mFailing(failing) {}
    void start() override
    {
        // Set before ending, so that the end has an executing state to switch off. This is the
        // first "isExecuting" that the announcement test counts.
        setExecuting(true);
        if (mFailing)
            fail(cardError());
        else
            finish();
    }
    // Notes whether the operation still counts as executing when the hook is called, which shows
    // that the hook runs before the state changes.
    void willFinish() override { executingAtWillFinish = executing(); }
    bool executingAtWillFinish = false;

private:
    bool mFailing;
};

// One callback serves both keys, so the list also shows the order between them.
TEST(KUConcurrentOperation, FinishAndFailAnnounceThePlatformKeys)
{
    auto operation = std::make_shared<LaunchOperation>(true);
    QStringList announced;
    std::vector<KPKeyValueObservation> observations;
    for (const char* key : {"isExecuting", "isFinished"})
        observations.push_back(kpObserve(operation.get(), QString::fromLatin1(key), 0,
                                         [&](const QString& keyPath, KPObject*, const KPKeyValueChange&) {
                                             announced.append(keyPath);
                                         }));
    operation->start();
    EXPECT_TRUE(operation->isFailed());
    EXPECT_FALSE(operation->isExecuting());
    EXPECT_TRUE(operation->isFinished());
    EXPECT_TRUE(operation->executingAtWillFinish);
    // The first entry is the switch to executing in start(). The other two come from fail():
    // executing goes off, then finished goes on.
    EXPECT_EQ(announced, (QStringList{"isExecuting", "isExecuting", "isFinished"}));
    EXPECT_TRUE(operation->keyPathsForValuesAffectingValueForKey("isReady").isEmpty());
    EXPECT_TRUE(operation->isConcurrent());
}

// The same exception has two outcomes: a direct caller of start() receives it, while a queue
// catches it and marks the operation failed.
TEST(KUConcurrentOperation, TheAbstractStartRaisesAndOnAQueueFailsTheOperation)
{
    KUConcurrentOperation direct;
    try {
        direct.start();
        FAIL() << "no exception";
    } catch (const KPException& e) {
        EXPECT_EQ(e.name(), KPInvalidArgumentException);
        EXPECT_EQ(e.reason(), QStringLiteral("Called Abstract Medod"));
    }

    auto queued = std::make_shared<KUConcurrentOperation>();
    auto after = std::make_shared<LaunchOperation>();
    KPOperationQueue queue;
    // There is no dependency between the two, so after must finish even though the start of queued
    // raised.
    queue.addOperations({queued, after}, true);
    EXPECT_TRUE(queued->isFailed());
    EXPECT_TRUE(queued->isFinished());
    EXPECT_TRUE(after->isFinished());
}

// A chain of three whose middle operation fails, with the order of the work recorded.
struct FailingChain
{
    // The steps capture this, so the object must stay in place while they can run. Step 1 gets the
    // error and the other two an empty one, so 0 succeeds, 1 fails after recording itself, and 2
    // must not run.
    FailingChain()
    {
        for (int i = 0; i < 3; ++i)
            operations.append(std::make_shared<StepOperation>(
                [this, i] {
                    std::lock_guard lock(mutex);
                    order.append(i);
                },
                i == 1 ? cardError() : KPError()));
        chain.addOperationFromArray({operations[0], operations[1], operations[2]});
    }
    // The mutex and the order are declared before the operations and the chain, and members are
    // destroyed in reverse, so they outlast the steps that refer to them.
    std::mutex mutex;
    QList<int> order;
    QList<std::shared_ptr<StepOperation>> operations;
    KUOperationChain chain;
};

// Follows a failure in the middle of a chain: the step before it has run, the step behind it is
// dropped, and the chain reports the failing operation and its error.
TEST(KUOperationChain, ASecondOperationThatFailsStopsTheChain)
{
    FailingChain f;
    std::shared_ptr<KUOperation> failedAtAnnouncement;
    // Asks for the failed operation during the announcement, so the chain must have recorded it
    // before it tells its observers.
    const KPKeyValueObservation observed = kpObserve(&f.chain, "isFailed", 0, [&](const QString&, KPObject*, const auto&) {
        if (f.chain.isFailed())
            failedAtAnnouncement = f.chain.failedOperation();
    });
    KPOperationQueue queue;
    // Four slots for three operations: the limit does not force any order, so only the links of
    // the chain can.
    queue.setMaxConcurrentOperationCount(4);
    // The waits return although the third operation never runs.
    queue.addOperations(f.chain.allOperations(), true);
    f.chain.lastOperation()->waitUntilFinished();
    queue.waitUntilAllOperationsAreFinished();

    EXPECT_EQ(f.order, (QList<int>{0, 1}));
    EXPECT_EQ(f.operations[2]->mainCalls, 0);
    EXPECT_TRUE(f.chain.isFailed());
    EXPECT_EQ(f.chain.failedOperation(), f.operations[1]);
    EXPECT_EQ(failedAtAnnouncement, f.operations[1]);
    EXPECT_EQ(f.chain.error(), cardError());
    // A failed chain does not count as finished, since its third member never finishes.
    EXPECT_FALSE(f.chain.isFinished());
    // The third was dropped: cancelled, never started, never finished.
    EXPECT_TRUE(f.operations[2]->isDropped());
    EXPECT_TRUE(f.chain.isCancelled());
}

// The success path: links between neighbours, no double membership, and a single announcement at
// the end.
TEST(KUOperationChain, RunsItsMembersInOrderAndReportsFinished)
{
    std::mutex mutex;
    QList<int> order;
    KUOperationChain chain;
    QList<KPOperationRef> operations;
    for (int i = 0; i < 6; ++i)
        operations.append(std::make_shared<StepOperation>([&, i] {
            std::lock_guard lock(mutex);
            order.append(i);
        }));
    chain.addOperationFromArray(operations);
    // Adding a member again changes nothing. A second entry would show in allOperations(), and a
    // new link could make operation 2 wait for operation 5, which itself waits for it through 3
    // and 4.
    chain.addOperation(operations[2]);
    EXPECT_EQ(chain.allOperations(), operations);
    // Each member depends on its direct predecessor alone; for example 3 lists 2, but not 0 or 1.
    EXPECT_EQ(operations[3]->dependencies(), QList<KPOperationRef>{operations[2]});
    EXPECT_TRUE(operations[0]->dependencies().isEmpty());

    int finishedAnnouncements = 0;
    const KPKeyValueObservation observed =
        kpObserve(&chain, "isFinished", 0, [&](const QString&, KPObject*, const auto&) { ++finishedAnnouncements; });
    KPOperationQueue queue;
    // As many slots as members, so that the recorded order is due to the dependencies.
    queue.setMaxConcurrentOperationCount(6);
    chain.enqueueOperationsToOperationQueue(queue);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(order, (QList<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(chain.isFinished());
    // Six members finish, but the chain announces its own end once.
    EXPECT_EQ(finishedAnnouncements, 1);
    EXPECT_FALSE(chain.isFailed());
    EXPECT_FALSE(chain.isCancelled());
}

// Observes the members and the chain separately: the members show the order of cancelling, the
// chain shows that three cancellations give one announcement.
TEST(KUOperationChain, CancellingCancelsTheLastFirstAndRemovingKeepsTheFlags)
{
    KUOperationChain empty;
    EXPECT_EQ(empty.firstOperation(), nullptr);
    EXPECT_EQ(empty.lastOperation(), nullptr);
    EXPECT_TRUE(empty.allOperations().isEmpty());

    KUOperationChain chain;
    QList<KPOperationRef> operations;
    for (int i = 0; i < 3; ++i)
        operations.append(std::make_shared<StepOperation>());
    chain.addOperationFromArray(operations);
    QList<KPOperation*> cancelOrder;
    std::vector<KPKeyValueObservation> observations;
    for (const KPOperationRef& operation : operations)
        observations.push_back(kpObserve(operation.get(), "isCancelled", 0,
                                         [&](const QString&, KPObject* object, const auto&) {
                                             // The callback gets the observed object as a
                                             // KPObject; the cast holds because only operations
                                             // are observed with it.
                                             cancelOrder.append(static_cast<KPOperation*>(object));
                                         }));
    int cancelledAnnouncements = 0;
    const KPKeyValueObservation observed =
        kpObserve(&chain, "isCancelled", 0, [&](const QString&, KPObject*, const auto&) { ++cancelledAnnouncements; });
    chain.cancel();
    EXPECT_EQ(cancelOrder, (QList<KPOperation*>{operations[2].get(), operations[1].get(), operations[0].get()}));
    EXPECT_TRUE(chain.isCancelled());
    // Set at the first notification and left alone while an operation is cancelled.
    EXPECT_EQ(cancelledAnnouncements, 1);

    chain.removeAllOperations();
    EXPECT_TRUE(chain.allOperations().isEmpty());
    EXPECT_TRUE(chain.isCancelled());
    // Removal empties the chain's list but leaves the links between the operations, so a former
    // member still waits for its predecessor.
    EXPECT_EQ(operations[2]->dependencies(), QList<KPOperationRef>{operations[1]});
    operations[2]->start();
    EXPECT_TRUE(operations[2]->isFinished());
    // The member that just finished no longer belongs to the chain, so its end must not change the
    // chain's state.
    EXPECT_FALSE(chain.isFinished());
}

} // namespace
