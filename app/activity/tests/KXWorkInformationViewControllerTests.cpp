/*
 * Runs the work information area against a library and the shared work-state controller, with a
 * test browser, player and clock around it. The usual path is to change jobs, save them and post
 * an update: counts and colours follow at once, the items only after kItemRefreshDelay, and the
 * job view shows them after a throttle of its own. The test clock drives the refresh delay and the
 * push animation, so those steps are advanced by exact amounts, while other changes are waited
 * for. Further cases check the controller's job lists and which view the container shows.
 */
#include "app/activity/tests/KXStatusTestSupport.h"
#include "app/activity/KXStatusJobDetailViewController.h"
#include "app/activity/KXStatusJobViewController.h"
#include "app/activity/KXStatusProgressViewController.h"
#include "app/activity/KXStatusTimecodeViewController.h"
#include "app/activity/KXWorkInformationBackgroundView.h"
#include "app/activity/KXWorkInformationViewController.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "extensions/files/KUApplicationExtensions.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/dispatch/KXWorkStateController.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXClock.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXWorkState.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "platform/ui/KPSystemColors.h"
#include "platform/ui/KPViewAnimation.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/tests/KXSharedTestSupport.h"
#include "shared/shell/KXMainBrowserViewProtocol.h"
#include "shared/shell/testing/KXTestMainBrowser.h"
#include "shared/shell/testing/KXTestPlaybackController.h"
#include "ui/kit/KIColorizer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

namespace {

// Tests name a theme key and compare with whatever colour the theme gives it, so a new theme
// colour needs no change here.
QColor kxWorkInformationTheme(const QString& identifier)
{
    return KIColorizer::colorForIdentifier(identifier).value<QColor>();
}

// The box over a library of its own (with the fixed folders and a project), the shared
// work-state controller reading that library, a test browser and player, the test clock and a
// fixed now for the jobs' times.
struct KXWorkInformationViewTest : public ::testing::Test
{
    static inline const QDateTime kNow = QDateTime(QDate(2026, 3, 4), QTime(15, 0), Qt::LocalTime);

    KXWorkInformationViewTest()
    {
        KXActivityTask::setStateValidationEnabled(false);
        KXClock::setCurrentDateTimeFunction([] { return kNow.toUTC(); });
        // Has to come before a test asks the shared work-state controller for jobs, since this is
        // how it gets to read this library.
        KXJobsModelAccess::setModelManager(library.manager.get());
        folders = kxInsertFixedFolders(library.context.get());
        project = XMManagedObjectContext::insertNewProjectWithName(library.context.get(), QStringLiteral("Feature"));
        save();
        selection = std::make_shared<KXSelectionController>(library.context);
        selection->initSingleton();
        selection->setCurrentProject(project);
        // The project is both the current project and the current folder. Its name appears in the
        // placeholder item, and the container test starts from a project being selected.
        selection->setCurrentFolder(project);
    }
    ~KXWorkInformationViewTest() override
    {
        // The area goes first, while the manager, the clock function and the services it was built
        // with are still in place.
        box.reset();
        KXJobsModelAccess::setModelManager(nullptr);
        KXClock::setCurrentDateTimeFunction({});
        KXActivityTask::setStateValidationEnabled(true);
    }
    // Not called by the constructor, so that a test can insert jobs before the area exists. The
    // returned reference is valid until the next call or the end of the test.
    KXWorkInformationViewController& make()
    {
        box = std::make_unique<KXWorkInformationViewController>(
            KXWorkInformationViewController::Services{selection, &browser, &player, nullptr});
        // The view is never shown in a window, so it gets a size here; the push test compares
        // positions and geometry inside it.
        box->view()->resize(300, 72);
        return *box;
    }
    void save()
    {
        KPError error;
        // Reports a failed save with its error but lets the test go on.
        EXPECT_TRUE(library.context->save(&error)) << error.description().toStdString();
    }
    // Inserts an unread job that is not saved yet; update or save does that. Name and uid share
    // one counter, so the first job is "Day 1" with uid job-1.
    KXActivityJobRef job(const KXWorkStateRef& state, int secondsAgo, double progress)
    {
        const auto [job, task] =
            kxInsertJob(library.context.get(), QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), state->identifier());
        job->setName(QStringLiteral("Day %1").arg(++jobCount));
        job->setUid(QStringLiteral("job-%1").arg(jobCount));
        job->setStartDate(kNow.toUTC().addSecs(-secondsAgo));
        job->setProgress(progress);
        job->setReadFlag(false);
        // Only a job that is neither started nor scheduled has ended, and it then finished 10 s
        // before the fixed now.
        if (state != KXWorkState::startedWorkState() && state != KXWorkState::scheduledWorkState())
            job->setFinishDate(kNow.toUTC().addSecs(-10));
        return job;
    }
    // Saves, posts one work-state update and lets the item refresh fall due.
    void update(bool refresh = true)
    {
        save();
        KXWorkStateController::sharedController().didUpdateWorkStatus();
        // The extra 0.01 s goes clearly past the delay instead of landing on it.
        if (refresh)
            clock.advance(KXWorkInformationViewController::kItemRefreshDelay + 0.01);
    }
    KXStatusJobViewController& jobs() { return *box->jobViewController(); }
    // The item shown once the job view's throttle has applied its changes.
    KXStatusJobDetailViewItemRef shownItemOnceItIs(const std::function<bool(const KXStatusJobDetailViewItemRef&)>& wanted)
    {
        KXStatusJobDetailViewItemRef shown;
        kxStatusWaitFor([&] {
            KXStatusJobDetailViewController* current = jobs().currentViewController();
            shown = current ? current->representedItem() : nullptr;
            return shown && wanted(shown);
        });
        return shown;
    }
    // Goes through the direct children and skips those that are not widgets. Two views share the
    // container during a push, and the result is then null, so a match also means that the push
    // has ended.
    QWidget* onlySubview()
    {
        QList<QWidget*> views;
        for (QObject* child : box->jobContainerView()->children())
            if (auto* widget = qobject_cast<QWidget*>(child))
                views << widget;
        return views.size() == 1 ? views.first() : nullptr;
    }

