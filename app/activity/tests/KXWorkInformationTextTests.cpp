/*
 * Pins the texts, colour keys and item list that the work information area derives from jobs,
 * calling static functions of KXWorkInformationViewController that get their inputs as arguments.
 * The fixture inserts jobs into a library of its own and stops the clock, so remaining times and
 * relative dates come out the same on each run. The text and colour cases compare returned values
 * directly. The last case feeds a KXStatusJobViewController, which applies list changes with a
 * delay, and so has to turn the event loop before it looks.
 */
#include "app/activity/KXStatusJobViewController.h"
#include "app/activity/KXWorkInformationViewController.h"
#include "extensions/foundation/KUDateExtensions.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXClock.h"
#include "model/tests/KXModelTestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

namespace {

// Jobs of a library whose clock stands at a fixed now; offsets are seconds before it.
struct KXWorkInformationTextTest : public ::testing::Test
{
    // Local time in mid-afternoon, so that 14:05 falls on the same calendar day and 9:30 a day
    // earlier on the previous one, in whatever zone the test runs.
    static inline const QDateTime kNow = QDateTime(QDate(2026, 3, 4), QTime(15, 0), Qt::LocalTime);
    KXWorkInformationTextTest()
    {
        // This switch and the clock function are static and hold for the whole process, so the
        // destructor has to put both back or later tests would inherit them.
        KXActivityTask::setStateValidationEnabled(false);
        KXClock::setCurrentDateTimeFunction([] { return kNow.toUTC(); });
    }
    ~KXWorkInformationTextTest() override
    {
        KXClock::setCurrentDateTimeFunction({});
        KXActivityTask::setStateValidationEnabled(true);
    }
    // Leaves the finish date null unless one is given, as for a job that has not ended. The
    // counter makes uids unique within a test: job-1, job-2 and so on. Nothing is saved here.
    KXActivityJobRef job(const KXWorkStateRef& state, int secondsAgo, double progress, const QDateTime& finish = {})
    {
        auto job = library.insert<KXActivityJob>(QStringLiteral("CopyJob"));
        job->setName(QStringLiteral("Day 1"));
        job->setStartDate(kNow.toUTC().addSecs(-secondsAgo));
        job->setFinishDate(finish);
        job->setProgress(progress);
        job->setStateIdentifier(state->identifier());
        job->setUid(QStringLiteral("job-%1").arg(++jobCount));
        return job;
    }
    KXLibraryFixture library;
    int jobCount = 0;
};

TEST_F(KXWorkInformationTextTest, ThirdLines)
{
    // One second in and at 4 % the line shows the placeholder instead of an estimate.
    const KXActivityJobRef calculating = job(KXWorkState::startedWorkState(), 1, 0.04);
    QString line;
    QStringList steps;
    for (int refresh = 0; refresh < 4; ++refresh) {
        // Each result goes back in as the current line, which is what moves the dots: one, two,
        // three, then one again.
        line = KXWorkInformationViewController::thirdLineForJob(*calculating, line, kNow);
        steps << line;
    }
    EXPECT_EQ(steps, (QStringList{QStringLiteral("Calculating."), QStringLiteral("Calculating.."),
                                  QStringLiteral("Calculating..."), QStringLiteral("Calculating.")}));

    const QDateTime today = QDateTime(kNow.date(), QTime(14, 5), Qt::LocalTime);
    const QDateTime yesterday = QDateTime(kNow.date().addDays(-1), QTime(9, 30), Qt::LocalTime);
    // The estimates fit elapsed time × (1 − progress) / progress: 60 s at 0.5 leaves 60 s, about 1
    // minute, and 120 s at 0.25 leaves 360 s, 6 minutes. Ended jobs show their finish date,
    // whatever their progress, as the failed one at 0.3 does.
    const struct
    {
        KXActivityJobRef job;
        QString expected;
    } cases[] = {
        {job(KXWorkState::startedWorkState(), 60, 0.5), QStringLiteral("Finished in about 1 minute")},
        {job(KXWorkState::scheduledWorkState(), 120, 0.25), QStringLiteral("Finished in 6 minutes")},
        {job(KXWorkState::finishedSuccessfullyWorkState(), 4000, 1.0, today),
         QStringLiteral("Completed ") + KUDateExtensions::humanReadableString(today, kNow)},
        {job(KXWorkState::finishedUnsuccessfullyWorkState(), 90000, 0.3, yesterday),
         QStringLiteral("Failed ") + KUDateExtensions::humanReadableString(yesterday, kNow)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KXWorkInformationViewController::thirdLineForJob(*c.job, QStringLiteral("Calculating."), kNow), c.expected);
    // The expected texts above are built with the same helper, so a change in its wording would go
    // unnoticed there. These two lines pin the words themselves.
    EXPECT_TRUE(KUDateExtensions::humanReadableString(today, kNow).startsWith(QStringLiteral("Today ")));
    EXPECT_TRUE(KUDateExtensions::humanReadableString(yesterday, kNow).startsWith(QStringLiteral("Yesterday ")));
}

TEST(KXWorkInformationText, PlaceholderSteps)
{
    // Only one or two dots step forward. An empty line, an estimate or three dots start again at
    // one.
    const struct
    {
        QString current;
        QString next;
    } cases[] = {
        {QString(), QStringLiteral("Calculating.")},
        {QStringLiteral("Finished in 6 minutes"), QStringLiteral("Calculating.")},
        {QStringLiteral("Calculating."), QStringLiteral("Calculating..")},
        {QStringLiteral("Calculating.."), QStringLiteral("Calculating...")},
        {QStringLiteral("Calculating..."), QStringLiteral("Calculating.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KXWorkInformationViewController::durationPlaceholderStringForCurrentString(c.current), c.next)
            << c.current.toStdString();
}

TEST_F(KXWorkInformationTextTest, OnlyOneKindOfJobIsListed)
{
    // Failed jobs come before running ones and those before succeeded ones; the lists are never
    // merged. Each check below empties the list that won before, so the next kind takes over.
    const QList<KXActivityJobRef> failed{job(KXWorkState::finishedUnsuccessfullyWorkState(), 10, 1, kNow)};
    const QList<KXActivityJobRef> running{job(KXWorkState::startedWorkState(), 10, 0.5)};
    const QList<KXActivityJobRef> succeeded{job(KXWorkState::finishedSuccessfullyWorkState(), 10, 1, kNow)};
    EXPECT_EQ(KXWorkInformationViewController::listedJobs(failed, running, succeeded), failed);
    EXPECT_EQ(KXWorkInformationViewController::listedJobs({}, running, succeeded), running);
    EXPECT_EQ(KXWorkInformationViewController::listedJobs({}, {}, succeeded), succeeded);
    EXPECT_TRUE(KXWorkInformationViewController::listedJobs({}, {}, {}).isEmpty());
}

TEST(KXWorkInformationText, StateColoursByPrecedence)
{
    using Keys = KXWorkInformationViewController::StateColorKeys;
    // Same precedence as for the listed jobs: one failed job outweighs one running and four
    // succeeded. With no jobs at all both keys are empty.
    const struct
    {
        quint32 failed, running, successful;
        QString background, jobView;
    } cases[] = {
        {0, 0, 0, QString(), QString()},
        {1, 1, 4, QStringLiteral("job.status.background.failed"), QStringLiteral("failed.bar")},
        {0, 2, 4, QStringLiteral("job.status.background.running"), QStringLiteral("running.bar")},
        {0, 0, 5, QStringLiteral("job.status.background.succeeded"), QStringLiteral("successful.bar")},
    };
    for (const auto& c : cases) {
        const Keys keys = KXWorkInformationViewController::stateColorKeys(c.failed, c.running, c.successful);
        EXPECT_EQ(keys.background, c.background) << c.failed << c.running << c.successful;
        EXPECT_EQ(keys.jobView, c.jobView);
    }
}

TEST_F(KXWorkInformationTextTest, ItemsFollowTheListedJobsByUid)
{
    KXStatusJobViewController jobs;
    // Waits up to 10 s for the job view to apply a change and returns whether the count was
    // reached, so that a time-out fails the assertion at the call.
    const auto settle = [&](qsizetype count) {
        QDeadlineTimer deadline(10000);
        while (jobs.detailViewItems().size() != count && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return jobs.detailViewItems().size() == count;
    };
    const KXActivityJobRef failed = job(KXWorkState::finishedUnsuccessfullyWorkState(), 30, 0.2, kNow.addSecs(-10));
    const KXActivityJobRef running = job(KXWorkState::startedWorkState(), 60, 0.5);
    KXWorkInformationViewController::updateJobDetailViewItems(jobs, {failed}, kNow);
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(jobs.detailViewItems().first()->identifier(), failed->uid());
    EXPECT_EQ(jobs.detailViewItems().first()->secondLine(), QStringLiteral("Day 1"));
    EXPECT_TRUE(jobs.detailViewItems().first()->thirdLine().startsWith(QStringLiteral("Failed ")));

    // The failed job is read: the running one is listed as a new item.
    KXWorkInformationViewController::updateJobDetailViewItems(jobs, {running}, kNow);
    ASSERT_TRUE(settle(1));
    // The count is 1 both before and after the change, so settle can return while the failed job's
    // item is still there. Only the identifier tells that the new item has arrived.
    QDeadlineTimer deadline(10000);
    while (jobs.detailViewItems().first()->identifier() != running->uid() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const KXStatusJobDetailViewItemRef item = jobs.detailViewItems().first();
    EXPECT_EQ(item->identifier(), running->uid());
    EXPECT_EQ(item->thirdLine(), QStringLiteral("Finished in about 1 minute"));

    // It succeeds: the same item turns to its completion once the successful list is listed.
    running->setStateIdentifier(KXWorkState::finishedSuccessfullyWorkState()->identifier());
    running->setFinishDate(kNow.addSecs(-5));
    // The uid is unchanged, so the existing item is updated in place. That happens within the
    // call, which is why the checks follow without a wait.
    KXWorkInformationViewController::updateJobDetailViewItems(jobs, {running}, kNow);
    EXPECT_EQ(jobs.detailViewItems().first(), item);
    EXPECT_TRUE(item->thirdLine().startsWith(QStringLiteral("Completed "))) << item->thirdLine().toStdString();

    KXWorkInformationViewController::updateJobDetailViewItems(jobs, {}, kNow);
    ASSERT_TRUE(settle(0));
}

} // namespace
