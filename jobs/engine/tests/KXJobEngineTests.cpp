/*
 * Runs the job engine against fake-tool jobs in a temporary library and checks queueing, task
 * order, aborts, factory lookup and the batching of statuses. A typical test makes a job, submits
 * it, turns the main event loop until the operation it holds has ended, and then compares the
 * model objects with what the engine should have written. An operation can end before its tasks'
 * statuses reach the model, so tests either wait for the job too or fire the dispatcher's timer by
 * hand before they look. The operation queues, the shared dispatcher, the user defaults and the
 * factory's registrations belong to the whole process, so whatever a test changes there has to be
 * put back by the fixture or by the test itself.
 */
#include "jobs/engine/tests/KXJobEngineTestSupport.h"

#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/KXJobExtensions.h"
#include "jobs/engine/KXJobOperationFactory.h"
#include "jobs/engine/KXOffloadJobOperation.h"
#include "jobs/engine/KXSubmitJobOperation.h"
#include "jobs/engine/dispatch/KXDispatchStrategies.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/engine/dispatch/KXWorkDispatcher.h"
#include "jobs/engine/dispatch/KXWorkStateController.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXCopyJob.h"
#include "model/KXWorkState.h"
#include "platform/core/KPException.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPUserDefaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

namespace {
// Picks the index-th child of that name in the order of children(), or null when there are too
// few. The counter moves on matching names alone, because the && stops before it otherwise: with
// done, hold, hold and index 1, the first hold compares 0 and the second compares 1 and is
// returned.
KXActivityTaskRef kxEngineTaskOf(const KXActivityJobRef& job, const QString& name, int index = 0)
{
    int seen = 0;
    for (const KXActivityTaskRef& task : job->children())
        if (task->name() == name && seen++ == index)
            return task;
    return nullptr;
}

// Matches by the job's object identifier. The cast passes over operations of other kinds in the
// same queue, and null means that no test operation for this job is in the queue at the moment.
std::shared_ptr<KXEngineTestJobOperation> kxEngineQueuedOperation(KPOperationQueue& queue, const KXActivityJobRef& job)
{
    for (const KPOperationRef& operation : queue.operations())
        if (auto test = std::dynamic_pointer_cast<KXEngineTestJobOperation>(operation); test && test->jobID() == job->objectID())
            return test;
    return nullptr;
}

// Submits the job the way a registration chain does and returns its job operation once queued.
std::shared_ptr<KXEngineTestJobOperation> kxEngineSubmit(KXEngineLibrary& library, const KXActivityJobRef& job,
                                                         KPOperationQueue& queue)
{
    // The submit operation's main() is called directly on this thread, without a queue of its own.
    // The job operation may appear later, so the loop turns for up to five seconds; on a timeout
    // the result is null, which is what callers assert on.
    auto submit = std::make_shared<KXSubmitJobOperation>(job->objectID());
    submit->main();
    std::shared_ptr<KXEngineTestJobOperation> operation;
    // The assignment inside the condition is intended: the poll that succeeds also keeps a
    // reference, so the caller still holds the operation if it leaves the queue right afterwards.
    library.spinUntil([&] { return bool(operation = kxEngineQueuedOperation(queue, job)); }, 5000);
    return operation;
}

// Asks the model object, not the operation. The two can differ for a while, since the operation
// may have ended while the job's final status still waits in the dispatcher.
bool kxEngineJobFinished(const KXActivityJobRef& job)
{
    return job->isFinished();
}

// Gives each test a library of its own and brings the process-wide engine state back to a known
// point around it. A test that stops early at a failed ASSERT relies on TearDown for this
// clean-up.
class KXJobEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registered again before every test, because a test may have put another maker in place
        // for one of these classes.
        kxEngineRegisterTestJobKind({QStringLiteral("KXCopyJob"), QStringLiteral("KXRenderJob")});
        // Drops a clock or timer factory that an earlier test installed in the shared dispatcher
        // and left there, as the frozen second of the late cancel test is.
        KXWorkDispatcher::sharedDispatcher().setClock({});
        KXWorkDispatcher::sharedDispatcher().setTimerFactory({});
    }
    void TearDown() override
    {
        // The abort test sets this limit to 1 and does not remove it itself.
        KPUserDefaults::standardUserDefaults().removeObjectForKey(KXMaxConcurrentTaskCountKey);
        // Has to come before the wait below: operations left in a suspended queue would not start
        // or leave it, and the wait would run to its timeout.
        KXOperationManager::sharedManager().genericJobOperationQueue().setSuspended(false);
        KXOperationManager::sharedManager().renderingJobOperationQueue().setSuspended(false);
        // Operations still queued may read the library, which is destroyed after TearDown, so both
        // queues are given time to empty first. The result is not checked; a timeout here does not
        // fail the test.
        library.spinUntil([] {
            return KXOperationManager::sharedManager().genericJobOperationQueue().operationCount() == 0 &&
                   KXOperationManager::sharedManager().renderingJobOperationQueue().operationCount() == 0;
        });
        // Applies the statuses still pending while their tasks exist, so that none is carried over
        // into the next test.
        KXWorkDispatcher::sharedDispatcher().updateTaskTimerFired();
    }
    // As a member it is built before SetUp and destroyed after TearDown, so both can rely on it.
    KXEngineLibrary library;
};
} // namespace

