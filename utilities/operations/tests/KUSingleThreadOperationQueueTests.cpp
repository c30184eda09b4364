/*
 * Checks a queue that runs its operations one at a time, in the order they were added, on a worker
 * thread of its own. Journal makes the operations and records each one's name and thread, and the
 * tests compare that record with what was added. They cover the life of the worker thread, waiting
 * behind an unready operation, suspension, a failing chain, and the queue's end while work is
 * left. Where nothing should happen, a test sleeps briefly and then looks at the record.
 */
#include "platform/core/KPException.h"
#include "platform/core/KPPerform.h"
#include "utilities/KUUtilitiesErrors.h"
#include "utilities/operations/KUOperation.h"
#include "utilities/operations/KUOperationChain.h"
#include "utilities/operations/KUSingleThreadOperationQueue.h"

#include "platform/core/tests/main/KorvaneTestWait.h"

#include <gtest/gtest.h>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// The kernel's thread id, because that number names the thread's entry under /proc/self/task,
// where the first test looks for the worker.
pid_t currentThread()
{
    return pid_t(syscall(SYS_gettid));
}

// Records the order of the work and the thread it ran on; fails when told to.
struct Journal
{
    std::mutex mutex;
    QStringList order;
    QList<pid_t> threads;

    // The operation keeps a reference to the journal, so the journal must outlive it; the tests
    // declare the journal first for that reason.
    KPOperationRef make(const QString& name, bool failing = false)
    {
        class Step : public KUOperation
        {
        public:
            Step(Journal& journal, QString name, bool failing) : mJournal(journal), mName(std::move(name)), mFailing(failing) {}
            void main() override
            {
                {
                    // The inner block gives the lock back before fail() runs. The mutex is not
                    // recursive, so an observer of the failure that called ran() would otherwise
                    // block itself.
                    std::lock_guard lock(mJournal.mutex);
                    mJournal.order.append(mName);
                    mJournal.threads.append(currentThread());
                }
                if (mFailing)
                    fail(KPError(KVErrorDomainKorvaneUtilities, 3));
            }

        private:
            Journal& mJournal;
            QString mName;
            bool mFailing;
        };
        return std::make_shared<Step>(*this, name, failing);
    }
    // Returns a copy made under the lock, so a test can look while the worker may still be
    // writing.
    QStringList ran()
    {
        std::lock_guard lock(mutex);
        return order;
    }
};

TEST(KUSingleThreadOperationQueue, RunsInOrderOnOneThreadThatEndsOnceIdleAndReleased)
{
    Journal journal;
    const KPOperationRef a = journal.make("A"), b = journal.make("B"), c = journal.make("C");
    {
        // The queue lives in its own block, so that its release at the closing brace lets the
        // worker thread end before the last check.
        auto queue = std::make_shared<KUSingleThreadOperationQueue>();
        // A null operation is ignored and does not start the worker thread.
        queue->addOperation(nullptr);
        EXPECT_FALSE(queue->hasWorkerThread());
        // The operation a is passed twice but runs once: the journal holds A, B, C and three
        // thread ids.
        queue->addOperations({a, b, a, c}, true);
        EXPECT_TRUE(queue->operations().isEmpty());
        EXPECT_EQ(queue->currentOperation(), nullptr);
    }
    EXPECT_EQ(journal.order, (QStringList{"A", "B", "C"}));
    ASSERT_EQ(journal.threads.size(), 3);
    const pid_t worker = journal.threads[0];
    EXPECT_EQ(journal.threads, (QList<pid_t>{worker, worker, worker}));
    EXPECT_NE(worker, currentThread());
    // The thread ends at some moment after the release, so its entry is polled for instead of
    // checked once.
    EXPECT_TRUE(korvaneEventually([&] { return !QFileInfo::exists(QStringLiteral("/proc/self/task/%1").arg(worker)); }));
}

TEST(KUSingleThreadOperationQueue, EachPassReleasesWhatItsWorkLeftForTheEndOfItsScope)
{
    class Leaving : public KPOperation
    {
    public:
        void main() override
        {
            auto value = std::make_shared<int>(7);
            left = value;
            // Hands over a second reference. When main() returns the local one goes, and the value
            // then lives until the pending releases are carried out.
            KPPerform::releaseLater(std::shared_ptr<const void>(value));
        }
        std::weak_ptr<int> left;
    };
    class Looking : public KPOperation
    {
    public:
        explicit Looking(std::shared_ptr<Leaving> before) : mBefore(std::move(before)) {}
        // Runs as the next operation on the same thread, so an expired pointer shows that the
        // releases were carried out between the two passes.
        void main() override { releasedBefore = mBefore->left.expired(); }
        bool releasedBefore = false;

    private:
        std::shared_ptr<Leaving> mBefore;
    };
    auto leaving = std::make_shared<Leaving>();
    auto looking = std::make_shared<Looking>(leaving);
    KUSingleThreadOperationQueue queue;
    queue.addOperations({leaving, looking}, true);
    EXPECT_TRUE(looking->releasedBefore);
}

