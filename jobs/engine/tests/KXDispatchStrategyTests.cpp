/*
 * Tests how the status maps reported for tasks become task and job state. A status goes either
 * straight to the task strategy or through a dispatcher, which collects statuses by task uid and
 * applies them as one batch when its timer fires; the job's state, dates and progress are then
 * derived from its tasks. The batch tests fire the timer by hand, so a batch ends exactly where
 * the test wants it. Each test has its own library, but the shared controller and the batch
 * prelude outlive a test, so a test that changes them must put them back.
 */
#include "jobs/engine/tests/KXJobEngineTestSupport.h"

#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/dispatch/KXDispatchStrategies.h"
#include "jobs/engine/dispatch/KXWorkDispatcher.h"
#include "jobs/engine/dispatch/KXWorkStateController.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXWorkState.h"

#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <gtest/gtest.h>
#include <atomic>

#include <cmath>
#include <limits>

TEST(KXDispatchStrategies, TaskStatusesStartFinishAndNeverLowerProgress)
{
    KXEngineLibrary library;
    auto job = library.makeJob(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), {QStringLiteral("quick")});
    KXActivityTaskRef task = job->children().first();
    const QDateTime started(QDate(2026, 3, 4), QTime(10, 0));
    // No flag says that the task has begun: the start date in the status is what accompanies the
    // move to the started state.
    KXTaskDispatchStrategy::handleStatusUpdate(
        {{KXActivityTaskStatusProgress, 0.6}, {KXActivityTaskStatusStartDate, started}}, task.get());
    EXPECT_EQ(task->state(), KXWorkState::startedWorkState());
    EXPECT_EQ(task->startDate(), started);
    // A late status with 0.4 must not pull the progress back from 0.6.
    KXTaskDispatchStrategy::handleStatusUpdate({{KXActivityTaskStatusProgress, 0.4}}, task.get());
    EXPECT_NEAR(task->progress().value_or(0), 0.6, 1e-6);

    // Both flags leave the task failed; a second final status changes nothing more.
    const QDateTime ended = started.addSecs(90);
    KXTaskDispatchStrategy::handleStatusUpdate({{KXActivityTaskStatusIsFailed, true},
                                                {KXActivityTaskStatusIsFinished, true},
                                                {KXActivityTaskStatusFinishDate, ended},
                                                {KXActivityTaskStatusShortError, QStringLiteral("Short")}},
                                               task.get());
    EXPECT_EQ(task->state(), KXWorkState::finishedUnsuccessfullyWorkState());
    EXPECT_EQ(task->finishDate(), ended);
    // This status carries success and a finish date five seconds later, yet the task has already
    // ended, so both the failure and the first finish date must stay.
    KXTaskDispatchStrategy::handleStatusUpdate(
        {{KXActivityTaskStatusIsFinished, true}, {KXActivityTaskStatusFinishDate, ended.addSecs(5)}}, task.get());
    EXPECT_EQ(task->state(), KXWorkState::finishedUnsuccessfullyWorkState());
    EXPECT_EQ(task->finishDate(), ended);
    // A null task has to be tolerated; the test asks only that the call returns.
    KXTaskDispatchStrategy::handleStatusUpdate({}, nullptr);
}

TEST(KXDispatchStrategies, JobProgressWeighsSmallTasksAsTenMillionBytes)
{
    KXEngineLibrary library;
    auto job = library.makeJob(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"),
                               {QStringLiteral("quick"), QStringLiteral("quick")});
    job->children()[0]->setSize(1000);
    job->children()[0]->setProgress(1.0);
    job->children()[1]->setSize(100000000);
    job->children()[1]->setProgress(0.0);
    // The first task has 1000 bytes but weighs 10,000,000, the second weighs its real 100,000,000.
    // With the first done and the second untouched the job stands at 10,000,000 / 110,000,000,
    // about 0.09. By plain bytes the finished small task would hardly show.
    EXPECT_NEAR(KXJobDispatchStrategy::progressOfJob(*job), 10000000.0 / 110000000.0, 1e-9);
    // Without the clamp the sum would be (10,000,000 + 200,000,000) / 110,000,000, about 1.9, and
    // the job would pass 100 percent.
    job->children()[1]->setProgress(2.0); // clamped to 1
    EXPECT_NEAR(KXJobDispatchStrategy::progressOfJob(*job), 1.0, 1e-9);
}

