/*
 * Drives the sleep prevention controller against a recording fake of the system's power assertions
 * and checks when assertions are taken and given back. Jobs are written to a library context and
 * saved, a work state notification is posted, and the controller's reaction is read from the
 * recorded calls. No events are processed in between, so the tests count on the reaction being
 * finished when the post returns.
 */
#include "app/activity/KXSleepPreventionController.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/dispatch/KXWorkStateController.h"
#include "model/KXActivityJob.h"
#include "model/KXWorkState.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPNotificationCenter.h"
#include "shared/library/tests/KXSharedTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Records the assertion layer's calls ("create PreventSystemSleep Jobs are still running",
// "release 1"); creation answers 0 while failing is set.
struct KXFakeAssertions
{
    QStringList calls;
    quint32 next = 1;
    bool failing = false;
    // The closures hold this, so the fake must stay in place for as long as a controller uses
    // them. In the tests the controller is a local and is destroyed before the fixture that owns
    // the fake.
    KXSleepPreventionController::Assertions assertions()
    {
        return {[this](const QString& type, const QString& name) {
                    calls.append(QStringLiteral("create %1 %2").arg(type, name));
                    // Identifiers start at 1, so a success can't be mistaken for the 0 of a
                    // failure, and a failed try uses none up.
                    return failing ? 0u : next++;
                },
                [this](quint32 identifier) {
                    calls.append(QStringLiteral("release %1").arg(identifier));
                    return true;
                }};
    }
};

struct KXSleepPreventionTest : public ::testing::Test
{
    KXSleepPreventionTest() { KXJobsModelAccess::setModelManager(library.manager.get()); }
    // Runs before the members are destroyed, so the model access no longer points at the manager
    // when the library goes.
    ~KXSleepPreventionTest() override { KXJobsModelAccess::setModelManager(nullptr); }
    KXActivityJobRef insert(const QString& entity, const KXWorkStateRef& state)
    {
        const KXActivityJobRef job = kxInsertJob(library.context.get(), entity, QString(), state->identifier()).first;
        EXPECT_TRUE(library.context->save());
        return job;
    }
    void finish(const KXActivityJobRef& job)
    {
        job->setStartDate(QDateTime::currentDateTimeUtc());
        job->setFinishDate(QDateTime::currentDateTimeUtc());
        job->setState(KXWorkState::finishedSuccessfullyWorkState());
        EXPECT_TRUE(library.context->save());
    }
    static void notify() { KPNotificationCenter::defaultCenter().post(KXWorkStateControllerDidUpdateNotification); }

    KXLibraryFixture library;
    KXFakeAssertions fake;
};

TEST_F(KXSleepPreventionTest, AssertionsFollowQueuedJobsAndRenderJobs)
{
    const QString system = QStringLiteral("create PreventSystemSleep Jobs are still running");
    const QString display = QStringLiteral("create PreventUserIdleDisplaySleep Render jobs are still running");
    const KXActivityJobRef copy = insert(QStringLiteral("CopyJob"), KXWorkState::scheduledWorkState());
    KXSleepPreventionController controller(fake.assertions());
    EXPECT_TRUE(fake.calls.isEmpty()) << "nothing before the first update";

    notify();
    EXPECT_EQ(fake.calls, QStringList{system}) << "a copy job keeps the machine, not the display, awake";
    const KXActivityJobRef render = insert(QStringLiteral("RenderJob"), KXWorkState::startedWorkState());
    // The first round takes the display assertion as number 2; the other nine find both held and
    // must add no call.
    for (int i = 0; i < 10; ++i)
        notify();
    EXPECT_EQ(fake.calls, (QStringList{system, display})) << "one assertion of each kind";
    EXPECT_TRUE(controller.preventsSystemSleep());
    EXPECT_TRUE(controller.preventsDisplaySleep());

    finish(render);
    notify();
    // Number 2 is the display assertion. The copy job is still unfinished, so number 1 stays held.
    EXPECT_EQ(fake.calls.last(), QStringLiteral("release 2"));
    finish(copy);
    notify();
    EXPECT_EQ(fake.calls.last(), QStringLiteral("release 1"));
    // The count is compared because a repeated release 1 would leave the last entry looking the
    // same.
    const qsizetype calls = fake.calls.size();
    notify();
    EXPECT_EQ(fake.calls.size(), calls) << "a second update without jobs changes nothing";
    EXPECT_FALSE(controller.preventsSystemSleep());

    insert(QStringLiteral("CopyJob"), KXWorkState::scheduledWorkState());
    notify();
    EXPECT_EQ(fake.calls.last(), system) << "a new job takes a new assertion";
}

TEST_F(KXSleepPreventionTest, FailedCreationIsTriedAgainAtTheNextUpdate)
{
    insert(QStringLiteral("CopyJob"), KXWorkState::scheduledWorkState());
    KXSleepPreventionController controller(fake.assertions());
    fake.failing = true;
    notify();
    EXPECT_FALSE(controller.preventsSystemSleep());
    fake.failing = false;
    notify();
    EXPECT_TRUE(controller.preventsSystemSleep());
    // One try that was answered 0 and one that got identifier 1. A release for the failed try
    // would make it three.
    EXPECT_EQ(fake.calls.size(), 2);
}

} // namespace
