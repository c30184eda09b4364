/*
 * Checks how activity jobs and tasks derive their answers from the stored state, dates, error,
 * children and links: validation on save, failure, restartability, remaining time and icons. Most
 * tests run a table of rows against one library, so a rejected row has to be rolled back before
 * the next. Two ways of setting the state are used on purpose: setState takes a work state object
 * and may have side effects such as resetting the read flag, while setStateIdentifier takes the
 * raw text and can hold values that name no state. Saves go through kxJobTestsFlush, which turns
 * both forms of failure into one returned error.
 */
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXChecksumJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXGeneralCopyOptionsBlob.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXModelErrors.h"
#include "model/KXRenderJob.h"
#include "model/KXVerifyTask.h"
#include "model/KXVersion.h"
#include "model/KXVideoResource.h"
#include "model/KXWorkState.h"
#include "model/tests/KXModelTestSupport.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {
// The library-model validation error of a failed save, found in the error or its details.
KPError kxJobTestsModelError(const KPError& error)
{
    // A single validation failure can be the error itself, while several are wrapped in a general
    // error that lists them. The first match in the list wins, and a null error means that none
    // was found, which the caller asserts against.
    if (error.domain() == KXErrorDomain)
        return error;
    for (const QVariant& detail : error.userInfoValue(KPDetailedErrorsKey).toList()) {
        // An entry that is not a KPError converts to a default one, whose domain does not match,
        // so it is passed over.
        const KPError e = detail.value<KPError>();
        if (e.domain() == KXErrorDomain)
            return e;
    }
    return {};
}

// Flushes the way the application does, with the abort switched off: the error of the first
// save attempt, or null when the save passed. Unsaved changes are rolled back.
KPError kxJobTestsFlush(KDManagedObjectContext& context)
{
    context.setAbortOnFlushError(false);
    context.setWarnOnFlushError(false);
    // A failed save can come back as a return value or as an exception. Both paths roll back,
    // since the rejected object would otherwise stay in the context and fail the next save as
    // well.
    try {
        const KPError error = context.flush();
        if (error)
            context.rollback();
        return error;
    } catch (const KDSaveFailedException& e) {
        context.rollback();
        return e.userInfo().value(QStringLiteral("naiveSaveError")).value<KPError>();
    }
}

// The identifiers are spelled out as text because the tests write them straight into the stored
// attribute. They have to stay equal to those behind the KXWorkState constants.
const QString kJobTestsStarted = QStringLiteral("com.korvane.workState.started");
const QString kJobTestsFinished = QStringLiteral("com.korvane.workState.finishedSuccessfully");
const QString kJobTestsFailed = QStringLiteral("com.korvane.workState.finishedUnsuccessfully");
const QString kJobTestsScheduled = QStringLiteral("com.korvane.workState.scheduled");
const QString kJobTestsPaused = QStringLiteral("com.korvane.workState.paused");
} // namespace