TEST(KXDispatchStrategies, JobStatesNamesDescriptionsAndUsageKeys)
{
    KXEngineLibrary library;
    auto job = library.makeJob(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"),
                               {QStringLiteral("quick"), QStringLiteral("quick"), QStringLiteral("quick")});
    const QDateTime start(QDate(2026, 3, 4), QTime(10, 0));
    int i = 0;
    // The tasks start at 0, 10 and 20 seconds and finish at 30, 60 and 90. The job must therefore
    // take 0 as its start and 90 as its finish, the earliest and the latest of its tasks.
    for (const KXActivityTaskRef& task : job->children()) {
        KXTaskDispatchStrategy::handleStatusUpdate({{KXActivityTaskStatusStartDate, start.addSecs(i * 10)},
                                                    {KXActivityTaskStatusIsFinished, true},
                                                    {KXActivityTaskStatusFinishDate, start.addSecs(30 + i * 30)}},
                                                   task.get());
        ++i;
    }
    // Started and finished within one derivation: the job still takes its tasks' earliest start.
    EXPECT_TRUE(KXJobDispatchStrategy::handleStatusUpdateOfJob(*job));
    EXPECT_EQ(job->state(), KXWorkState::finishedSuccessfullyWorkState());
    EXPECT_EQ(job->startDate(), start);
    EXPECT_EQ(job->finishDate(), start.addSecs(90));
    // The return value tells whether the job changed. A second derivation from the same tasks
    // finds nothing new and answers false.
    EXPECT_FALSE(KXJobDispatchStrategy::handleStatusUpdateOfJob(*job));
    EXPECT_EQ(KXJobDispatchStrategy::heraldNameForJob(*job), QStringLiteral("Copy"));
    EXPECT_EQ(KXJobDispatchStrategy::heraldDescriptionForJob(*job), QStringLiteral("Copied 3 files, 3 successful, 0 failed"));

    struct Case
    {
        const char* entity;
        int seconds;
        const char* key;
    };
    // A begun minute counts as a whole one: 90 seconds are 1.5 minutes and fall into 2-5, and 601
    // seconds, one second over ten minutes, fall into 11-20. Exactly 60 seconds stay in 0-1. The
    // copy and offload keys carry the kind of job, while the render job's key has no such part.
    for (const Case c : {Case{"CopyJob", 90, "job.copy.job.durationInMinutes.2-5"},
                         Case{"CopyJob", 60, "job.copy.job.durationInMinutes.0-1"},
                         Case{"OffloadJob", 45 * 60, "job.offload.job.durationInMinutes.41+"},
                         Case{"RenderJob", 601, "job.job.durationInMinutes.11-20"}}) {
        // Inserted directly and without tasks, since the key depends on the entity name and the
        // two dates set here.
        auto timed = library.insert<KXActivityJob>(QLatin1String(c.entity));
        timed->setStartDate(start);
        timed->setFinishDate(start.addSecs(c.seconds));
        EXPECT_EQ(KXJobDispatchStrategy::usageKeyOfJob(*timed), QLatin1String(c.key)) << c.entity << c.seconds;
    }

    auto verify = library.makeJob(QStringLiteral("VerifyJob"), QStringLiteral("ActivityTask"),
                                  {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                                   QStringLiteral("e")});
    // One of the five tasks is marked as failed and the others are left as makeJob made them, so
    // the expected text counts 5 - 1 = 4 as successful.
    verify->children()[2]->setState(KXWorkState::finishedUnsuccessfullyWorkState());
    EXPECT_EQ(KXJobDispatchStrategy::heraldDescriptionForJob(*verify), QStringLiteral("Verified 5 files, 4 successful, 1 failed"));

    // No tasks: all finished, finished successfully without dates; waiting for post-processing
    // keeps a started job started when its tasks have finished.
    auto empty = library.makeJob(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), {});
    // The change from the initial state to finished is reported as true even though there was no
    // task to derive it from.
    EXPECT_TRUE(KXJobDispatchStrategy::handleStatusUpdateOfJob(*empty));
    EXPECT_EQ(empty->state(), KXWorkState::finishedSuccessfullyWorkState());
    EXPECT_FALSE(empty->finishDate().isValid());
    auto waiting = library.makeJob(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), {QStringLiteral("done")});
    // The flag has to be set before the derivation below, which would otherwise be free to finish
    // the job.
    waiting->setWaitForPostprocessing(true);
    waiting->setState(KXWorkState::startedWorkState());
    KXJobDispatchStrategy::handleStatusUpdateOfJob(*waiting);
    EXPECT_EQ(waiting->state(), KXWorkState::startedWorkState());
}

