/*
 * Checks the sizes, progress, durations and speeds that copy and verify jobs and their tasks
 * report, and the length of clips in seconds. The fixture stops the clock ten seconds after kStart
 * and turns state validation off; the tests then insert jobs, attach tasks with a size, state and
 * progress, and compare the attribute functions with hand-calculated figures. Several values are
 * read by key as well, which checks that the keys lead to the same results.
 */
#include "model/KXActivityJob.h"
#include "model/KXClock.h"
#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXVerifyJob.h"
#include "model/KXVerifyTask.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXWorkState.h"
#include "model/tests/KXModelTestSupport.h"
#include "reports/attributes/KXActivityAttributes.h"
#include "reports/attributes/KXVideoClipAttributes.h"
#include "utilities/text/KUStringFileSize.h"

#include <gtest/gtest.h>

namespace {

// Expected texts use the library's own formatter, so these tests pin the byte counts and leave the
// wording of sizes to that formatter.
QString size(quint64 bytes)
{
    return KUStringFileSize::humanReadableFileSizeStringFromByteCount(bytes);
}

const QDateTime kStart = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);

class KXActivityAttributesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests assign states outright instead of taking a task through its work.
        KXActivityTask::setStateValidationEnabled(false);
        KXClock::setCurrentDateTimeFunction([] { return kStart.addSecs(10); });
    }
    void TearDown() override
    {
        // Both settings are static and outlive the fixture, so they are undone for the tests that
        // follow.
        KXClock::setCurrentDateTimeFunction({});
        KXActivityTask::setStateValidationEnabled(true);
    }

    KXVideoResourceRef resource(qint64 bytes)
    {
        auto r = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
        r->setFileSize(bytes);
        return r;
    }
    // A copy task of a file of the bytes in the state, at the progress.
    KXCopyTaskRef copyTask(const KXActivityJobRef& job, qint64 bytes, const KXWorkStateRef& state, double progress)
    {
        auto task = library.insert<KXCopyTask>(QStringLiteral("CopyTask"));
        task->setSourceResource(resource(bytes));
        task->setStateIdentifier(state->identifier());
        task->setProgress(progress);
        task->setJob(job);
        return task;
    }

    KXLibraryFixture library;
};

TEST_F(KXActivityAttributesTest, CopiedBytesCountFinishedTasksWholeRunningOnesByProgressAndFailedOnesNot)
{
    const auto job = library.insert<KXCopyJob>(QStringLiteral("CopyJob"));
    copyTask(job, 100, KXWorkState::finishedSuccessfullyWorkState(), 1.0);
    const KXCopyTaskRef second = copyTask(job, 100, KXWorkState::startedWorkState(), 0.5);
    // The finished task gives its 100 bytes and the running one 100 × 0.5 = 50, so 150 of 200 are
    // copied.
    EXPECT_EQ(KXActivityJobAttributes::copiedFilesKUByteCountValue(*job), 150u);
    EXPECT_EQ(KXActivityJobAttributes::sizeByteCountValue(*job), 200u);
    EXPECT_EQ(KXActivityJobAttributes::transferred(*job), size(150) + QStringLiteral("/") + size(200));
    EXPECT_EQ(job->valueForKey(QStringLiteral("processed")).toString(), KXActivityJobAttributes::transferred(*job));
    EXPECT_EQ(job->valueForKey(QStringLiteral("jobFilesSize")).toString(), size(200));

    // The progress still stands at 0.5, yet the failed state alone takes the task's copied bytes
    // to 0. Its size keeps counting, hence 0 of 100 in the text below.
    second->setStateIdentifier(KXWorkState::finishedUnsuccessfullyWorkState()->identifier());
    EXPECT_EQ(KXActivityJobAttributes::copiedFilesKUByteCountValue(*job), 100u);
    EXPECT_EQ(KXActivityTaskAttributes::copiedKUByteCountValue(*second), 0u);
    EXPECT_EQ(KXActivityTaskAttributes::transferred(*second), size(0) + QStringLiteral("/") + size(100));
}

TEST_F(KXActivityAttributesTest, AJobWithoutTasksHasNoSizesAndZeroDuration)
{
    const auto job = library.insert<KXCopyJob>(QStringLiteral("CopyJob"));
    EXPECT_TRUE(KXActivityJobAttributes::jobFilesSize(*job).isNull());
    EXPECT_TRUE(KXActivityJobAttributes::transferred(*job).isNull());
    // By key the null text arrives as an invalid variant, not as an empty string.
    EXPECT_FALSE(job->valueForKey(QStringLiteral("transferred")).isValid());
    EXPECT_FALSE(KXActivityJobAttributes::sizeByteCountValueOrNil(*job).isValid());
    EXPECT_TRUE(KXActivityJobAttributes::avgSpeed(*job).isNull());
    // The duration differs from the sizes: it is a text even when there is nothing to measure.
    EXPECT_EQ(KXActivityJobAttributes::duration(*job), QStringLiteral("0 sec"));
}

