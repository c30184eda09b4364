/*
 * Runs operations through a queue and its worker threads to check width, dependency order,
 * suspension, dropping and the life of the workers. Small operation classes record what happened
 * in atomics, which the test reads from its own thread after waiting. An operation leaves the
 * queue either by finishing or by being dropped, and both release the threads waiting for it.
 * Where a test must show that nothing starts, it can only sleep briefly and look.
 */
#include "platform/core/KPException.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPOperationQueueThread.h"

#include "platform/core/tests/main/KorvaneTestWait.h"

#include <gtest/gtest.h>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <sys/syscall.h>

namespace {

// An operation that counts its runs and notes the thread it ran on, then calls an optional
// closure. The fields are atomic because a worker writes them while the test reads them.
class WorkOperation : public KPOperation
{
public:
    explicit WorkOperation(std::function<void()> work = {}) : mWork(std::move(work)) {}
    void main() override
    {
        // Stored before the work is called, so a thread id other than 0 tells a waiting test that
        // the operation has started even while its closure is still blocked. The kernel's id is
        // used because threadExists() looks it up under /proc.
        thread = pid_t(syscall(SYS_gettid));
        ++mainCalls;
        if (mWork)
            mWork();
    }
    std::atomic<int> mainCalls{0};
    std::atomic<pid_t> thread{0};

private:
    std::function<void()> mWork;
};

// Linux keeps a directory under /proc/self/task for each live thread of the process, so the thread
// is gone once its directory is.
bool threadExists(pid_t thread)
{
    return QFileInfo::exists(QStringLiteral("/proc/self/task/%1").arg(thread));
}

TEST(KPOperationQueue, AThousandOperationsOnAQueueOfWidthTwo)
{
    KPOperationQueue queue;
    queue.setMaxConcurrentOperationCount(2);
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    std::atomic<int> done{0};
    QList<KPOperationRef> operations;
    for (int i = 0; i < 1000; ++i) {
        operations.append(std::make_shared<WorkOperation>([&] {
            const int now = ++running;
            int seen = mostAtOnce.load();
            // Raises the recorded maximum without a lock. A failed exchange reloads seen with the
            // current value, and the loop ends once the exchange succeeds or another thread has
            // recorded at least as much.
            while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
            }
            // Gives another worker a chance to overlap while this operation still counts as
            // running, so that a queue exceeding its width would be noticed.
            std::this_thread::yield();
            --running;
            ++done;
        }));
    }
    // Passing true makes the call return only after the operations have ended. The wait on the
    // next line then finds an empty queue and must return as well.
    queue.addOperations(operations, true);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(done, 1000);
    EXPECT_LE(mostAtOnce, 2);
    EXPECT_GE(mostAtOnce, 1);
    EXPECT_EQ(queue.operationCount(), 0);
    for (const KPOperationRef& operation : operations)
        EXPECT_TRUE(operation->isFinished());
    // Allows one thread more than the width of two; what matters is that a thousand operations do
    // not each bring a thread.
    EXPECT_LE(queue.workerThreadCount(), 3);
}

TEST(KPOperationQueue, DependenciesOrderTheWorkOnAWideQueue)
{
    KPOperationQueue queue;
    queue.setMaxConcurrentOperationCount(4);
    // Protects the list against a data race if two operations did overlap. It does not create the
    // order being checked.
    std::mutex mutex;
    QStringList order;
    QList<KPOperationRef> operations;
    for (const char* name : {"a", "b", "c", "d"}) {
        // name is captured by value because the loop variable changes before the closures run.
        auto operation = std::make_shared<WorkOperation>([&, name] {
            std::lock_guard lock(mutex);
            order.append(QString::fromLatin1(name));
        });
        // Each operation depends on the one before it, which makes a chain from a to d that only
        // one order satisfies, even with four places free.
        if (!operations.isEmpty())
            operation->addDependency(operations.last());
        operations.append(operation);
    }
    // Added last to first: the dependencies alone give the order.
    QList<KPOperationRef> reversed(operations.rbegin(), operations.rend());
    queue.addOperations(reversed, true);
    EXPECT_EQ(order, (QStringList{"a", "b", "c", "d"}));
}