TEST(KXActivityJobs, ValidationOfTheStoredState)
{
    struct Case
    {
        QString state; // a null text clears the identifier
        bool start, finish, error;
        const char* message; // null when the save passes
        bool jobPasses;      // a job never needs an error
    };
    // Each failing row lacks one thing, so its message has one possible cause. The first row has
    // both dates and an error and lacks just the state. A finish date without a start date passes,
    // and so does an identifier that names no state. The failed row without an error is where the
    // two kinds differ: the task is refused, the job is saved.
    const Case cases[] = {
        {QString(), true, true, true, "Nil state specified", false},
        {kJobTestsStarted, false, false, false, "Task state is \"started\", but no start date is set", false},
        {kJobTestsStarted, true, false, false, nullptr, true},
        {kJobTestsFinished, true, false, false, "Task state is \"finished\", but no finish date is set", false},
        {kJobTestsFinished, false, true, false, nullptr, true},
        {kJobTestsFailed, true, false, true, "Task state is \"failed\", but no finish date is set", false},
        {kJobTestsFailed, true, true, false, "Task state is \"failed\", but no error is set", true},
        {kJobTestsFailed, true, true, true, nullptr, true},
        {kJobTestsScheduled, false, false, false, nullptr, true},
        {kJobTestsPaused, false, false, false, nullptr, true},
        {QStringLiteral("com.korvane.workState.unknown"), false, false, false, nullptr, true},
    };
    KXLibraryFixture library;
    KDManagedObjectContext& c = *library.context;
    for (const Case& row : cases) {
        // Both kinds run through the same row and context. Accepted objects stay saved in the
        // library, rejected ones are rolled back by the flush.
        for (const bool isTask : {true, false}) {
            SCOPED_TRACE(QStringLiteral("%1 start %2 finish %3 error %4 %5")
                             .arg(row.state)
                             .arg(row.start)
                             .arg(row.finish)
                             .arg(row.error)
                             .arg(isTask ? "task" : "job")
                             .toStdString());
            const QDateTime now = QDateTime::currentDateTimeUtc();
            if (isTask) {
                KXActivityTaskRef task = XMManagedObjectContext::insertNewActivityTaskWithName(&c, QStringLiteral("A"));
                // The stored form, as a fetch or merge would bring it: the error first, so that
                // its automatic failure does not decide the row.
                if (row.error)
                    task->setError(QStringLiteral("broken"));
                task->setStateIdentifier(row.state);
                task->setStartDate(row.start ? now : QDateTime());
                // An invalid date clears the attribute, which matters after setError has filled
                // it. In the row failed, true, false, true the error sets a finish date, this line
                // removes it again, and the save then reports the missing finish date.
                task->setFinishDate(row.finish ? now : QDateTime());
            } else {
                KXActivityJobRef job = XMManagedObjectContext::insertNewActivityJobWithName(&c, QStringLiteral("J"));
                job->setStateIdentifier(row.state);
                job->setStartDate(row.start ? now : QDateTime());
                job->setFinishDate(row.finish ? now : QDateTime());
            }
            const KPError error = kxJobTestsFlush(c);
            // A task passes when the row has no message. A job has its own column, because the row
            // with the missing error carries a message that applies to tasks alone.
            const bool passes = isTask ? row.message == nullptr : row.jobPasses;
            if (passes) {
                EXPECT_TRUE(error.isNull()) << error.description().toStdString();
                continue;
            }
            const KPError modelError = kxJobTestsModelError(error);
            ASSERT_FALSE(modelError.isNull()) << error.description().toStdString();
            // The code is 11 for each of these failures, so the text is what tells the causes
            // apart.
            EXPECT_EQ(modelError.code(), 11);
            EXPECT_EQ(modelError.localizedDescription(), QString::fromUtf8(row.message));
        }
    }
}

TEST(KXActivityJobs, SettingAnErrorFailsTheTaskNow)
{
    KXLibraryFixture library;
    KDManagedObjectContext& c = *library.context;
    KXActivityTaskRef task = XMManagedObjectContext::insertNewActivityTaskWithName(&c, QStringLiteral("A001.mov"));
    task->setState(KXWorkState::startedWorkState());
    task->setStartDate(QDateTime::currentDateTimeUtc().addSecs(-60));
    // A finish date already in the past makes the replacement visible: it lies 30 seconds before
    // the moment taken on the next line, so keeping it would fail the comparison below.
    task->setFinishDate(QDateTime::currentDateTimeUtc().addSecs(-30));
    const QDateTime before = QDateTime::currentDateTimeUtc();
    task->setError(QStringLiteral("Checksum mismatch"));
    EXPECT_EQ(task->state(), KXWorkState::finishedUnsuccessfullyWorkState());
    EXPECT_GE(task->finishDate(), before.addMSecs(-1)); // the earlier finish date is replaced
    // The save passes because setError supplied the state and the finish date together with the
    // text, the three things a failed task needs.
    EXPECT_TRUE(kxJobTestsFlush(c).isNull());
    // Clearing the error changes nothing; a task fetched again still observes its error.
    task->setError(QString());
    EXPECT_TRUE(task->isFailed());
    // The uid is read before the library is reopened and is the way back to the stored task.
    // Afterwards the context is fetched from the library again, not through the reference taken at
    // the start.
    const QString uid = task->uid();
    library.reopen();
    KXActivityTaskRef again = XMManagedObjectContext::activityTaskWithUID(library.context.get(), uid);
    ASSERT_TRUE(again);
    // Set back to started first, so that the failure checked below comes from the new error and
    // not from the stored state.
    again->setState(KXWorkState::startedWorkState());
    again->setError(QStringLiteral("Disk full"));
    EXPECT_TRUE(again->isFailed());
}