namespace {
// Answers with fixed values that the test fills in. The list and the count are separate, so a test
// can claim more read jobs than the library holds.
class KXEngineReadDelegate : public KXWorkStateItemsReadDelegate
{
public:
    std::optional<QList<KXActivityJobRef>> readFailedJobsForWorkStateController(KXWorkStateController*) override
    {
        return readFailed;
    }
    std::optional<quint64> readFailedJobsCountForWorkStateController(KXWorkStateController*) override
    {
        return readFailedCount;
    }
    QList<KXActivityJobRef> readFailed;
    quint64 readFailedCount = 0;
};
} // namespace

TEST(KXWorkStateController, CountsByStateAndUnreadCountsNeverWrap)
{
    KXEngineLibrary library;
    for (int i = 0; i < 2; ++i)
        library.makeJob(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), {});
    auto render = library.makeJob(QStringLiteral("RenderJob"), QStringLiteral("RenderTask"), {});
    render->setState(KXWorkState::startedWorkState());
    auto failed = library.makeJob(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), {});
    failed->setState(KXWorkState::finishedUnsuccessfullyWorkState());
    // Marks the failure as unread, which is what gives an unread count of 1 before a delegate is
    // set.
    failed->setReadFlag(false);
    library.context->save();

    KXWorkStateController& controller = KXWorkStateController::sharedController();
    // The test never installs the controller itself; the shared dispatcher is expected to have it
    // as its delegate already.
    EXPECT_EQ(KXWorkDispatcher::sharedDispatcher().delegate(), &controller);
    // The two copy jobs left in their initial state count as queued and the started render job as
    // running, which makes 3 together. The failed job belongs to neither group.
    EXPECT_EQ(controller.queuedJobsCount(), 2u);
    EXPECT_EQ(controller.runningJobsCount(), 1u);
    EXPECT_EQ(controller.queuedAndRunningJobsCount(), 3u);
    EXPECT_EQ(controller.queuedAndRunningRenderJobsCount(), 1u);
    EXPECT_EQ(controller.runningJobs(), QList<KXActivityJobRef>{render});
    EXPECT_EQ(controller.unreadFailedJobsCount(), 1u);

    KXEngineReadDelegate reader;
    reader.readFailed = {failed};
    // One unread failure minus five read ones would wrap round to a huge number in unsigned
    // arithmetic, so the count has to stop at 0.
    reader.readFailedCount = 5;
    controller.setItemsReadDelegate(&reader);
    // The only failed job is in the delegate's list of read jobs, so nothing is left unread.
    EXPECT_TRUE(controller.unreadFailedJobs().isEmpty());
    EXPECT_EQ(controller.unreadFailedJobsCount(), 0u);
    EXPECT_EQ(controller.unreadSuccessfulJobsCount(), 0u);
    // The controller outlives this test while the reader is a local object, so the pointer must be
    // taken back before the reader is destroyed.
    controller.setItemsReadDelegate(nullptr);
}