TEST(KPOperationQueue, SuspensionAndAZeroWidthHoldBackNewStarts)
{
    KPOperationQueue queue;
    queue.setSuspended(true);
    auto held = std::make_shared<WorkOperation>();
    queue.addOperation(held);
    EXPECT_EQ(queue.operations(), QList<KPOperationRef>{held});
    // An operation that wrongly starts needs time to show itself, so the test waits 50 ms before
    // looking.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(held->mainCalls, 0);
    // The width drops to zero before the suspension is lifted, so there is no moment between the
    // two at which the held operation could start.
    queue.setMaxConcurrentOperationCount(0);
    queue.setSuspended(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(held->mainCalls, 0);
    queue.setMaxConcurrentOperationCount(KPOperationQueue::KPOperationQueueDefaultMaxConcurrentOperationCount);
    held->waitUntilFinished();
    EXPECT_EQ(held->mainCalls, 1);

    EXPECT_THROW(queue.setMaxConcurrentOperationCount(-2), KPException);
    // The operation has already run, and a finished one cannot be queued again. A width of -2 and
    // a null operation are refused with the same exception type.
    EXPECT_THROW(queue.addOperation(held), KPException);
    EXPECT_THROW(queue.addOperation(nullptr), KPException);
}

// Ends itself later, from a thread of its own.
class LaterOperation : public KPOperation
{
public:
    // Tells the queue that the work goes on after start() returns, so the return must not be taken
    // for the end.
    bool isConcurrent() const override { return true; }
    bool isExecuting() const override { return mExecuting; }
    bool isFinished() const override { return mDone; }
    void start() override
    {
        started = true;
        // The change has to sit between the will and did calls, because observers such as the
        // queue learn of the new state only from this pair.
        willChangeValueForKey("isExecuting");
        mExecuting = true;
        didChangeValueForKey("isExecuting");
    }
    // Called by the test from another thread. Announcing isFinished is what gives the operation's
    // place back to the queue.
    void end()
    {
        willChangeValueForKey("isFinished");
        mDone = true;
        didChangeValueForKey("isFinished");
    }
    std::atomic<bool> started{false};

private:
    std::atomic<bool> mExecuting{false};
    std::atomic<bool> mDone{false};
};

TEST(KPOperationQueue, AConcurrentOperationKeepsItsPlaceUntilItFinishes)
{
    KPOperationQueue queue;
    // With a single place, next can run only after later has given its place up.
    queue.setMaxConcurrentOperationCount(1);
    auto later = std::make_shared<LaterOperation>();
    auto next = std::make_shared<WorkOperation>();
    queue.addOperation(later);
    queue.addOperation(next);
    ASSERT_TRUE(korvaneEventually([&] { return bool(later->started); }));
    // start() has returned long before this pause ends, so a queue that took the return for the
    // end would have run next by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(next->mainCalls, 0);
    std::thread([&] { later->end(); }).join();
    next->waitUntilFinished();
    EXPECT_EQ(next->mainCalls, 1);
}

TEST(KPOperationQueue, AnExceptionInAnOperationDoesNotEndTheProcess)
{
    KPOperationQueue queue;
    auto failing = std::make_shared<WorkOperation>([] { throw std::runtime_error("card pulled"); });
    auto after = std::make_shared<WorkOperation>();
    after->addDependency(failing);
    // Capturing begins before the operations are added, since a worker may write the message as
    // soon as they are.
    testing::internal::CaptureStderr();
    queue.addOperations({failing, after}, true);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("card pulled"), std::string::npos) << written;
    EXPECT_TRUE(failing->isFinished());
    // An operation that threw still counts as finished, so the one depending on it runs.
    EXPECT_EQ(after->mainCalls, 1);
}

// Never ready and never going to be, like an operation whose predecessor failed.
class DoomedOperation : public WorkOperation
{
public:
    bool isReady() const override { return false; }
    bool canBecomeReady() const override { return false; }
};