TEST(KXActivityJobs, StateChangesAndTheReadFlag)
{
    KXLibraryFixture library;
    KXActivityJobRef job = XMManagedObjectContext::insertNewActivityJobWithName(library.context.get(), QStringLiteral("J"));
    EXPECT_EQ(job->state(), KXWorkState::unscheduledWorkState()); // the schema's default
    job->setReadFlag(true);
    // Setting the state the job already has is no change, so the read flag survives.
    job->setState(KXWorkState::unscheduledWorkState());
    EXPECT_EQ(job->readFlag(), std::optional<bool>(true));
    // A null state is ignored: neither the flag nor the state moves. Clearing the state takes a
    // null identifier, as the validation test does.
    job->setState(nullptr);
    EXPECT_EQ(job->readFlag(), std::optional<bool>(true));
    EXPECT_EQ(job->state(), KXWorkState::unscheduledWorkState());
    job->setState(KXWorkState::scheduledWorkState());
    // A real change of state marks the job as unread. The flag becomes an explicit false, not an
    // unset value.
    EXPECT_EQ(job->readFlag(), std::optional<bool>(false));
    EXPECT_TRUE(job->isQueued());
    // An identifier that names no state: no state, every predicate NO.
    job->setStateIdentifier(QStringLiteral("com.korvane.workState.unknown"));
    EXPECT_FALSE(job->state());
    EXPECT_FALSE(job->isFinished() || job->isStarted() || job->isRunning() || job->isQueued() || job->isFailed());
    // This one is the negation of isFinished, so it holds even when there is no state to ask.
    EXPECT_TRUE(job->isNotFinished());
    EXPECT_EQ(job->activityStatusIconName(), QStringLiteral("job_placeholder"));
}

TEST(KXActivityJobs, AggregatesOverTheTasks)
{
    struct Case
    {
        QStringList states;
        bool allFinished, anyFailed, anyStarted;
        const char* status; // the running task's status, else the job's name
    };
    // With no tasks, all count as finished and none as failed or started. A failed task counts as
    // finished, and finished or failed tasks count as started, so the row of finished and failed
    // gives true three times. Scheduled and paused tasks count as neither.
    const Case cases[] = {
        {{}, true, false, false, "Job"},
        {{kJobTestsScheduled, kJobTestsScheduled}, false, false, false, "Job"},
        {{kJobTestsFinished, kJobTestsStarted}, false, false, true, "running"},
        {{kJobTestsFinished, kJobTestsFailed}, true, true, true, "Job"},
        {{kJobTestsFinished, kJobTestsFinished}, true, false, true, "Job"},
        {{kJobTestsPaused}, false, false, false, "Job"},
    };
    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.states.join(QLatin1Char(',')).toStdString());
        KXActivityJobRef job = XMManagedObjectContext::insertNewActivityJobWithName(c, QStringLiteral("Job"));
        for (const QString& state : row.states) {
            KXActivityTaskRef task = XMManagedObjectContext::insertNewActivityTaskWithName(c, QStringLiteral("t"));
            // The raw identifier is enough here: nothing is saved in this test, so the missing
            // dates and errors do not matter.
            task->setStateIdentifier(state);
            // Tasks that are not running say idle, so a status taken from the wrong task would
            // show up as idle instead of the job's name.
            task->setStatus(state == kJobTestsStarted ? QStringLiteral("running") : QStringLiteral("idle"));
            job->addChildrenObject(task);
        }
        EXPECT_EQ(job->allSubtasksAreFinished(), row.allFinished);
        EXPECT_EQ(job->anySubtaskIsFailed(), row.anyFailed);
        EXPECT_EQ(job->anySubtaskIsStarted(), row.anyStarted);
        EXPECT_EQ(job->taskStatus(), QString::fromUtf8(row.status));
        // Narrower than anySubtaskIsStarted: for two finished tasks that one is true, yet there is
        // no running task.
        EXPECT_EQ(bool(job->currentlyRunningTask()), row.states.contains(kJobTestsStarted));
        EXPECT_FALSE(job->isRestartable()); // plain tasks never are
        // The tasks are still unsaved, so the lookup has to work on the children in memory.
        for (const KXActivityTaskRef& task : job->children())
            EXPECT_EQ(job->taskByUUID(task->uid()), task);
        EXPECT_FALSE(job->taskByUUID(QStringLiteral("nothing")));
    }
}

