/*
 * Follows a single operation through its states without a queue: ready, executing, finished,
 * cancelled and dropped. Tests call start() themselves, usually on their own thread, and compare
 * both the state and the order in which key changes are announced. Finishing satisfies an
 * operation's dependents, while being dropped blocks full dependents for good and releases those
 * that only asked for an order. Helper types record the runs, the escaped exceptions and the
 * announcements.
 */
#include "platform/core/KPException.h"
#include "platform/core/KPOperation.h"

#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

// An operation whose work is a closure that receives the operation itself, so a test can look at
// its state from inside the run.
class ClosureOperation : public KPOperation
{
public:
    explicit ClosureOperation(std::function<void(ClosureOperation&)> work = {}) : mWork(std::move(work)) {}
    void main() override
    {
        // Counted before the closure is called, so that a run which throws is counted too.
        ++mainCalls;
        if (mWork)
            mWork(*this);
    }
    // Keeps the text for the test instead of letting the inherited handler write it to standard
    // error.
    void handleUncaughtException(std::exception_ptr exception) override { caught = exceptionText(exception); }

    std::atomic<int> mainCalls{0};
    QString caught;

private:
    std::function<void(ClosureOperation&)> mWork;
};

// Records the keys announced by an operation, in order.
struct Announcements
{
    // Observes the five keys separately but collects them in one list, which gives their order
    // relative to each other. The callbacks hold this, so the object must stay where it was built.
    // Tests declare it after the operation, so it is destroyed first.
    explicit Announcements(KPOperation* operation)
    {
        for (const char* key : {"isReady", "isExecuting", "isFinished", "isCancelled", "isDropped"})
            observations.push_back(kpObserve(operation, QString::fromLatin1(key), 0,
                                             [this](const QString& keyPath, KPObject*, const KPKeyValueChange&) {
                                                 keys.append(keyPath);
                                             }));
    }
    std::vector<KPKeyValueObservation> observations;
    QStringList keys;
};

TEST(KPOperation, StartRunsTheWorkBetweenExecutingAndFinished)
{
    auto operation = std::make_shared<ClosureOperation>([](ClosureOperation& self) {
        EXPECT_TRUE(self.isExecuting());
        EXPECT_FALSE(self.isFinished());
    });
    Announcements announced(operation.get());
    EXPECT_TRUE(operation->isReady());
    operation->start();
    EXPECT_EQ(operation->mainCalls, 1);
    EXPECT_FALSE(operation->isExecuting());
    EXPECT_TRUE(operation->isFinished());
    // isExecuting appears twice, once when it turns on and once when it turns off. isFinished is
    // announced in between, so an observer of it may still see the operation as executing.
    EXPECT_EQ(announced.keys, (QStringList{"isExecuting", "isFinished", "isExecuting"}));
    EXPECT_EQ(operation->valueForKey("isFinished"), QVariant(true));

    // A second start is a programming error.
    EXPECT_THROW(operation->start(), KPException);
    EXPECT_EQ(operation->mainCalls, 1);
}

TEST(KPOperation, CancelledOperationFinishesAtOnceWithoutItsWork)
{
    auto dependency = std::make_shared<ClosureOperation>();
    auto operation = std::make_shared<ClosureOperation>();
    operation->addDependency(dependency);
    EXPECT_FALSE(operation->isReady());
    Announcements announced(operation.get());
    operation->cancel();
    // The second cancel changes nothing and announces nothing, which is why isCancelled appears
    // only once in the list below.
    operation->cancel();
    // Cancelling makes it ready whatever its dependencies do, so that a queue clears it out.
    EXPECT_TRUE(operation->isReady());
    operation->start();
    EXPECT_EQ(operation->mainCalls, 0);
    EXPECT_TRUE(operation->isFinished());
    EXPECT_TRUE(operation->isCancelled());
    // isExecuting is missing because the operation goes straight to finished without entering its
    // work.
    EXPECT_EQ(announced.keys, (QStringList{"isCancelled", "isReady", "isFinished"}));
}