TEST(KPOperationQueue, OperationsThatCanNeverBecomeReadyAreDropped)
{
    KPOperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    auto doomed = std::make_shared<DoomedOperation>();
    auto successor = std::make_shared<WorkOperation>();
    auto independent = std::make_shared<WorkOperation>();
    successor->addDependency(doomed);
    queue.setSuspended(true);
    // successor goes in before the operation it depends on. Suspension keeps all three from
    // starting until the whole set is queued.
    queue.addOperations({successor, independent}, false);
    queue.addOperation(doomed);
    // Dropping does not wait for the queue to resume: the operation is dropped as soon as it is
    // added, even while suspended.
    EXPECT_TRUE(doomed->isDropped());
    queue.setSuspended(false);
    // Neither the waits nor the queue's own wait hang on them.
    successor->waitUntilFinished();
    queue.waitUntilAllOperationsAreFinished();
    // The drop passes on to the dependent operation. A dropped operation is cancelled but never
    // finished, and its main() is not called; the independent one runs as usual.
    EXPECT_TRUE(successor->isDropped());
    EXPECT_TRUE(successor->isCancelled());
    EXPECT_FALSE(successor->isFinished());
    EXPECT_EQ(successor->mainCalls, 0);
    EXPECT_EQ(independent->mainCalls, 1);
    EXPECT_EQ(queue.operationCount(), 0);
}

TEST(KPOperationQueue, CancelledOperationsAreClearedOut)
{
    KPOperationQueue queue;
    queue.setSuspended(true);
    auto first = std::make_shared<WorkOperation>();
    auto second = std::make_shared<WorkOperation>();
    second->addDependency(first);
    queue.addOperations({second, first}, false);
    // Cancelling also lifts the unmet dependency of second. Once the queue resumes, both are
    // started and finish without calling main().
    queue.cancelAllOperations();
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(first->isFinished());
    EXPECT_TRUE(second->isFinished());
    EXPECT_EQ(first->mainCalls + second->mainCalls, 0);
}

TEST(KPOperationQueue, WorkersEndWhenIdleAndTheQueueOutlivesItsOwnerWhileBusy)
{
    std::mutex mutex;
    QList<pid_t> exited;
    // The handler runs on the thread that is about to end, so the id it records is that of the
    // exiting worker.
    const KPNotificationObservation observation(KPThreadWillExitNotification, nullptr, [&](const KPNotification&) {
        std::lock_guard lock(mutex);
        exited.append(pid_t(syscall(SYS_gettid)));
    });
    // The closure holds its own share of the gate, so the flag stays valid however long the worker
    // runs.
    auto gate = std::make_shared<std::atomic<bool>>(false);
    auto first = std::make_shared<WorkOperation>([gate] {
        while (!*gate)
            std::this_thread::yield();
    });
    auto second = std::make_shared<WorkOperation>();
    second->addDependency(first);
    {
        auto queue = std::make_shared<KPOperationQueue>();
        queue->setMaxConcurrentOperationCount(1);
        queue->addOperations({first, second}, false);
        // Waits until a worker is inside first, so that the block ends, and the only outside
        // reference to the queue goes, while it is busy.
        ASSERT_TRUE(korvaneEventually([&] { return first->thread != 0; }));
    }
    *gate = true;
    // second was still queued when the owner let go, so its run shows that the queue's worker
    // carries on until the accepted work is done.
    second->waitUntilFinished();
    EXPECT_EQ(second->mainCalls, 1);
    const pid_t worker = second->thread;
    EXPECT_TRUE(korvaneEventually([&] { return !threadExists(worker); }));
    std::lock_guard lock(mutex);
    EXPECT_TRUE(exited.contains(worker));

    KPOperationQueue idle;
    idle.addOperation(std::make_shared<WorkOperation>());
    idle.waitUntilAllOperationsAreFinished();
    // Here the queue itself stays alive: its worker ends simply because there is nothing left to
    // do.
    EXPECT_TRUE(korvaneEventually([&] { return idle.workerThreadCount() == 0; }));

    // Let go while suspended, nothing could ever start what it holds.
    auto stranded = std::make_shared<WorkOperation>();
    {
        KPOperationQueue suspended;
        suspended.setSuspended(true);
        suspended.addOperation(stranded);
    }
    // Must return although the operation never ran: destroying the suspended queue drops what it
    // holds, and a drop releases waiting threads.
    stranded->waitUntilFinished();
    EXPECT_TRUE(stranded->isDropped());
    EXPECT_EQ(stranded->mainCalls, 0);
}

} // namespace