// Builds up one copy task link by link, then looks at jobs that contain such tasks. Restartability
// follows from the links, while isFailedAndRestartable also needs the failed state.
TEST(KXActivityJobs, RestartabilityOfTheKinds)
{
    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    auto resource = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
    auto version = library.insert<KXVersion>(QStringLiteral("VideoVersion"));
    auto options = library.insert<KXGeneralCopyOptionsBlob>(QStringLiteral("GeneralCopyOptionsBlob"));
    auto resolved = library.insert<KXDestinationPath>(QStringLiteral("DestinationPath"));
    // The inserts cast to the requested class, so a null here would mean a missing entity or a
    // wrong class, and the links below would prove nothing.
    ASSERT_TRUE(resource && version && options && resolved);

    auto copyTask = library.insert<KXCopyTask>(QStringLiteral("CopyTask"));
    copyTask->setSourceResource(resource);
    copyTask->setVersion(version);
    copyTask->setGeneralCopyOptions(options);
    EXPECT_FALSE(copyTask->isRestartable()); // every link but no resolved destination
    copyTask->setResolvedDestinationPaths({resolved});
    EXPECT_TRUE(copyTask->isRestartable());
    copyTask->setState(KXWorkState::finishedSuccessfullyWorkState());
    // The links are still complete; it is the successful state that makes the answer no.
    EXPECT_FALSE(copyTask->isFailedAndRestartable());

    auto copyJob = library.insert<KXActivityJob>(QStringLiteral("CopyJob"));
    copyJob->addChildrenObject(copyTask);
    // The plain task is not restartable, so the job's yes below shows that one restartable child
    // is enough.
    copyJob->addChildrenObject(XMManagedObjectContext::insertNewActivityTaskWithName(c, QStringLiteral("plain")));
    EXPECT_TRUE(copyJob->isRestartable()); // its only restartable task finished successfully
    EXPECT_FALSE(copyJob->isFailedAndRestartable());
    // Just the job is marked as failed, its copy task remains finished successfully. The yes that
    // follows therefore comes from the job's own state.
    copyJob->setState(KXWorkState::finishedUnsuccessfullyWorkState());
    EXPECT_TRUE(copyJob->isFailedAndRestartable());

    KXVerifyTaskRef verifyTask = XMManagedObjectContext::insertNewVerifyTaskWithVideoResource(c, resource);
    EXPECT_TRUE(verifyTask->isRestartable());
    // The video resource is the link a verify task needs; without it the answer is no.
    EXPECT_FALSE(XMManagedObjectContext::insertNewVerifyTaskWithVideoResource(c, nullptr)->isRestartable());
    KXChecksumJobRef checksum = XMManagedObjectContext::insertNewChecksumJobWithSourceDestinationPath(c, nullptr);
    checksum->addChildrenObject(verifyTask);
    // The verify task inside is restartable by itself, yet the checksum job is not, so this kind
    // does not follow the rule shown for the copy job.
    EXPECT_FALSE(checksum->isRestartable());

    EXPECT_EQ(copyJob->operationQueueName(), QStringLiteral("generic"));
    EXPECT_EQ(library.insert<KXRenderJob>(QStringLiteral("RenderJob"))->operationQueueName(), QStringLiteral("rendering"));
}

TEST(KXActivityJobs, RemainingTime)
{
    struct Case
    {
        double progress;
        int elapsed; // seconds; -1 for no start date
        double expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The expected value is elapsed / progress - elapsed: at half progress after 10 seconds, 10 /
    // 0.5 - 10 = 10. At 0.05 no estimate is given, at 0.06 there is one, about 62.7 seconds. The
    // divisor there goes through float to match a progress held in single precision. No progress
    // or no start date gives infinity, and complete progress gives 0.
    const Case cases[] = {
        {0.05, 4, inf}, {0.5, 10, 10.0}, {0.06, 4, 4 / double(0.06f) - 4}, {0.0, 6, inf}, {0.0, -1, inf}, {1.0, 20, 0.0},
    };
    KXLibraryFixture library;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.progress);
        SCOPED_TRACE(row.elapsed);
        KXActivityJobRef job = XMManagedObjectContext::insertNewActivityJobWithName(library.context.get(), QStringLiteral("J"));
        job->setProgress(row.progress);
        if (row.elapsed >= 0)
            job->setStartDate(QDateTime::currentDateTimeUtc().addSecs(-row.elapsed));
        const double remaining = job->remainingTime();
        // Infinity is checked apart, because the difference of two infinities is not a number and
        // EXPECT_NEAR could not pass. The sign is checked too.
        if (std::isinf(row.expected)) {
            EXPECT_TRUE(std::isinf(remaining) && remaining > 0) << remaining;
        } else {
            // The tolerance absorbs the time that passes between setting the start date and asking
            // for the remaining time.
            EXPECT_NEAR(remaining, row.expected, 0.1);
        }
    }
}