TEST(KPOperation, ReadinessIsAnnouncedAgainWhenADependencyFinishes)
{
    auto first = std::make_shared<ClosureOperation>();
    auto second = std::make_shared<ClosureOperation>();
    auto operation = std::make_shared<ClosureOperation>();
    operation->addDependency(first);
    operation->addDependency(second);
    // Adding the same dependency twice keeps a single entry, so the size below is 2.
    operation->addDependency(first);
    EXPECT_EQ(operation->dependencies().size(), 2);
    // Starting while a dependency is open is refused, and the operation is left untouched so that
    // it can be started properly later.
    EXPECT_THROW(operation->start(), KPException);
    EXPECT_FALSE(operation->isExecuting());

    QList<bool> readiness;
    const KPKeyValueObservation observed = kpObserve(
        operation.get(), "isReady", KPKeyValueObservingOptionNew,
        [&](const QString&, KPObject*, const KPKeyValueChange& change) { readiness.append(change.newValue.toBool()); });
    first->start();
    second->start();
    // Each finishing dependency announces readiness again with its current value: false after
    // first, since second is still open, then true after second.
    EXPECT_EQ(readiness, (QList<bool>{false, true}));
    operation->start();
    EXPECT_EQ(operation->mainCalls, 1);

    auto independent = std::make_shared<ClosureOperation>();
    auto pending = std::make_shared<ClosureOperation>();
    independent->addDependency(pending);
    independent->removeDependency(pending);
    EXPECT_TRUE(independent->isReady());
    // Depending on itself would leave an operation waiting for its own end, so it is refused at
    // once.
    EXPECT_THROW(independent->addDependency(independent), KPException);
}

TEST(KPOperation, AnEscapingExceptionGoesToTheHandlerAndTheOperationFinishes)
{
    auto platformError = std::make_shared<ClosureOperation>([](ClosureOperation&) {
        KPException::raise(KPRangeException, QStringLiteral("index 7 beyond bounds"));
    });
    // Returns normally: the exception is handed to handleUncaughtException and does not reach the
    // caller of start().
    platformError->start();
    EXPECT_TRUE(platformError->isFinished());
    // For a KPException the text joins name and reason with a colon. A standard exception, as
    // below, gives only its what() text.
    EXPECT_EQ(platformError->caught, QStringLiteral("NSRangeException: index 7 beyond bounds"));

    auto standardError = std::make_shared<ClosureOperation>([](ClosureOperation&) { throw std::runtime_error("disk gone"); });
    KPOperation::startOperation(standardError);
    EXPECT_EQ(standardError->caught, QStringLiteral("disk gone"));

    // The platform's own handler writes to standard error.
    class Plain : public KPOperation
    {
    public:
        // An int is not derived from std::exception and carries no message, so the handler has to
        // fall back to a general phrase.
        void main() override { throw 42; }
    };
    auto plain = std::make_shared<Plain>();
    // The name is what lets a reader of standard error tell which operation failed.
    plain->setName(QStringLiteral("thumbnails"));
    testing::internal::CaptureStderr();
    plain->start();
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("thumbnails"), std::string::npos) << written;
    EXPECT_NE(written.find("an exception of unknown type"), std::string::npos) << written;
    EXPECT_TRUE(plain->isFinished());
}

TEST(KPOperation, WaitUntilFinishedReturnsWhenTheOperationEndsOnAnotherThread)
{
    std::atomic<bool> release{false};
    auto operation = std::make_shared<ClosureOperation>([&](ClosureOperation&) {
        while (!release)
            std::this_thread::yield();
    });
    std::thread worker([&] { operation->start(); });
    std::thread waiter([&] {
        operation->waitUntilFinished();
        EXPECT_TRUE(operation->isFinished());
    });
    // Set without waiting for the waiter to block, so it may begin its wait before or after the
    // operation ends. It has to return in both cases, as does the late call after the joins.
    release = true;
    waiter.join();
    worker.join();
    operation->waitUntilFinished();
}

