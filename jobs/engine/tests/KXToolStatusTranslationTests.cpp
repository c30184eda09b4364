/*
 * Feeds hand-made tool statuses to KXToolStatusTranslation and checks the activity status it
 * returns, how often the success step runs and when the job operation counts as finished.
 * translate answers on the calling thread, while receiveStatusInfo puts the work on the
 * operation's progress queue, which has to be drained before results are read. Where the job
 * itself is checked, the shared dispatcher's timer is fired by hand first and the library is spun
 * until the job has finished.
 */
#include "jobs/engine/KXToolStatusTranslation.h"
#include "jobs/engine/dispatch/KXWorkDispatcher.h"
#include "jobs/engine/tests/KXJobEngineTestSupport.h"
#include "jobs/engine/tools/KXTaskController.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXWorkState.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <gtest/gtest.h>
#include <future>
#include <thread>

namespace {
// A job whose runs are translated by hand.
class KXTranslationTestJobOperation : public KXJobOperation
{
public:
    // Starting a task yields nothing and incoming tool statuses are dropped, so a child changes
    // just through the statuses a test passes to the translation.
    explicit KXTranslationTestJobOperation(const KXActivityJob& job) : KXJobOperation(job) {}
    std::optional<QVariantMap> startActivityTask(const KXActivityTaskRef&) override { return std::nullopt; }
    void taskOperationReceivedStatusInfo(KXLocalTaskOperation*, const QVariantMap&) override {}
};

// One row of the translation with what it should give for a success, for a run of another type and
// for a failure.
struct KXTranslationRowCase
{
    KXToolStatusTranslation::Row row;
    QString successType; // a run type that takes the success step
    QString otherType;   // another run type of the job
    // False where the row picks its runs by type, true where a run of a different type takes the
    // step too.
    bool otherTakesSuccess;
    // The same number closes failureText in brackets, as 52 does in "Device is unavailable. (52)".
    qint64 failureCode;
    QString failureText;
    QString failureShortText; // empty: none set
};
} // namespace