TEST(KXOperationManager, WidthsFollowTheDefaultsAndNeverFallBelowOne)
{
    KXOperationManager& manager = KXOperationManager::sharedManager();
    // The main queue has a width of one whatever the two job settings below say.
    EXPECT_EQ(manager.mainOperationQueue().maxConcurrentOperationCount(), 1);
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    struct Case
    {
        qint64 stored;
        qint64 width;
    };
    // Values below one are raised to one, so 0 and -3 both give 1, while 2 and 5 are taken as they
    // are. The width is read straight after storing, so a changed default must take effect without
    // a restart or a further call.
    for (const Case c : {Case{0, 1}, Case{-3, 1}, Case{2, 2}, Case{5, 5}}) {
        defaults.setInteger(c.stored, KXMaxConcurrentJobsCountKey);
        defaults.setInteger(c.stored, KXMaxConcurrentRenderJobsCountKey);
        EXPECT_EQ(manager.genericJobOperationQueue().maxConcurrentOperationCount(), c.width) << c.stored;
        EXPECT_EQ(manager.renderingJobOperationQueue().maxConcurrentOperationCount(), c.width) << c.stored;
    }
    // With the key gone the width must return to 1 and not stay at the 5 stored last. The removal
    // also keeps these widths out of the tests that follow.
    defaults.removeObjectForKey(KXMaxConcurrentJobsCountKey);
    defaults.removeObjectForKey(KXMaxConcurrentRenderJobsCountKey);
    EXPECT_EQ(manager.genericJobOperationQueue().maxConcurrentOperationCount(), 1);
}

TEST_F(KXJobEngineTest, RunsTheNewestTaskFirstAndFinishesTheJobWithTheTaskDates)
{
    const QDate day(2026, 3, 4);
    // The dates run from oldest to newest, the reverse of the expected start order: the task of
    // 10:02 first, then 10:01, then 10:00.
    auto job = library.makeJob(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"),
                               {QStringLiteral("quick"), QStringLiteral("quick"), QStringLiteral("quick")},
                               {QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(10, 1)), QDateTime(day, QTime(10, 2))});
    auto operation = kxEngineSubmit(library, job, KXOperationManager::sharedManager().genericJobOperationQueue());
    ASSERT_TRUE(operation);
    // Waits for both, since the job's state and dates are written by the dispatcher and may lag
    // behind the end of the operation.
    ASSERT_TRUE(library.spinUntil([&] { return operation->isFinished() && kxEngineJobFinished(job); }));

    const QList<KXActivityTaskRef> tasks = job->children();
    QStringList newestFirst;
    // The expected order is looked up by creation time, so the test does not depend on the order
    // in which children() lists the tasks.
    for (const QTime time : {QTime(10, 2), QTime(10, 1), QTime(10, 0)})
        for (const KXActivityTaskRef& task : tasks)
            if (task->creationDate().time() == time)
                newestFirst.append(task->uid());
    EXPECT_EQ(operation->startedUIDs(), newestFirst);
    EXPECT_EQ(job->state(), KXWorkState::finishedSuccessfullyWorkState());
    EXPECT_EQ(job->startDate(), KXJobDispatchStrategy::earliestStartDateOfJob(*job));
    EXPECT_EQ(job->finishDate(), KXJobDispatchStrategy::latestFinishDateOfJob(*job));
    // Without this check two invalid dates would compare equal above and the test would pass on a
    // job that got no dates.
    EXPECT_TRUE(job->startDate().isValid());
    EXPECT_DOUBLE_EQ(job->progress().value_or(0), 1.0);
    EXPECT_EQ(operation->finishCalls(), 1);
}