TEST(KXWorkDispatcher, PostProcessingEndFinishesAWaitingJobAndTellsTheDelegate)
{
    KXEngineLibrary library;
    auto job = library.makeJob(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), {QStringLiteral("done")});
    job->setWaitForPostprocessing(true);
    job->setState(KXWorkState::startedWorkState());
    // Counts the two kinds of callback separately, so the test can tell which of them the
    // dispatcher used.
    struct KXEnginePostProcessingDelegate : KXWorkDispatcherDelegate
    {
        int updates = 0;
        int jobStates = 0;
        void workDispatcherDidUpdate(KXWorkDispatcher*) override { ++updates; }
        void workDispatcherDidUpdateJobState(KXWorkDispatcher*) override { ++jobStates; }
    } delegate;
    auto dispatcher = std::make_shared<KXWorkDispatcher>();
    dispatcher->setDelegate(&delegate);
    // While the job still waits for post-processing this call must leave it started, but it tells
    // the delegate all the same.
    dispatcher->updateJobAfterPostProcessing(*job);
    EXPECT_EQ(job->state(), KXWorkState::startedWorkState());
    // With the flag cleared, the same call is now allowed to finish the job.
    job->setWaitForPostprocessing(false);
    dispatcher->updateJobAfterPostProcessing(*job);
    EXPECT_EQ(job->state(), KXWorkState::finishedSuccessfullyWorkState());
    // Both calls are counted, also the one that changed nothing. The job state callback stays at 0
    // although the second call did change the job's state.
    EXPECT_EQ(delegate.updates, 2);
    EXPECT_EQ(delegate.jobStates, 0);
}

namespace {
// Records the order in which the observed tasks change state.
struct KXEngineStateOrderRecorder : KPObject
{
    // The position in this list is the number written into each change. The test fills both
    // recorders in the same task order, which makes their lists comparable.
    QList<KXActivityTask*> tasks;
    QStringList changes;
    void observeValueForKeyPath(const QString&, KPObject* object, const KPKeyValueChange&) override
    {
        auto* task = dynamic_cast<KXActivityTask*>(object);
        // Reads the state from the task at the moment of the notice and keeps only what follows
        // the last dot, giving entries such as "0:started". An object that is no task would appear
        // with the number -1 and no state.
        changes.append(QStringLiteral("%1:%2").arg(tasks.indexOf(task)).arg(
            task ? task->stateIdentifier().section(QLatin1Char('.'), -1) : QString()));
    }
};

// Names the task by its index and leaves out the uid, so that one status can be applied to the
// matching task of either job.
struct KXEngineBatchStatus
{
    int task;
    QVariantMap status;
};

struct KXEngineIdleDispatcherTimer : KXWorkDispatcherTimer
{
    // Nothing was scheduled for this timer, so there is nothing to cancel.
    void invalidate() override {}
};

// A dispatcher whose clock stands still and whose timers never fire: only updateTaskTimerFired
// applies its batch.
std::shared_ptr<KXWorkDispatcher> kxEngineStoppedDispatcher()
{
    // The clock always answers 0, and the factory drops both the delay and the callback it is
    // given. The dispatcher still receives a real timer object to hold.
    return std::make_shared<KXWorkDispatcher>([] { return qint64(0); }, [](double, std::function<void()>) {
        return std::make_shared<KXEngineIdleDispatcherTimer>();
    });
}
} // namespace