TEST(KXToolStatusTranslation, EachRowCopiesProgressFailsWithItsTextsAndTakesItsSuccessStepOnce)
{
    KXEngineLibrary library;
    // Archive and Restore keep the success step to their own run type and set no short text.
    // Verify and Relink take it for the other type as well and set one.
    const QList<KXTranslationRowCase> cases{
        {KXToolStatusTranslation::Row::Archive, QStringLiteral("KvnTapeArchiveTask"),
         QStringLiteral("KvnChangerResetTask"), false, 52, QStringLiteral("Device is unavailable. (52)"), QString()},
        {KXToolStatusTranslation::Row::Restore, QStringLiteral("KvnTapeRestoreTask"),
         QStringLiteral("KvnChangerResetTask"), false, 58, QStringLiteral("Provided archive slices invalid. (58)"),
         QString()},
        {KXToolStatusTranslation::Row::Verify, QStringLiteral("KvnVerifyTask"), QStringLiteral("KvnOtherTask"), true,
         109, QStringLiteral("Verify of destination file failed, wrong hash. (109)"), QStringLiteral("Verify failed")},
        {KXToolStatusTranslation::Row::Relink, QStringLiteral("KvnVerifyTask"), QStringLiteral("KvnOtherTask"), true,
         115, QStringLiteral("No hash file found beside the file. (115)"), QStringLiteral("Missing hash")},
    };
    for (const KXTranslationRowCase& c : cases) {
        // Adds the row's number to a failure message, since the expectations below are shared by
        // all four rows.
        SCOPED_TRACE(static_cast<int>(c.row));
        // Each row gets a new job, because ended children stay ended. Of the three children, a
        // succeeds, b ends with the other run type and c fails, so the operation can finish at the
        // last one.
        auto job = library.makeJob(QStringLiteral("VerifyJob"), QStringLiteral("VerifyTask"),
                                   {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        const QString a = job->children()[0]->uid();
        const QString b = job->children()[1]->uid();
        const QString c3 = job->children()[2]->uid();
        auto operation = std::make_shared<KXTranslationTestJobOperation>(*job);
        QStringList successes;
        // Appends on each call, so a step taken twice shows up as a second entry for the same
        // child.
        const KXToolStatusTranslation translation(c.row, [&](const QString& uuid, const QVariantMap& info) {
            EXPECT_EQ(info.value(KXTaskStatusInfoExitCodeKey).toInt(), 0);
            successes.append(uuid);
        });

        // Progress only: copied, started above 0, never finished.
        QVariantMap status = translation.translate(*operation, a, c.successType,
                                                   {{KXTaskStatusInfoProgressKey, 0.0},
                                                    {KXTaskStatusInfoSpeedKey, 12.5},
                                                    {KXTaskStatusInfoActivityKey, QStringLiteral("Reading")}});
        EXPECT_EQ(status.value(KXActivityTaskStatusUUID).toString(), a);
        EXPECT_EQ(status.value(KXActivityTaskStatusSpeed).toDouble(), 12.5);
        EXPECT_EQ(status.value(KXActivityTaskStatusStatus).toString(), QStringLiteral("Reading"));
        // The started key is left out at progress 0.0, not set to false, so its absence is what is
        // checked. At 0.25 it appears.
        EXPECT_FALSE(status.contains(KXActivityTaskStatusIsStarted));
        EXPECT_FALSE(status.contains(KXActivityTaskStatusIsFinished));
        status = translation.translate(*operation, a, c.successType, {{KXTaskStatusInfoProgressKey, 0.25}});
        EXPECT_TRUE(status.value(KXActivityTaskStatusIsStarted).toBool());
        EXPECT_FALSE(status.contains(KXActivityTaskStatusIsFinished));

        // A successful run takes the step once, however often its final status arrives.
        const QVariantMap success{{KXTaskStatusInfoProgressKey, 1.0}, {KXTaskStatusInfoExitCodeKey, 0}};
        status = translation.translate(*operation, a, c.successType, success);
        EXPECT_TRUE(status.value(KXActivityTaskStatusIsFinished).toBool());
        EXPECT_FALSE(status.contains(KXActivityTaskStatusIsFailed));
        // The returned status is of no interest here; the list below must still hold a single
        // entry.
        translation.translate(*operation, a, c.successType, success);
        EXPECT_EQ(successes, QStringList{a});

        // A run of another type: recorded only where every run takes the step.
        translation.translate(*operation, b, c.otherType, success);
        EXPECT_EQ(successes.contains(b), c.otherTakesSuccess);
        // Two of the three children have ended by now, and c still holds the operation open,
        // whether or not b's run took the step.
        EXPECT_FALSE(operation->isFinished());

        // A failure carries the row's texts; repeated, it neither fails again nor succeeds.
        const QVariantMap failure{{KXTaskStatusInfoExitCodeKey, c.failureCode}};
        status = translation.translate(*operation, c3, c.successType, failure);
        EXPECT_TRUE(status.value(KXActivityTaskStatusIsFailed).toBool());
        EXPECT_EQ(status.value(KXActivityTaskStatusError).toString(), c.failureText);
        EXPECT_EQ(status.value(KXActivityTaskStatusShortError).toString(), c.failureShortText);
        // Reading a missing key also gives an empty string, so the line above cannot tell an
        // absent short text from an empty one.
        EXPECT_EQ(status.contains(KXActivityTaskStatusShortError), !c.failureShortText.isEmpty());
        // The repeat still says finished but no longer failed, so the failure is reported once.
        status = translation.translate(*operation, c3, c.successType, failure);
        EXPECT_FALSE(status.contains(KXActivityTaskStatusIsFailed));
        EXPECT_TRUE(status.value(KXActivityTaskStatusIsFinished).toBool());
        EXPECT_FALSE(successes.contains(c3));
        // Every child has ended: the job finished.
        EXPECT_TRUE(operation->isFinished());
    }
    KXWorkDispatcher::sharedDispatcher().updateTaskTimerFired();
}

TEST(KXToolStatusTranslation, RelinkStatusesAreTranslatedInOrderOnTheProgressQueue)
{
    KXEngineLibrary library;
    auto job = library.makeJob(QStringLiteral("VerifyJob"), QStringLiteral("VerifyTask"), {QStringLiteral("a")});
    auto operation = std::make_shared<KXTranslationTestJobOperation>(*job);
    // Atomic because the step runs from the progress queue, which need not be on the test's
    // thread.
    std::atomic<int> successes{0};
    const KXToolStatusTranslation translation(KXToolStatusTranslation::Row::Relink,
                                              [&](const QString&, const QVariantMap&) { successes.fetch_add(1); });
    // receiveStatusInfo is given no child or run type of its own. Both come from this task, which
    // therefore carries the child's uid.
    auto tool = std::make_shared<KXTask>(job->children()[0]->uid(), QStringLiteral("KvnVerifyTask"),
                                         KXTaskCreatorKorvaneJobs, QDateTime::currentDateTime(), QVariantMap());
    KXLocalTaskOperation local(tool, nullptr);
    // Dividing by 20.0 gives 0.05, 0.1 and so on up to 1.0; whole-number division would give 0
    // until the last. Even the status at 1.0 has no exit code, which follows separately.
    for (int i = 1; i <= 20; ++i)
        translation.receiveStatusInfo(*operation, &local, {{KXTaskStatusInfoProgressKey, i / 20.0}});
    translation.receiveStatusInfo(*operation, &local, {{KXTaskStatusInfoExitCodeKey, 0}});
    // The final status is sent twice while work may still be queued, and the step must still run
    // once.
    translation.receiveStatusInfo(*operation, &local, {{KXTaskStatusInfoExitCodeKey, 0}});
    // Without this wait the checks below could run before the queued statuses have been
    // translated.
    operation->progressProcessingQueue().waitUntilAllOperationsAreFinished();
    EXPECT_EQ(successes.load(), 1);
    EXPECT_TRUE(operation->isFinished());
    KXWorkDispatcher::sharedDispatcher().updateTaskTimerFired();
    // Running out of time is not reported here, but the state check that follows then fails.
    library.spinUntil([&] { return job->isFinished(); }, 5000);
    EXPECT_EQ(job->state(), KXWorkState::finishedSuccessfullyWorkState());
    // The statuses with the exit code carry no progress, and the child must still stand at 1.0. A
    // missing value counts as 0 and fails.
    EXPECT_DOUBLE_EQ(job->children()[0]->progress().value_or(0), 1.0);
}

TEST(KXToolStatusTranslation, AJobDoesNotFinishWhileAnotherTasksFinalStatusIsStillInHand)
{
    KXEngineLibrary library;
    auto job = library.makeJob(QStringLiteral("VerifyJob"), QStringLiteral("VerifyTask"),
                               {QStringLiteral("a"), QStringLiteral("b")});
    const QString a = job->children()[0]->uid();
    const QString b = job->children()[1]->uid();
    auto operation = std::make_shared<KXTranslationTestJobOperation>(*job);
    // a's success step (its library records) is still running when b's final status arrives.
    std::promise<void> aInStep;
    // One promise reports that a has entered its step, the other holds it there until the test
    // lets go. This fixes the order of the two threads without sleeps.
    std::promise<void> releaseA;
    std::shared_future<void> released = releaseA.get_future().share();
    const KXToolStatusTranslation translation(KXToolStatusTranslation::Row::Verify,
                                              [&](const QString& uuid, const QVariantMap&) {
                                                  // Only a waits. If b waited too, it would block the
                                                  // test's own thread, which is the one that releases
                                                  // a. A second step for a would throw, as a promise
                                                  // can be set once.
                                                  if (uuid == a) {
                                                      aInStep.set_value();
                                                      released.wait();
                                                  }
                                              });
    const QVariantMap success{{KXTaskStatusInfoProgressKey, 1.0}, {KXTaskStatusInfoExitCodeKey, 0}};
    std::thread first([&] { translation.translate(*operation, a, QStringLiteral("KvnVerifyTask"), success); });
    // Makes sure a is inside its step before b is translated; otherwise b might be handled first
    // and the overlap would not be tested.
    aInStep.get_future().wait();
    translation.translate(*operation, b, QStringLiteral("KvnVerifyTask"), success);
    // b's translation has returned and a's final status has arrived, yet the operation stays open
    // because a's step has not ended.
    EXPECT_FALSE(operation->isFinished());
    releaseA.set_value();
    // The operation may finish at any moment after the release, so the next check has to wait
    // until a's translate has returned.
    first.join();
    EXPECT_TRUE(operation->isFinished());
    KXWorkDispatcher::sharedDispatcher().updateTaskTimerFired();
    library.spinUntil([&] { return job->isFinished(); }, 5000);
    EXPECT_EQ(job->state(), KXWorkState::finishedSuccessfullyWorkState());
}