TEST_F(KXJobEngineTest, AJobWithoutTasksOrWithAnUnfetchableTaskStillEnds)
{
    auto empty = library.makeJob(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), {});
    // With no child to report an end, nothing would finish this operation later, so it has to be
    // finished by the time start() returns. No queue or event loop is involved.
    KXEngineTestJobOperation emptyOperation(*empty);
    emptyOperation.start();
    EXPECT_TRUE(emptyOperation.isFinished());

    auto job = library.makeJob(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"),
                               {QStringLiteral("quick"), QStringLiteral("quick")});
    // The operation is built while both tasks exist and queued after one is deleted, so it meets a
    // task it can't fetch. That task must still count as ended, or the job would wait for it
    // without end.
    auto operation = std::make_shared<KXEngineTestJobOperation>(*job);
    auto gone = job->children().first();
    // Read before the deletion, because the object can't be relied on for its values afterwards.
    const QString goneUID = gone->uid();
    library.context->deleteObject(gone);
    library.context->save();
    KXOperationManager::sharedManager().genericJobOperationQueue().addOperation(operation);
    ASSERT_TRUE(library.spinUntil([&] { return operation->isFinished(); }));
    EXPECT_EQ(operation->startedUIDs().size(), 1);
    EXPECT_FALSE(operation->startedUIDs().contains(goneUID));
}

TEST_F(KXJobEngineTest, TheRecordOfEndedChildrenCountsEachUIDOnceAndFinishesOnce)
{
    auto job = library.makeJob(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"),
                               {QStringLiteral("quick"), QStringLiteral("quick")});
    // This operation is neither queued nor started; the threads below drive its record of ended
    // children directly.
    auto operation = std::make_shared<KXEngineTestJobOperation>(*job);
    const QStringList uids{job->children()[0]->uid(), job->children()[1]->uid()};
    std::atomic<int> firsts{0};
    std::vector<std::thread> threads;
    // Even threads report the first UID and odd ones the second, so each UID is reported four
    // times from competing threads. One report of each may count as the first, which gives 2 in
    // all.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            if (operation->markChildOperationFinished(uids[t % 2]))
                firsts.fetch_add(1);
            // Several threads can find the record complete and call finish() together, yet the
            // finish hook must run once. At least one does get here: the thread that records the
            // second UID sees both.
            if (operation->allChildOperationsFinished())
                operation->finish();
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(firsts.load(), 2);
    EXPECT_EQ(operation->finishedChildOperationCount(), 2);
    EXPECT_TRUE(operation->isFinished());
    EXPECT_EQ(operation->finishCalls(), 1);
}