// A batch applied by the dispatcher (statuses of a started task gathered, the others one by one)
// leaves every task and the job exactly as each status applied in turn, in the same order of
// state changes.
TEST(KXWorkDispatcher, ABatchLeavesTasksAndJobAsEachStatusInTurn)
{
    KXEngineLibrary library;
    const QStringList modes{QStringLiteral("quick"), QStringLiteral("quick"), QStringLiteral("quick")};
    auto batched = library.makeJob(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), modes);
    auto inTurn = library.makeJob(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), modes);
    const QDateTime day(QDate(2026, 3, 4), QTime(10, 0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The statuses mix the three tasks on purpose. Task 0 gets a lower progress and a later start
    // date, fails, and still receives a progress afterwards. Task 1 gets a progress that is not a
    // number and a failed flag that is false. Task 2 starts with a finished flag that is false and
    // is later finished twice with different dates. Gathering statuses must not change the outcome
    // of any of these.
    const QList<KXEngineBatchStatus> statuses{
        {0, {{KXActivityTaskStatusProgress, 0.1}, {KXActivityTaskStatusStartDate, day}, {KXActivityTaskStatusStatus, "Copying"}}},
        {1, {{KXActivityTaskStatusProgress, 0.2}, {KXActivityTaskStatusStartDate, day.addSecs(60)}}},
        {0, {{KXActivityTaskStatusProgress, 0.3}, {KXActivityTaskStatusSpeed, 10.0}, {KXActivityTaskStatusStatus, "Copying 2"}}},
        {0, {{KXActivityTaskStatusProgress, 0.25}, {KXActivityTaskStatusStartDate, day.addSecs(600)}}},
        {1, {{KXActivityTaskStatusProgress, nan}, {KXActivityTaskStatusIsFailed, false}}},
        {2, {{KXActivityTaskStatusIsFinished, false}, {KXActivityTaskStatusProgress, 0.05}, {KXActivityTaskStatusStartDate, day.addSecs(120)}}},
        {1, {{KXActivityTaskStatusProgress, 0.4}, {KXActivityTaskStatusSize, 123456}}},
        {0, {{KXActivityTaskStatusIsFailed, true}, {KXActivityTaskStatusError, "Disk gone"}, {KXActivityTaskStatusFinishDate, day.addSecs(3600)}}},
        {0, {{KXActivityTaskStatusProgress, 0.9}, {KXActivityTaskStatusStatus, "after the failure"}}},
        {2, {{KXActivityTaskStatusProgress, 0.6}, {KXActivityTaskStatusSize, 99}}},
        {2, {{KXActivityTaskStatusIsFinished, true}, {KXActivityTaskStatusFinishDate, day.addSecs(7200)}, {KXActivityTaskStatusProgress, 1.0}}},
        {2, {{KXActivityTaskStatusIsFinished, true}, {KXActivityTaskStatusFinishDate, day.addSecs(9000)}, {KXActivityTaskStatusStatus, "Done again"}}},
        {1, {{KXActivityTaskStatusShortError, "short"}, {KXActivityTaskStatusProgress, 0.45}}},
        {1, {{KXActivityTaskStatusProgress, 0.5}, {KXActivityTaskStatusStatus, "Copying 1"}}},
        {1, {{KXActivityTaskStatusIsFinished, true}, {KXActivityTaskStatusFinishDate, day.addSecs(5400)}}},
        {1, {{KXActivityTaskStatusProgress, 0.55}, {KXActivityTaskStatusSize, 654321}}},
    };
    // The same index stands for the matching task in both lists, here and in the comparison at the
    // end.
    const QList<KXActivityTaskRef> batchedTasks = batched->children();
    const QList<KXActivityTaskRef> inTurnTasks = inTurn->children();
    auto batchedOrder = std::make_shared<KXEngineStateOrderRecorder>();
    auto inTurnOrder = std::make_shared<KXEngineStateOrderRecorder>();
    for (int i = 0; i < 3; ++i) {
        batchedOrder->tasks.append(batchedTasks[i].get());
        inTurnOrder->tasks.append(inTurnTasks[i].get());
        // Observers are attached before the first status is applied, so the start of each task is
        // recorded too.
        batchedTasks[i]->addObserver(batchedOrder.get(), QStringLiteral("stateIdentifier"));
        inTurnTasks[i]->addObserver(inTurnOrder.get(), QStringLiteral("stateIdentifier"));
    }

    auto dispatcher = kxEngineStoppedDispatcher();
    for (const KXEngineBatchStatus& s : statuses) {
        QVariantMap status = s.status;
        // The dispatcher finds the task by this uid. It goes into a copy, because the bare status
        // is applied again below to the other job's task.
        status.insert(KXActivityTaskStatusUUID, batchedTasks[s.task]->uid());
        dispatcher->processNewStatus(status);
    }
    dispatcher->updateTaskTimerFired();
    // Confirms that all sixteen statuses went through in one batch; otherwise the comparison would
    // say nothing about gathering.
    EXPECT_EQ(dispatcher->appliedBatchCount(), 1u);
    for (const KXEngineBatchStatus& s : statuses)
        KXTaskDispatchStrategy::handleStatusUpdate(s.status, inTurnTasks[s.task].get());
    // The dispatcher derives its job as part of the batch, so the other job needs this explicit
    // step after its last status.
    KXJobDispatchStrategy::handleStatusUpdateOfJob(*inTurn);

    // Pins the reference side first: three starts, the failure of task 0, then task 2 before task
    // 1. The second finish of task 2 adds no entry. If both sides recorded nothing, comparing them
    // would prove nothing.
    EXPECT_EQ(inTurnOrder->changes,
              (QStringList{"0:started", "1:started", "2:started", "0:finishedUnsuccessfully", "2:finishedSuccessfully",
                           "1:finishedSuccessfully"}))
        << "the statuses exercise no state change";
    // Gathering one task's statuses must not move its state change past that of another task.
    EXPECT_EQ(batchedOrder->changes, inTurnOrder->changes);
    // The error's own observer dates a failure now; the other dates come from the statuses.
    const auto sameDate = [](const QDateTime& a, const QDateTime& b) {
        // Two invalid dates count as equal, and valid ones may lie up to a minute apart, because
        // the two sides are dated at slightly different moments.
        return a.isValid() == b.isValid() && (!a.isValid() || std::abs(a.secsTo(b)) < 60);
    };
    for (int i = 0; i < 3; ++i) {
        const KXActivityTask& a = *batchedTasks[i];
        const KXActivityTask& b = *inTurnTasks[i];
        EXPECT_EQ(a.stateIdentifier(), b.stateIdentifier()) << i;
        EXPECT_EQ(a.startDate(), b.startDate()) << i;
        EXPECT_TRUE(sameDate(a.finishDate(), b.finishDate())) << i;
        EXPECT_EQ(a.progress(), b.progress()) << i;
        EXPECT_EQ(a.status(), b.status()) << i;
        EXPECT_EQ(a.size(), b.size()) << i;
        EXPECT_EQ(a.error(), b.error()) << i;
        EXPECT_EQ(a.shortError(), b.shortError()) << i;
        EXPECT_EQ(a.currentSpeed(), b.currentSpeed()) << i;
        // The recorders were registered by raw pointer and end with this test, so they are taken
        // off while they still exist.
        batchedTasks[i]->removeObserver(batchedOrder.get(), QStringLiteral("stateIdentifier"));
        inTurnTasks[i]->removeObserver(inTurnOrder.get(), QStringLiteral("stateIdentifier"));
    }
    // These fixed values catch an error that both sides share. Task 0 still takes the progress of
    // 0.9 that follows its failure.
    EXPECT_NEAR(batchedTasks[0]->progress().value_or(0), 0.9, 1e-6);
    EXPECT_EQ(batchedTasks[1]->size(), 654321);
    // The first finish date stands; the one of the repeated finish, at 9000 seconds, is ignored.
    EXPECT_EQ(batchedTasks[2]->finishDate(), day.addSecs(7200));
    EXPECT_EQ(batched->stateIdentifier(), inTurn->stateIdentifier());
    EXPECT_EQ(batched->startDate(), inTurn->startDate());
    EXPECT_TRUE(sameDate(batched->finishDate(), inTurn->finishDate()));
    EXPECT_EQ(batched->progress(), inTurn->progress());
}

// A batch finds the tasks of the last one again without a fetch only while each is still the
// context's live task of its uid: a deleted task, a reset context or a changed uid gets what a
// fetch answers.
TEST(KXWorkDispatcher, TheNextBatchReusesTheLastBatchsTasksOnlyWhileTheyAreTheContextsOwn)
{
    KXEngineLibrary library;
    auto job = library.makeJob(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"),
                               {QStringLiteral("quick"), QStringLiteral("quick")});
    // Holding these references keeps the old task objects alive across the deletion and the reset,
    // so their progress can still be read and their addresses are not used again.
    const QList<KXActivityTaskRef> tasks = job->children();
    const QString kept = tasks[0]->uid();
    const QString deleted = tasks[1]->uid();
    auto dispatcher = kxEngineStoppedDispatcher();
    // Queues one progress for each uid and fires the timer, so every call makes exactly one batch.
    const auto batch = [&](const QList<std::pair<QString, double>>& progresses) {
        for (const auto& [uid, progress] : progresses)
            dispatcher->processNewStatus({{KXActivityTaskStatusUUID, uid}, {KXActivityTaskStatusProgress, progress}});
        dispatcher->updateTaskTimerFired();
    };
    // The first batch makes the dispatcher meet both tasks, which is what the later batches could
    // wrongly reuse.
    batch({{kept, 0.1}, {deleted, 0.1}});
    EXPECT_NEAR(tasks[1]->progress().value_or(0), 0.1, 1e-6);

    library.context->deleteObject(tasks[1]);
    library.context->save();
    // The uid without a task comes in the same batch as a live one and must not keep that one from
    // its 0.3.
    batch({{kept, 0.3}, {deleted, 0.5}});
    EXPECT_NEAR(tasks[0]->progress().value_or(0), 0.3, 1e-6);
    // The bound lies between the old 0.1 and the 0.5 just sent, so it fails only if the status
    // reached the deleted object.
    EXPECT_LT(tasks[1]->progress().value_or(0), 0.4) << "a deleted task took a status";

    library.context->reset();
    batch({{kept, 0.7}});
    KXActivityTaskRef fresh = XMManagedObjectContext::activityTaskWithUID(library.context.get(), kept);
    ASSERT_TRUE(fresh);
    // After the reset the context hands out a new object for the same uid. A dispatcher that kept
    // the old one would have changed an object the context no longer knows.
    EXPECT_NE(fresh.get(), tasks[0].get());
    EXPECT_NEAR(fresh->progress().value_or(0), 0.7, 1e-6) << "the status went to an object of the context before its reset";

    // The object stays alive in the context and only its uid changes, so checking that the object
    // still exists would not be enough to reuse it.
    fresh->setUid(QStringLiteral("renamed"));
    batch({{kept, 0.9}});
    EXPECT_NEAR(fresh->progress().value_or(0), 0.7, 1e-6) << "a task of another uid took the status";
    // The last batch is counted as well, although its only uid no longer belonged to a task.
    EXPECT_EQ(dispatcher->appliedBatchCount(), 4u);
}

namespace {
// The prelude is a plain function without arguments, so what it sees and what it reports have to
// pass through these variables.
std::atomic<int> kxDispatchPreludeRuns{0};
std::atomic<bool> kxDispatchPreludeSawFinished{false};
KXActivityTask* kxDispatchPreludeTask = nullptr;
void kxDispatchTestPrelude()
{
    ++kxDispatchPreludeRuns;
    // A valid finish date at this point would mean that the final status was applied before the
    // prelude ran.
    if (kxDispatchPreludeTask && kxDispatchPreludeTask->finishDate().isValid())
        kxDispatchPreludeSawFinished = true;
}
} // namespace

TEST(KXWorkDispatcher, TheBatchPreludeRunsBeforeTheBatchsStatusesAreApplied)
{
    // A copy's destination records are made before its task's final status, never after.
    KXEngineLibrary library;
    auto job = library.makeJob(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), {QStringLiteral("quick")});
    const KXActivityTaskRef task = job->children().first();
    // Set before the prelude is installed, so that the first run already has a task to look at.
    kxDispatchPreludeTask = task.get();
    KXWorkDispatcher::setBatchPrelude(kxDispatchTestPrelude);
    auto dispatcher = kxEngineStoppedDispatcher();
    // Fires the timer with nothing queued.
    dispatcher->updateTaskTimerFired();
    EXPECT_EQ(kxDispatchPreludeRuns.load(), 0) << "a batch without statuses runs nothing";
    dispatcher->processNewStatus({{KXActivityTaskStatusUUID, task->uid()},
                                  {KXActivityTaskStatusIsFinished, true},
                                  {KXActivityTaskStatusFinishDate, QDateTime::currentDateTime()},
                                  {KXActivityTaskStatusProgress, 1.0}});
    dispatcher->updateTaskTimerFired();
    // The prelude belongs to the class and not to this dispatcher, so it would also run in later
    // tests. It is removed before the task pointer it reads is cleared.
    KXWorkDispatcher::setBatchPrelude(nullptr);
    kxDispatchPreludeTask = nullptr;
    EXPECT_EQ(kxDispatchPreludeRuns.load(), 1);
    EXPECT_FALSE(kxDispatchPreludeSawFinished.load());
    // Shows that the status did arrive in the end; otherwise the prelude would have seen no finish
    // date for the wrong reason.
    EXPECT_TRUE(task->finishDate().isValid());
}