    // Declared first, so it exists before the library and the area and outlives both.
    KPTestClock clock;
    KXLibraryFixture library;
    KXFixedFolders folders;
    KXFolderRef project;
    std::shared_ptr<KXSelectionController> selection;
    KXTestMainBrowser browser;
    KXTestPlaybackController player;
    std::unique_ptr<KXWorkInformationViewController> box;
    int jobCount = 0;
};

TEST_F(KXWorkInformationViewTest, ListingAndColoursFollowTheJobs)
{
    KXWorkInformationViewController& area = make();
    EXPECT_TRUE(area.didAwakeFromNib());
    {
        SCOPED_TRACE("no jobs");
        EXPECT_EQ(area.backgroundView()->backgroundColor(), KPSystemColors::lightGrayColor());
        // Accepts whatever is shown, which without jobs is the placeholder's item.
        const KXStatusJobDetailViewItemRef shown = shownItemOnceItIs([](auto&&) { return true; });
        EXPECT_EQ(jobs().currentViewController(), jobs().jobPlaceholderViewController());
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->firstLine(), KUApplicationExtensions::name());
        EXPECT_EQ(shown->secondLine(), QStringLiteral("Feature"));
        EXPECT_EQ(shown->thirdLine(), QStringLiteral("No unread or running jobs"));
        // Neither saved nor followed by an update: the shown item follows the project's name by
        // itself.
        project->setName(QStringLiteral("Feature II"));
        EXPECT_EQ(shown->secondLine(), QStringLiteral("Feature II"));
    }

    const KXActivityJobRef failed = job(KXWorkState::finishedUnsuccessfullyWorkState(), 100, 0.3);
    const KXActivityJobRef running = job(KXWorkState::startedWorkState(), 60, 0.5);
    update(false);
    {
        SCOPED_TRACE("one unread failed job and one running");
        // Counts and colours change at once, the items only once the refresh falls due.
        EXPECT_EQ(area.backgroundView()->backgroundColor(),
                  kxWorkInformationTheme(QStringLiteral("job.status.background.failed")));
        EXPECT_EQ(jobs().textColor(), kxWorkInformationTheme(QStringLiteral("failed.bar")));
        // Both jobs are counted, although the failed one alone sets the colour and is the only one
        // listed further down.
        EXPECT_EQ(area.progressViewController()->failedJobsCount(), 1u);
        EXPECT_EQ(area.progressViewController()->runningJobsCount(), 1u);
        EXPECT_FLOAT_EQ(area.progressViewController()->runningJobProgress(), 0.5f);
        EXPECT_TRUE(jobs().detailViewItems().isEmpty());
        clock.advance(KXWorkInformationViewController::kItemRefreshDelay + 0.01);
        const KXStatusJobDetailViewItemRef shown =
            shownItemOnceItIs([&](auto&& item) { return item->identifier() == failed->uid(); });
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->thirdLine().startsWith(QStringLiteral("Failed "))) << shown->thirdLine().toStdString();
        EXPECT_EQ(jobs().detailViewItems().size(), 1);
    }

    // Once read, the failed job no longer counts, and the running one takes over colour and list.
    failed->setReadFlag(true);
    update();
    KXStatusJobDetailViewItemRef runningItem;
    {
        SCOPED_TRACE("the failed job read");
        EXPECT_EQ(area.backgroundView()->backgroundColor(),
                  kxWorkInformationTheme(QStringLiteral("job.status.background.running")));
        EXPECT_EQ(jobs().imageColor(), kxWorkInformationTheme(QStringLiteral("running.bar")));
        runningItem = shownItemOnceItIs([&](auto&& item) { return item->identifier() == running->uid(); });
        ASSERT_TRUE(runningItem);
        // 60 s elapsed at half the work leaves another 60 s.
        EXPECT_EQ(runningItem->thirdLine(), QStringLiteral("Finished in about 1 minute"));
        EXPECT_EQ(runningItem->secondLine(), running->name());
    }

    running->setStateIdentifier(KXWorkState::finishedSuccessfullyWorkState()->identifier());
    running->setFinishDate(kNow.toUTC().addSecs(-5));
    update();
    {
        SCOPED_TRACE("the running job succeeded");
        EXPECT_EQ(area.backgroundView()->backgroundColor(),
                  kxWorkInformationTheme(QStringLiteral("job.status.background.succeeded")));
        // Looks at the item kept from the running stage, so this shows that the item itself was
        // updated. The two checks after it confirm that it was not replaced by a new one.
        ASSERT_TRUE(kxStatusWaitFor([&] { return runningItem->thirdLine().startsWith(QStringLiteral("Completed ")); }))
            << runningItem->thirdLine().toStdString();
        EXPECT_EQ(jobs().detailViewItems(), QList<KXStatusJobDetailViewItemRef>{runningItem});
        EXPECT_EQ(jobs().currentViewController()->representedItem(), runningItem);
    }
}