TEST_F(KXJobEngineTest, AbortReturnsAtOnceStopsTheToolAndMarksUnfinishedTasksAborted)
{
    // With one task at a time the newer held task runs and the older one is still waiting when the
    // abort comes, so both cases are covered by one job.
    KPUserDefaults::standardUserDefaults().setInteger(1, KXMaxConcurrentTaskCountKey);
    const QDate day(2026, 3, 4);
    auto job = library.makeJob(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"),
                               {QStringLiteral("done"), QStringLiteral("hold"), QStringLiteral("hold")},
                               {QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(10, 1)), QDateTime(day, QTime(10, 2))});
    auto finished = kxEngineTaskOf(job, QStringLiteral("done"));
    KXActivityTaskRef running;
    KXActivityTaskRef waiting;
    for (const KXActivityTaskRef& task : job->children()) {
        // Both held tasks have the same name, so they are told apart by creation time. The newer
        // one, of 10:02, is the one that starts.
        if (task->creationDate().time() == QTime(10, 2))
            running = task;
        if (task->creationDate().time() == QTime(10, 1))
            waiting = task;
    }
    auto operation = kxEngineSubmit(library, job, KXOperationManager::sharedManager().genericJobOperationQueue());
    ASSERT_TRUE(operation);
    // The marker file shows that the tool process itself is running. Aborting before it appears
    // could end the task without a tool to stop, and the check for the term marker would fail.
    const QString startedMarker = QDir(library.markerFolder).filePath(QStringLiteral("started-") + running->uid());
    ASSERT_TRUE(library.spinUntil([&] { return QFile::exists(startedMarker); }));

    QElapsedTimer clock;
    clock.start();
    KXJobExtensions::abort(*job);
    // The bound of half a second separates a call that hands the stopping to a worker from one
    // that waits for the tool to end.
    EXPECT_LT(clock.elapsed(), 500) << "abort waited for the tools on the main thread";
    EXPECT_TRUE(operation->isCancelled());

    const std::shared_future<void> stopped = operation->cancellationStopped();
    ASSERT_TRUE(stopped.valid());
    // Polls with a zero wait so that the event loop keeps turning; a blocking wait on the main
    // thread would hold up any work that has to be done there.
    ASSERT_TRUE(library.spinUntil([&] { return stopped.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    ASSERT_TRUE(library.spinUntil([&] { return operation->isFinished(); }));
    // Applies the aborted statuses now, without waiting for the dispatcher's own timer.
    KXWorkDispatcher::sharedDispatcher().updateTaskTimerFired();

    // The running task's tool was told to stop, and the waiting task's tool was not started after
    // the abort freed its place.
    EXPECT_TRUE(QFile::exists(QDir(library.markerFolder).filePath(QStringLiteral("term-") + running->uid())));
    EXPECT_FALSE(QFile::exists(QDir(library.markerFolder).filePath(QStringLiteral("started-") + waiting->uid())));
    for (const KXActivityTaskRef& task : {running, waiting}) {
        EXPECT_EQ(task->state(), KXWorkState::finishedUnsuccessfullyWorkState()) << qPrintable(task->name());
        EXPECT_EQ(task->error(), QStringLiteral("Aborted by user"));
        EXPECT_EQ(task->shortError(), QStringLiteral("Aborted"));
    }
    // A task that had finished before the abort keeps its success and gets no error text, although
    // the job as a whole ends unsuccessfully.
    EXPECT_EQ(finished->state(), KXWorkState::finishedSuccessfullyWorkState());
    EXPECT_TRUE(finished->error().isEmpty());
    EXPECT_EQ(job->state(), KXWorkState::finishedUnsuccessfullyWorkState());
}

TEST_F(KXJobEngineTest, AbortCancelsAQueuedJobBeforeItStartsAndLeavesAFinishedJobAlone)
{
    KPOperationQueue& queue = KXOperationManager::sharedManager().genericJobOperationQueue();
    // Suspended so that both operations are still queued when the aborts arrive.
    queue.setSuspended(true);
    auto queuedJob = library.makeJob(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), {QStringLiteral("quick")});
    auto finishedJob = library.makeJob(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), {QStringLiteral("done")});
    // State and both dates are set by hand, because this job has not been through the engine; the
    // abort has to recognise it as finished from the model.
    finishedJob->setState(KXWorkState::finishedSuccessfullyWorkState());
    finishedJob->setStartDate(QDateTime::currentDateTime());
    finishedJob->setFinishDate(QDateTime::currentDateTime());
    library.context->save();
    auto queued = kxEngineSubmit(library, queuedJob, queue);
    auto done = kxEngineSubmit(library, finishedJob, queue);
    ASSERT_TRUE(queued && done);

    KXJobExtensions::abort(*queuedJob);
    KXJobExtensions::abort(*finishedJob);
    EXPECT_TRUE(queued->isCancelled());
    EXPECT_FALSE(done->isCancelled());
    done->cancel(); // not to run it
    // The cancelled operations need a running queue to reach their finished state.
    queue.setSuspended(false);
    ASSERT_TRUE(library.spinUntil([&] { return queued->isFinished() && done->isFinished(); }));
    ASSERT_TRUE(library.spinUntil([&] {
        return queued->cancellationStopped().wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    KXWorkDispatcher::sharedDispatcher().updateTaskTimerFired();
    // The queued job started no task, yet its task is marked aborted: the marking does not depend
    // on the operation having run.
    EXPECT_TRUE(queued->startedUIDs().isEmpty());
    EXPECT_EQ(queuedJob->children().first()->shortError(), QStringLiteral("Aborted"));
}

// Each abort reads the library on a worker of its own; a library released as soon as no abort is
// in progress must find none of them still reading it (one that is crashes the process).
TEST_F(KXJobEngineTest, ALibraryReleasedOnceNoAbortIsInProgressOutlivesEveryAbortWorker)
{
    KPOperationQueue& queue = KXOperationManager::sharedManager().genericJobOperationQueue();
    queue.setSuspended(true);
    QList<std::shared_ptr<KXEngineTestJobOperation>> operations;
    {
        // Held by a unique_ptr so that the test decides the moment of release, right after the
        // aborts are reported as stopped.
        auto other = std::make_unique<KXEngineLibrary>();
        QList<KXActivityJobRef> jobs;
        // Sixteen jobs make sixteen abort workers that overlap, which gives a late one a fair
        // chance of showing up. The finished task in each also checks that the abort passes over
        // it.
        for (int i = 0; i < 16; ++i) {
            jobs.append(other->makeJob(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"),
                                       {QStringLiteral("quick"), QStringLiteral("done")}));
            operations.append(kxEngineSubmit(*other, jobs.last(), queue));
            ASSERT_TRUE(operations.last());
        }
        for (const auto& operation : operations)
            operation->cancel();
        ASSERT_TRUE(other->waitUntilAbortsStopped());
        // The statuses have to be applied while this library and its tasks still exist.
        KXWorkDispatcher::sharedDispatcher().updateTaskTimerFired();
        for (const KXActivityJobRef& job : jobs) {
            EXPECT_EQ(kxEngineTaskOf(job, QStringLiteral("quick"))->shortError(), QStringLiteral("Aborted"));
            EXPECT_TRUE(kxEngineTaskOf(job, QStringLiteral("done"))->error().isEmpty());
        }
        // These references point into the library, so they are dropped before it is.
        jobs.clear();
        other.reset();
    }
    // The second library had taken over the role of the engine's model manager; the fixture's
    // library takes it back before the queue runs again.
    KXJobsModelAccess::setModelManager(library.manager.get());
    queue.setSuspended(false);
    ASSERT_TRUE(library.spinUntil([&] {
        return std::all_of(operations.begin(), operations.end(),
                           [](const auto& operation) { return operation->isFinished(); });
    }));
    for (const auto& operation : operations)
        EXPECT_TRUE(operation->startedUIDs().isEmpty());
}

// A job that has just ended still has its tasks' final statuses waiting in the dispatcher; a
// cancel that reaches it then (a quit cancels every queued operation) must not mark them aborted.
TEST_F(KXJobEngineTest, ACancelAfterTheJobEndedLeavesItsTasksFinalStatuses)
{
    // A timer that does not fire: the factory below throws its callback away, so the batch is
    // applied when the test says so.
    struct KXEngineIdleTimer : KXWorkDispatcherTimer
    {
        void invalidate() override {}
    };
    KXWorkDispatcher& dispatcher = KXWorkDispatcher::sharedDispatcher();
    // One second that never ends, its first status spent: every status of the job waits for the
    // batch.
    dispatcher.setClock([] { return qint64(1000000); });
    dispatcher.setTimerFactory([](double, std::function<void()>) { return std::make_shared<KXEngineIdleTimer>(); });
    // The shared dispatcher keeps its count from one test to the next, so progress is measured
    // against the value found here.
    const quint64 batches = dispatcher.appliedBatchCount();
    dispatcher.processNewStatus({{KXActivityTaskStatusUUID, QStringLiteral("no-such-task")}});
    ASSERT_TRUE(library.spinUntil([&] { return dispatcher.appliedBatchCount() > batches; }));
    auto job = library.makeJob(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), {QStringLiteral("quick")});
    auto operation = kxEngineSubmit(library, job, KXOperationManager::sharedManager().genericJobOperationQueue());
    ASSERT_TRUE(operation);
    ASSERT_TRUE(library.spinUntil([&] { return operation->isFinished(); }));
    // Makes sure that the final status really is still waiting; with nothing pending the cancel
    // below would prove nothing.
    ASSERT_GT(dispatcher.pendingStatusCount(), 0);

    operation->cancel();
    // An invalid future shows that cancelling an ended operation started no abort work.
    EXPECT_FALSE(operation->cancellationStopped().valid());
    ASSERT_TRUE(library.waitUntilAbortsStopped());
    dispatcher.updateTaskTimerFired();
    const KXActivityTaskRef task = job->children().first();
    EXPECT_EQ(task->state(), KXWorkState::finishedSuccessfullyWorkState());
    EXPECT_TRUE(task->error().isEmpty()) << qPrintable(task->error());
    EXPECT_EQ(job->state(), KXWorkState::finishedSuccessfullyWorkState());
}

TEST_F(KXJobEngineTest, SubmissionPicksTheQueueAndTheExactClass)
{
    KXOperationManager& manager = KXOperationManager::sharedManager();
    // Both queues are held so that the submitted operations stay where the checks can find them.
    manager.genericJobOperationQueue().setSuspended(true);
    manager.renderingJobOperationQueue().setSuspended(true);
    auto render = library.makeJob(QStringLiteral("RenderJob"), QStringLiteral("RenderTask"), {});
    auto copy = library.makeJob(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), {});
    auto offload = library.makeJob(QStringLiteral("OffloadJob"), QStringLiteral("CopyTask"), {});
    auto plain = library.makeJob(QStringLiteral("ActivityJob"), QStringLiteral("ActivityTask"), {});
    EXPECT_TRUE(kxEngineSubmit(library, render, manager.renderingJobOperationQueue()));
    EXPECT_TRUE(kxEngineSubmit(library, copy, manager.genericJobOperationQueue()));
    EXPECT_FALSE(kxEngineQueuedOperation(manager.renderingJobOperationQueue(), copy));
    // The factory matches the exact class: a job of a sub-entity of a class with an operation
    // gets none.
    KXJobOperationFactory::registerJobOperationForJobClass(QStringLiteral("KXActivityJob"), [](const KXActivityJob& job) {
        return std::make_shared<KXEngineTestJobOperation>(job);
    });
    EXPECT_TRUE(KXJobOperationFactory::jobOperationForJob(*plain));
    EXPECT_TRUE(std::dynamic_pointer_cast<KXOffloadJobOperation>(KXJobOperationFactory::jobOperationForJob(*offload)));
    // An empty maker removes the registration. The base class KXActivityJob still has one at this
    // point, so the null result below shows that the lookup does not fall back to it.
    KXJobOperationFactory::registerJobOperationForJobClass(QStringLiteral("KXOffloadJob"), {});
    EXPECT_FALSE(KXJobOperationFactory::jobOperationForJob(*offload));
    // Registrations outlast the test, so the offload operation is put back for later ones.
    KXJobOperationFactory::registerJobOperationForJobClass(
        QStringLiteral("KXOffloadJob"), [](const KXActivityJob& job) { return std::make_shared<KXOffloadJobOperation>(job); });
    KXJobOperationFactory::registerJobOperationForJobClass(QStringLiteral("KXActivityJob"), {});
    EXPECT_FALSE(KXJobOperationFactory::jobOperationForJob(*plain));

    struct Row
    {
        const char* job;
        const char* operation;
    };
    // The class names come from a table separate from the registered makers: KXCopyJob gives
    // KXBackupJobOperation here although the fixture registered the test operation for it. An
    // empty name means that the class has no operation.
    for (const Row row : {Row{"KXCopyJob", "KXBackupJobOperation"}, Row{"KXOffloadJob", "KXOffloadJobOperation"},
                          Row{"KXVerifyJob", "KXVerifyJobOperation"}, Row{"KXChecksumJob", "KXVerifyJobOperation"},
                          Row{"KXArchiveJob", "KXArchiveJobOperation"}, Row{"KXRestoreJob", "KXRestoreJobOperation"},
                          Row{"KXRenderJob", "KXRenderJobOperation"}, Row{"KXRelinkJob", "KXRelinkJobOperation"},
                          Row{"KXActivityJob", ""}})
        EXPECT_EQ(KXJobOperationFactory::jobOperationClassNameForJobClass(QLatin1String(row.job)),
                  QLatin1String(row.operation))
            << row.job;
}

TEST_F(KXJobEngineTest, JobsThatDisallowParallelCopyRunOneAfterAnother)
{
    KXOperationManager& manager = KXOperationManager::sharedManager();
    // Three places let all the jobs run side by side, so the dependencies alone can keep them in
    // sequence.
    KPUserDefaults::standardUserDefaults().setInteger(3, KXMaxConcurrentJobsCountKey);
    manager.genericJobOperationQueue().setSuspended(true);
    QList<std::shared_ptr<KXEngineTestJobOperation>> operations;
    for (int i = 0; i < 3; ++i) {
        auto job = library.makeJob(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), {QStringLiteral("quick")});
        // Replaces the fixture's maker with one that forbids parallel copying before the operation
        // is submitted.
        KXJobOperationFactory::registerJobOperationForJobClass(QStringLiteral("KXCopyJob"), [](const KXActivityJob& j) {
            auto operation = std::make_shared<KXEngineTestJobOperation>(j);
            operation->setAllowParallelCopy(false);
            return operation;
        });
        operations.append(kxEngineSubmit(library, job, manager.genericJobOperationQueue()));
        ASSERT_TRUE(operations.last());
    }
    // Each job waits for all those queued before it, not just the last one, which gives 0, 1 and 2
    // dependencies. The suspended queue keeps the earlier ones in place to be found.
    EXPECT_TRUE(operations[0]->dependencies().isEmpty());
    EXPECT_EQ(operations[1]->dependencies().size(), 1);
    EXPECT_EQ(operations[2]->dependencies().size(), 2);
    manager.genericJobOperationQueue().setSuspended(false);
    // Waiting for the last is enough, since it depends on the other two.
    ASSERT_TRUE(library.spinUntil([&] { return operations[2]->isFinished(); }));
    // TearDown does not remove this key, and the maker set in the loop would likewise stay in
    // force without the call below.
    KPUserDefaults::standardUserDefaults().removeObjectForKey(KXMaxConcurrentJobsCountKey);
    kxEngineRegisterTestJobKind({QStringLiteral("KXCopyJob")});
}