TEST(KPOperation, DroppingCancelsWithoutStartingOrFinishingAndBlocksDependents)
{
    auto dropped = std::make_shared<ClosureOperation>();
    auto dependent = std::make_shared<ClosureOperation>();
    dependent->addDependency(dropped);
    Announcements announced(dropped.get());
    std::atomic<bool> waited{false};
    // Waits on an operation that nobody will start, so only the drop can release this thread.
    std::thread waiter([&] {
        dropped->waitUntilFinished();
        waited = true;
    });
    EXPECT_TRUE(dependent->canBecomeReady());
    dropped->drop();
    waiter.join();
    EXPECT_TRUE(waited);
    EXPECT_TRUE(dropped->isDropped());
    EXPECT_TRUE(dropped->isCancelled());
    EXPECT_FALSE(dropped->isFinished());
    EXPECT_FALSE(dropped->isReady());
    EXPECT_FALSE(dropped->canBecomeReady());
    // A drop announces the cancellation first and isDropped last. isReady is announced although it
    // reads false afterwards, unlike after a plain cancel().
    EXPECT_EQ(announced.keys, (QStringList{"isCancelled", "isReady", "isDropped"}));

    EXPECT_FALSE(dependent->isReady());
    // The dependency can no longer finish, so the dependent can never start. canBecomeReady() is
    // how that differs from merely not being ready yet.
    EXPECT_FALSE(dependent->canBecomeReady());
    // Started after all, a dropped operation does nothing.
    dropped->start();
    // Starting it neither throws nor runs the work, although starting an operation that is only
    // waiting for a dependency does throw.
    EXPECT_EQ(dropped->mainCalls, 0);
    EXPECT_FALSE(dropped->isFinished());

    // An operation already started is not dropped.
    auto started = std::make_shared<ClosureOperation>();
    started->start();
    started->drop();
    EXPECT_FALSE(started->isDropped());
}

TEST(KPOperation, AnOrderingDependencyWaitsForTheEndButADropReleasesIt)
{
    auto first = std::make_shared<ClosureOperation>();
    auto dependent = std::make_shared<ClosureOperation>();
    std::weak_ptr<KPOperation> held = first;
    dependent->addOrderingDependency(first);
    EXPECT_EQ(dependent->dependencies(), (QList<KPOperationRef>{first}));
    EXPECT_TRUE(dependent->isOrderingDependency(first));
    // Gives up the test's own reference, so the dependent's list is the only thing that can still
    // keep the operation alive.
    first.reset();
    ASSERT_FALSE(held.expired()); // held as addDependency holds
    auto kept = held.lock();
    EXPECT_FALSE(dependent->isReady());
    // Not ready yet but not blocked either: an ordering dependency can be settled by an end of
    // either kind.
    EXPECT_TRUE(dependent->canBecomeReady());
    Announcements announced(dependent.get());
    kept->drop();
    EXPECT_TRUE(dependent->isReady());
    EXPECT_TRUE(dependent->canBecomeReady());
    // Looks only for the key's presence, because this test does not depend on how often readiness
    // is announced.
    EXPECT_TRUE(announced.keys.contains("isReady"));
    dependent->start();
    EXPECT_EQ(dependent->mainCalls, 1);

    // Finished, the order is kept as well; addDependency makes the same one a full dependency.
    auto second = std::make_shared<ClosureOperation>();
    auto third = std::make_shared<ClosureOperation>();
    third->addOrderingDependency(second);
    // Turns the existing entry into a full dependency rather than adding a second one, so the size
    // stays 1.
    third->addDependency(second);
    EXPECT_FALSE(third->isOrderingDependency(second));
    EXPECT_EQ(third->dependencies().size(), 1);
    // Asking for the weaker kind afterwards does not weaken it: the stronger demand stays.
    third->addOrderingDependency(second);
    EXPECT_FALSE(third->isOrderingDependency(second));
    second->drop();
    // Had the dependency gone back to ordering only, this drop would have released third. As a
    // full dependency it blocks it for good.
    EXPECT_FALSE(third->canBecomeReady());
    auto fourth = std::make_shared<ClosureOperation>();
    auto fifth = std::make_shared<ClosureOperation>();
    fifth->addOrderingDependency(fourth);
    fourth->start();
    // The ordinary case: a finished operation satisfies an ordering dependency just as a dropped
    // one does.
    EXPECT_TRUE(fifth->isReady());
}

} // namespace