// The work-state controller keeps its lists while nothing changed; every change of the jobs, saved
// or not, from this context or another, shows in the next answer.
TEST_F(KXWorkInformationViewTest, TheWorkStateListsFollowEveryChangeOfTheJobs)
{
    KXWorkStateController& state = KXWorkStateController::sharedController();
    const KXActivityJobRef running = job(KXWorkState::startedWorkState(), 30, 0.5);
    save();
    const QList<KXActivityJobRef> listed{running};
    EXPECT_EQ(state.runningJobs(), listed);
    // Nothing changed since the first question, so this answer may come from the kept list and
    // must be equal.
    EXPECT_EQ(state.runningJobs(), listed) << "asked again";
    EXPECT_TRUE(state.unreadSuccessfulJobs().isEmpty());

    running->setStateIdentifier(KXWorkState::finishedSuccessfullyWorkState()->identifier());
    // No save and no posted update comes before this question; the change of state alone must be
    // enough.
    EXPECT_TRUE(state.runningJobs().isEmpty()) << "an unsaved change";
    EXPECT_EQ(state.unreadSuccessfulJobs(), listed);
    save();
    EXPECT_EQ(state.unreadSuccessfulJobs(), listed);

    // Another context marks it read and adds a running job.
    const KDManagedObjectContextRef other =
        library.manager->registerNewManagedObjectContextWithName(QStringLiteral("otherContext"));
    // The other context has its own object for the same job, found by object ID. Changes made to
    // it reach this context's lists only through the save below.
    auto mine = std::dynamic_pointer_cast<KXActivityJob>(other->objectWithID(running->objectID()));
    ASSERT_TRUE(mine);
    mine->setReadFlag(true);
    const auto [added, task] = kxInsertJob(other.get(), QStringLiteral("CopyJob"), QStringLiteral("CopyTask"),
                                           KXWorkState::startedWorkState()->identifier());
    added->setUid(QStringLiteral("job-other"));
    KPError error;
    ASSERT_TRUE(other->save(&error)) << error.description().toStdString();
    // The test itself neither merges the contexts nor posts an update between the other context's
    // save and this question.
    EXPECT_TRUE(state.unreadSuccessfulJobs().isEmpty());
    const QList<KXActivityJobRef> nowRunning = state.runningJobs();
    ASSERT_EQ(nowRunning.size(), 1);
    EXPECT_EQ(nowRunning.first()->uid(), QStringLiteral("job-other"));

    // Deletes the object from the controller's answer and not the one named added, which belongs
    // to the other context.
    library.context->deleteObject(nowRunning.first());
    EXPECT_TRUE(state.runningJobs().isEmpty()) << "an unsaved deletion";
}