TEST_F(KXJobEngineTest, ASubmitWhoseProviderFailedNeverRuns)
{
    // It is both an operation that can fail and the source of a job identifier, the two sides that
    // a submit operation needs from its provider.
    class KXEngineFailingProvider : public KUOperation, public KXJobProvider
    {
    public:
        void main() override { fail(KPError(QStringLiteral("test"), 1)); }
        KPManagedObjectID jobID() const override { return {}; }
    };
    auto provider = std::make_shared<KXEngineFailingProvider>();
    auto submit = KXSubmitJobOperation::operationWithJobProviderOperation(provider);
    EXPECT_EQ(submit->jobProvider(), provider.get());
    KPOperationQueue queue;
    queue.addOperation(provider);
    queue.addOperation(submit);
    provider->waitUntilFinished();
    EXPECT_TRUE(provider->isFailed());
    // That something does not happen can only be checked over a span of time: a submit wrongly
    // released by the failure gets 200 ms to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(submit->isReady());
    EXPECT_FALSE(submit->isExecuting() || submit->isFinished());
    // Still waiting on the failed provider, so it is cancelled before the local queue goes out of
    // scope.
    submit->cancel();
}

TEST_F(KXJobEngineTest, TheDispatcherAppliesTheFirstStatusAtOnceAndABurstOneSteppedSecondLater)
{
    auto job = library.makeJob(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"),
                               {QStringLiteral("quick"), QStringLiteral("quick"), QStringLiteral("quick")});
    // A clock in milliseconds that moves when the test moves it, so the one-second window doesn't
    // depend on the speed of the machine.
    std::atomic<qint64> now{1000000};
    // Keeps the callback for the test to call, and records an invalidation so that a timer already
    // given up is not fired.
    struct KXEngineSteppedTimer : KXWorkDispatcherTimer
    {
        std::function<void()> fired;
        bool valid = true;
        void invalidate() override { valid = false; }
    };
    std::shared_ptr<KXEngineSteppedTimer> timer;
    int timersMade = 0;
    // A dispatcher of its own with the stepped clock and timers, so the shared one and its counts
    // stay out of the result.
    auto dispatcher = std::make_shared<KXWorkDispatcher>(
        [&] { return now.load(); },
        [&](double seconds, std::function<void()> fired) {
            EXPECT_DOUBLE_EQ(seconds, 1.0);
            ++timersMade;
            timer = std::make_shared<KXEngineSteppedTimer>();
            timer->fired = std::move(fired);
            return timer;
        });
    struct KXEngineCountingDelegate : KXWorkDispatcherDelegate
    {
        int updates = 0;
        int jobStates = 0;
        void workDispatcherDidUpdate(KXWorkDispatcher*) override { ++updates; }
        void workDispatcherDidUpdateJobState(KXWorkDispatcher*) override { ++jobStates; }
    } delegate;
    dispatcher->setDelegate(&delegate);
    const QList<KXActivityTaskRef> tasks = job->children();

    dispatcher->processNewStatus({{KXActivityTaskStatusUUID, tasks[0]->uid()}, {KXActivityTaskStatusProgress, 0.1}});
    // The first status is applied at once and also makes a timer, so both counts are awaited.
    library.spinUntil([&] { return dispatcher->appliedBatchCount() == 1 && timersMade == 1; }, 2000);
    EXPECT_EQ(dispatcher->appliedBatchCount(), 1u);
    EXPECT_EQ(delegate.jobStates, 1); // scheduled to started
    EXPECT_EQ(job->state(), KXWorkState::startedWorkState());

    // 300 ms after the first status is still within its second, so the three below must wait.
    now += 300;
    for (const KXActivityTaskRef& task : tasks)
        dispatcher->processNewStatus({{KXActivityTaskStatusUUID, task->uid()}, {KXActivityTaskStatusProgress, 0.5}});
    // Each waiting status makes a timer of its own: one from before plus three gives 4.
    library.spinUntil([&] { return timersMade == 4; }, 2000);
    EXPECT_EQ(dispatcher->appliedBatchCount(), 1u) << "a status within the second was applied at once";
    EXPECT_EQ(dispatcher->pendingStatusCount(), 3);
    const quint64 derivations = dispatcher->jobDerivationCount();

    // The clock now stands 1,300 ms after the first status, past the window, and the latest timer
    // must still be valid before its callback is called.
    now += 1000;
    ASSERT_TRUE(timer && timer->valid);
    timer->fired();
    EXPECT_EQ(dispatcher->appliedBatchCount(), 2u);
    // Three statuses of one job cost one derivation of that job's state, not three.
    EXPECT_EQ(dispatcher->jobDerivationCount(), derivations + 1) << "the job was derived once per batch";
    // The applied batch clears the time of the last status, so the next status counts as a first
    // one again. That is why the unknown task's status below is applied without a timer, though
    // the clock stands still.
    EXPECT_EQ(dispatcher->lastStatusUpdateTime(), -1);
    EXPECT_EQ(delegate.updates, 2);
    // The job was already started, so this batch reports an update but no change of job state.
    EXPECT_EQ(delegate.jobStates, 1);
    for (const KXActivityTaskRef& task : tasks)
        EXPECT_DOUBLE_EQ(task->progress().value_or(0), 0.5);

    // A status of a task that is gone is logged and dropped; its job is not touched.
    dispatcher->processNewStatus({{KXActivityTaskStatusUUID, QStringLiteral("no-such-task")}});
    library.spinUntil([&] { return dispatcher->appliedBatchCount() == 3; }, 2000);
    EXPECT_EQ(dispatcher->jobDerivationCount(), derivations + 1);
    QString offMainThread;
    // The exception is caught inside the thread, because one that leaves a thread's function ends
    // the process. The join comes before the text is read, so the two threads don't touch the
    // string together.
    std::thread([&] {
        try {
            dispatcher->updateTaskMainThread();
        } catch (const KPException& e) {
            offMainThread = e.reason();
        }
    }).join();
    EXPECT_EQ(offMainThread, QStringLiteral("Not on the main thread"));
}