TEST(KXActivityJobs, StatusIconNames)
{
    struct Case
    {
        QString state;
        bool restarted;
        // One expected name per getter, in the order of the checks in the loop. A null taskTiny
        // means that the task has no tiny icon in that state.
        const char *task, *taskTiny, *jobBig, *jobTiny, *job;
    };
    // A restart outweighs the state for the job icons and the tiny task icon, but a running task
    // keeps task_running and a failed one becomes task_restarted. For a scheduled or missing state
    // the big and tiny job icons are those of a running job, while the tiny task icon is absent.
    const Case cases[] = {
        {kJobTestsStarted, false, "task_running", "activityrunning", "activityrunning", "activityrunning_tiny", "job_running"},
        {kJobTestsStarted, true, "task_running", "activityrestart", "activityrestart", "activityrestart_tiny", "activityrestart_tiny"},
        {kJobTestsFailed, false, "task_failed", "activityfailed", "activityfailed", "activityfailed_tiny", "job_failed"},
        {kJobTestsFailed, true, "task_restarted", "activityrestart", "activityrestart", "activityrestart_tiny", "activityrestart_tiny"},
        {kJobTestsFinished, false, "task_ok", "activityfinished", "activityfinished", "activityfinished_tiny", "job_ok"},
        {kJobTestsScheduled, false, "task_placeholder", nullptr, "activityrunning", "activityrunning_tiny", "job_placeholder"},
        {QString(), false, "task_placeholder", nullptr, "activityrunning", "activityrunning_tiny", "job_placeholder"},
    };
    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.state.toStdString() + (row.restarted ? " restarted" : ""));
        // The job and its task are given the same state and restart flag, so one row describes
        // both.
        const auto [job, task] = kxInsertJobAndTaskInState(c, row.state, row.restarted);
        EXPECT_EQ(task->activityStatusIconName(), QString::fromUtf8(row.task));
        EXPECT_EQ(task->tinyActivityStatusIconName(), row.taskTiny ? QString::fromUtf8(row.taskTiny) : QString());
        EXPECT_EQ(job->bigActivityStatusIconName(), QString::fromUtf8(row.jobBig));
        EXPECT_EQ(job->tinyActivityStatusIconName(), QString::fromUtf8(row.jobTiny));
        EXPECT_EQ(job->activityStatusIconName(), QString::fromUtf8(row.job));
    }
}

TEST(KXActivityJobs, RestartedJobsOldestFirstAndTheTransientSpeed)
{
    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    KXActivityJobRef job = XMManagedObjectContext::insertNewActivityJobWithName(c, QStringLiteral("J"));
    KXActivityJobRef late = XMManagedObjectContext::insertNewActivityJobWithName(c, QStringLiteral("late"));
    KXActivityJobRef early = XMManagedObjectContext::insertNewActivityJobWithName(c, QStringLiteral("early"));
    late->setCreationDate(QDateTime::currentDateTimeUtc());
    // Explicit dates an hour apart fix the order, as two inserts in a row could get nearly equal
    // ones. The jobs are inserted and passed with the newer one first, so returning them untouched
    // would fail.
    early->setCreationDate(QDateTime::currentDateTimeUtc().addSecs(-3600));
    job->setRestartedBy({late, early});
    EXPECT_EQ(job->sortRestartedByObjectsByCreationDate(), (QList<KXActivityJobRef>{early, late}));

    KXActivityTaskRef task = XMManagedObjectContext::insertNewActivityTaskWithName(c, QStringLiteral("t"));
    EXPECT_FALSE(task->readFlag());
    task->setCurrentSpeed(125.5);
    EXPECT_EQ(task->currentSpeed().toDouble(), 125.5);
    ASSERT_TRUE(kxJobTestsFlush(*c).isNull());
    // Read through the key from the same object after the save, without reopening the library,
    // since the value lives just in memory. 125.5 is exact in binary, so plain equality is enough.
    EXPECT_EQ(task->valueForKey(QStringLiteral("currentSpeed")).toDouble(), 125.5); // kept, not stored
}