TEST_F(KXWorkInformationViewTest, BurstOfUpdatesRefreshesTheItemsOnceAfterTheLast)
{
    // Saved before the area is made, so the area has to find the job without an update being
    // posted. At 1 s and 4 % its line is the placeholder, which the counting below relies on.
    job(KXWorkState::startedWorkState(), 1, 0.04);
    save();
    KXWorkInformationViewController& area = make();
    clock.advance(1.0);
    // Waits for an item with an identifier, that is one standing for a job.
    const KXStatusJobDetailViewItemRef item = shownItemOnceItIs([](auto&& item) { return !item->identifier().isEmpty(); });
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->thirdLine().startsWith(QStringLiteral("Calculating."))) << item->thirdLine().toStdString();
    // Each refresh moves the placeholder's dots, so each one changes the line once.
    int refreshes = 0;
    const KPKeyValueObservation counting =
        kpObserve(item.get(), QStringLiteral("thirdLine"), 0, [&](auto&&...) { ++refreshes; });

    // Ten updates 0.009 s apart. The count of scheduled jobs follows each one immediately, while
    // each one also starts the wait for the item refresh anew.
    for (int i = 1; i <= 10; ++i) {
        job(KXWorkState::scheduledWorkState(), 0, 0);
        update(false);
        EXPECT_EQ(area.progressViewController()->scheduledJobsCount(), quint32(i));
        clock.advance(0.009);
    }
    EXPECT_EQ(refreshes, 0);
    // The last step of the loop already used 0.009 s, so this stops 0.099 s after the last update
    // but 0.18 s after the first. A delay counted from the first update would have run out by now.
    clock.advance(KXWorkInformationViewController::kItemRefreshDelay - 0.009 - 0.001);
    EXPECT_EQ(refreshes, 0) << "refreshed before 0.1 s had passed since the last update";
    // Reaches 0.101 s after the last update, just past the delay.
    clock.advance(0.002);
    EXPECT_EQ(refreshes, 1);
    // A refresh left over from one of the earlier updates would show up within this second.
    clock.advance(1.0);
    EXPECT_EQ(refreshes, 1) << "refreshed more than once";
}

TEST_F(KXWorkInformationViewTest, JobContainerPushesTheWantedViewFromTheTop)
{
    KXWorkInformationViewController& area = make();
    QWidget* jobView = area.jobViewController()->view();
    QWidget* timecodeView = area.timecodeViewController()->view();
    // Waits until the job view is alone in the container, so the push below starts from a settled
    // state.
    ASSERT_TRUE(kxStatusWaitFor([&] { return onlySubview() == jobView; }));
    EXPECT_FALSE(area.runningTransition());

    {
        SCOPED_TRACE("the player tab over a project");
        browser.setTabViewIndex(KXMainBrowserViewProtocol::kPlayerTabIndex);
        ASSERT_TRUE(kxStatusWaitFor([&] { return bool(area.runningTransition()); }));
        // Holds on to the animation, because the area lets go of it at the end and the test still
        // asks whether it finished.
        const std::shared_ptr<KPViewAnimation> push = area.runningTransition();
        EXPECT_DOUBLE_EQ(push->duration(), KXWorkInformationViewController::kPushDuration);
        // The new view is already in the container while the old one is still leaving.
        EXPECT_EQ(timecodeView->parentWidget(), area.jobContainerView());
        clock.advance(0.15);
        // Halfway: the new view comes down from above, the old one leaves at the bottom.
        EXPECT_LT(timecodeView->y(), 0);
        EXPECT_GT(jobView->y(), 0);
        // Brings the total to 0.35 s, past the end of the push.
        clock.advance(0.2);
        EXPECT_FALSE(area.runningTransition());
        EXPECT_TRUE(push->isFinished());
        EXPECT_EQ(onlySubview(), timecodeView);
        EXPECT_EQ(timecodeView->geometry(), area.jobContainerView()->rect());
    }
    {
        SCOPED_TRACE("the jobs folder on the player tab");
        // The player tab is still selected, yet the jobs folder brings the job view back.
        selection->setCurrentFolder(folders.jobs);
        ASSERT_TRUE(kxStatusWaitFor([&] { return bool(area.runningTransition()); }));
        clock.advance(0.35);
        EXPECT_EQ(onlySubview(), jobView);
    }
    {
        SCOPED_TRACE("the same view again");
        // Sets the tab that is already selected and moves to another folder for which the job view
        // is wanted as well, so nothing should move.
        browser.setTabViewIndex(KXMainBrowserViewProtocol::kPlayerTabIndex);
        selection->setCurrentFolder(folders.volumesRoot);
        // There is no event to wait for when nothing should happen. Two passes give a posted
        // change, and one posted by the first pass, the chance to start a push before the check.
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_FALSE(area.runningTransition());
        EXPECT_EQ(onlySubview(), jobView);
    }
}

} // namespace