TEST(KUSingleThreadOperationQueue, ALaterReadyOperationWaitsBehindTheFirst)
{
    Journal journal;
    const KPOperationRef gate = journal.make("gate");
    const KPOperationRef a = journal.make("A"), b = journal.make("B");
    // Only a waits for the gate; b is ready from the start and still must not overtake it.
    a->addDependency(gate);
    KUSingleThreadOperationQueue queue;
    queue.addOperations({a, b}, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(journal.ran().isEmpty());
    EXPECT_EQ(queue.operations(), (QList<KPOperationRef>{a, b}));
    // The gate is not in the queue, so the test runs it on its own thread; that makes a ready and
    // the worker has to notice.
    gate->start();
    b->waitUntilFinished();
    EXPECT_EQ(journal.ran(), (QStringList{"gate", "A", "B"}));
}

TEST(KUSingleThreadOperationQueue, SuspensionHoldsBackStartsUntilResumed)
{
    Journal journal;
    KUSingleThreadOperationQueue queue;
    int announcements = 0;
    const KPKeyValueObservation observed =
        kpObserve(&queue, "isSuspended", 0, [&](const QString&, KPObject*, const auto&) { ++announcements; });
    queue.setSuspended(true);
    // Setting the same value again must not announce anything, hence one announcement for two
    // calls.
    queue.setSuspended(true);
    EXPECT_EQ(announcements, 1);
    const KPOperationRef a = journal.make("A");
    queue.addOperation(a);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(journal.ran().isEmpty());
    queue.setSuspended(false);
    a->waitUntilFinished();
    EXPECT_EQ(journal.ran(), QStringList{"A"});

    // The limit cannot be raised: the value is ignored and the getter still answers 1.
    queue.setMaxConcurrentOperationCount(4);
    EXPECT_EQ(queue.maxConcurrentOperationCount(), 1);
    try {
        queue.removeOperation(a);
        FAIL() << "no exception";
    } catch (const KPException& e) {
        EXPECT_EQ(e.name(), KPInvalidArgumentException);
        EXPECT_EQ(e.reason(), QStringLiteral("Method not implemented yet"));
    }
}

// B fails, so C and D can never become ready. The queue has to drop them, or the operation added
// behind them would wait forever.
TEST(KUSingleThreadOperationQueue, AFailedChainIsDroppedAndTheWaitReturns)
{
    Journal journal;
    KUOperationChain chain;
    chain.addOperationFromArray({journal.make("A"), journal.make("B", true), journal.make("C"), journal.make("D")});
    const KPOperationRef after = journal.make("after");
    KUSingleThreadOperationQueue queue;
    chain.enqueueOperationsToOperationQueue(queue);
    queue.addOperations({after}, false);
    // The members are already in the queue, so this call serves to wait for them, and none of them
    // runs twice. It must return although C and D never finish.
    queue.addOperations(chain.allOperations(), true);
    after->waitUntilFinished();
    EXPECT_EQ(journal.ran(), (QStringList{"A", "B", "after"}));
    EXPECT_TRUE(chain.isFailed());
    EXPECT_FALSE(chain.isFinished());
    for (int i : {2, 3}) {
        const KPOperationRef dropped = chain.allOperations()[i];
        EXPECT_TRUE(dropped->isDropped()) << i;
        EXPECT_TRUE(dropped->isCancelled()) << i;
        EXPECT_FALSE(dropped->isFinished()) << i;
    }
}

// The queue goes away while suspended with a still in it. Dropping the operation is what lets a
// later waitUntilFinished() return.
TEST(KUSingleThreadOperationQueue, AQueueLetGoWhileSuspendedDropsItsOperations)
{
    Journal journal;
    const KPOperationRef a = journal.make("A");
    {
        KUSingleThreadOperationQueue queue;
        queue.setSuspended(true);
        queue.addOperation(a);
    }
    a->waitUntilFinished();
    EXPECT_TRUE(a->isDropped());
    EXPECT_TRUE(journal.ran().isEmpty());

    // An operation that another queue took is refused.
    KUSingleThreadOperationQueue other;
    // Still refused after the first queue is gone: an operation belongs to one queue for good.
    EXPECT_THROW(other.addOperation(a), KPException);
}

} // namespace