TEST_F(KXActivityAttributesTest, RunningJobsMeasureUpToNowAndRunningTasksNotAtAll)
{
    const auto job = library.insert<KXCopyJob>(QStringLiteral("CopyJob"));
    job->setStartDate(kStart);
    job->setStateIdentifier(KXWorkState::startedWorkState()->identifier());
    const KXCopyTaskRef task = copyTask(job, 2000, KXWorkState::startedWorkState(), 0.5);
    task->setStartDate(kStart);
    EXPECT_DOUBLE_EQ(KXActivityJobAttributes::durationTimeInterval(*job), 10.0);
    // Half of the 2000 bytes in the 10 seconds up to the fixed now gives 100 bytes a second.
    EXPECT_EQ(KXActivityJobAttributes::avgSpeed(*job), size(100) + QStringLiteral("/s"));
    // Without a finish date the task lasts 0 seconds, so there is nothing to divide by and the
    // speed stays null.
    EXPECT_DOUBLE_EQ(KXActivityTaskAttributes::durationTimeInterval(*task), 0.0);
    EXPECT_TRUE(KXActivityTaskAttributes::avgSpeed(*task).isNull());

    // A job that is no longer running and has no finish date has no duration.
    job->setStateIdentifier(KXWorkState::scheduledWorkState()->identifier());
    EXPECT_DOUBLE_EQ(KXActivityJobAttributes::durationTimeInterval(*job), 0.0);

    // From here the task lasts 4 seconds and its speed is 2000 / 4 = 500. The progress is still
    // 0.5, so the finished state makes the whole file count; by progress it would be 250.
    task->setFinishDate(kStart.addSecs(4));
    task->setStateIdentifier(KXWorkState::finishedSuccessfullyWorkState()->identifier());
    EXPECT_DOUBLE_EQ(KXActivityTaskAttributes::durationTimeInterval(*task), 4.0);
    EXPECT_EQ(KXActivityTaskAttributes::avgSpeed(*task), size(500) + QStringLiteral("/s"));
    EXPECT_EQ(task->valueForKey(QStringLiteral("duration")).toString(), QStringLiteral("4 sec"));
}

TEST_F(KXActivityAttributesTest, AVerifyJobCountsItsVerifiedFilesAndCopiesNothing)
{
    const auto job = library.insert<KXVerifyJob>(QStringLiteral("VerifyJob"));
    for (qint64 bytes : {300, 700}) {
        auto task = library.insert<KXVerifyTask>(QStringLiteral("VerifyTask"));
        task->setVerifyResource(resource(bytes));
        task->setStateIdentifier(KXWorkState::finishedSuccessfullyWorkState()->identifier());
        task->setJob(job);
        EXPECT_EQ(KXActivityTaskAttributes::fileSize(*task), size(quint64(bytes)));
    }
    EXPECT_EQ(KXActivityJobAttributes::sizeByteCountValue(*job), 1000u);
    // Both tasks have finished, but a verify task adds to the size (300 + 700) and not to the
    // copied bytes.
    EXPECT_EQ(KXActivityJobAttributes::copiedFilesKUByteCountValue(*job), 0u);
    EXPECT_EQ(KXActivityJobAttributes::jobFilesSize(*job), size(1000));
}

TEST_F(KXActivityAttributesTest, ReportHooksAddFourTextsAndLeaveEveryStoredPropertyOut)
{
    const auto job = library.insert<KXCopyJob>(QStringLiteral("CopyJob"));
    const KXCopyTaskRef task = copyTask(job, 1, KXWorkState::scheduledWorkState(), 0);
    const KDXMLAttributeDescriptions jobAttributes = KXActivityJobAttributes::additionalAttributes(*job);
    // The comparison includes the order, so the descriptions have to list their keys
    // alphabetically.
    EXPECT_EQ(jobAttributes.keys(), (QStringList{"avgSpeed", "duration", "jobFilesSize", "transferred"}));
    EXPECT_EQ(KXActivityTaskAttributes::additionalAttributes(*task).keys(),
              (QStringList{"avgSpeed", "duration", "fileSize", "transferred"}));
    for (const KDXMLAttributeDescription& description : jobAttributes)
        EXPECT_EQ(description.attributeType, KPAttributeType::String);
    const QSet<QString> ignored = KXActivityJobAttributes::ignoredProperties(*job);
    // Compares the number of ignored names with the number of properties in the entity, so a
    // property added to the model has to be ignored too. The names below are samples from that
    // set.
    EXPECT_EQ(qsizetype(ignored.size()), qsizetype(job->entity()->propertiesByName().size()));
    EXPECT_TRUE(ignored.contains(QStringLiteral("children")) && ignored.contains(QStringLiteral("destinationPaths")));
    EXPECT_TRUE(KXActivityTaskAttributes::ignoredProperties(*task).contains(QStringLiteral("sourceResource")));
}

TEST(KXVideoClipAttributes, DurationInSecondsCountsAFrameRateOfZeroAs24)
{
    KXLibraryFixture library;
    const auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    struct Case
    {
        qint64 frames;
        double fps;
        double seconds;
    };
    // 100 / 25 gives 4, and 48 frames at rate 0 are divided by 24 and give 2. The third case
    // divides as float before widening, because a division in double differs by more than
    // EXPECT_DOUBLE_EQ tolerates.
    for (const Case& c : {Case{100, 25, 4}, Case{48, 0, 2}, Case{1001, 29.97, double(1001.0f / 29.97f)}}) {
        clip->setDuration(c.frames);
        clip->setFps(c.fps);
        EXPECT_DOUBLE_EQ(KXVideoClipAttributes::durationInSeconds(*clip), c.seconds) << c.frames;
        EXPECT_DOUBLE_EQ(clip->valueForKey(QStringLiteral("durationInSeconds")).toDouble(), c.seconds);
    }
}

} // namespace
