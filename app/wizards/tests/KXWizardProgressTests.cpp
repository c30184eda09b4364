/*
 * Checks the wizard progress panel from both ends: progress notifications coming in, and the call
 * to its delegate going out once the watched operations have ended. The fixture installs a
 * scripted presenter, creates a panel and gives it a recording delegate, which counts calls and
 * notes their thread and sender. Notification tests post from a worker thread and then let the
 * main thread catch up before reading the widgets. Ending tests hand operations to the panel
 * first; those that still have to run are put on the shared main operation queue afterwards, so
 * the panel is already watching them.
 */
#include "app/wizards/KXWizardProgressPanelController.h"
#include "app/wizards/KXWizardProgressPanelDelegate.h"
#include "app/wizards/tests/KXWizardTestSupport.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/registration/KXRegisterResourceOwnerOperation.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/ui/KPPresenter.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <gtest/gtest.h>
#include <thread>

namespace {

const QString kKXProgressMessage = QStringLiteral("Adding 5 of 10 clips to library…");

class KXProgressRecordingDelegate : public KXWizardProgressPanelDelegate
{
public:
    void modalProgressPanelControllerDidFinish(KXWizardProgressPanelController* panel) override
    {
        ++calls;
        onMainThread = KPMainThread::isMainThread();
        lastPanel = panel;
        if (check)
            check();
    }
    int calls = 0;
    bool onMainThread = false;
    KXWizardProgressPanelController* lastPanel = nullptr;
    std::function<void()> check;
};

class KXWizardProgressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto presenter = std::make_unique<KPScriptedPresenter>();
        scripted = presenter.get();
        KPPresenter::install(std::move(presenter));
        progress = KXWizardProgressPanelController::create();
        ASSERT_TRUE(progress);
        progress->setDelegate(&delegate);
    }
    void TearDown() override
    {
        // The panel goes while the delegate it points to and the presenter it was shown through
        // are both still there.
        progress.reset();
        KPPresenter::install(nullptr);
    }
    // Posts on the calling thread with no sender, so the thread a test calls it from is the thread
    // the notification starts on.
    static void post(double fraction, const QString& message)
    {
        KPNotificationCenter::defaultCenter().post(
            KXModalOperationStepFinished, nullptr,
            {{KXModalOperationProgressKey, fraction}, {KXModalOperationMessageKey, message}});
    }

    KPScriptedPresenter* scripted = nullptr;
    KXProgressRecordingDelegate delegate;
    std::shared_ptr<KXWizardProgressPanelController> progress;
};

TEST_F(KXWizardProgressTest, AWorkersNotificationShowsItsMessageAndProgress)
{
    std::thread worker([] { post(0.5, kKXProgressMessage); });
    worker.join();
    EXPECT_TRUE(kxWizardWaitFor([&] { return progress->updateCount() > 0; }));
    EXPECT_EQ(progress->progressTextField()->text(), kKXProgressMessage);
    // The bar counts in thousandths: a fraction of 0.5 gives 0.5 times 1000, or 500.
    EXPECT_EQ(progress->progressIndicator()->value(), 500);
    EXPECT_EQ(progress->progressIndicator()->maximum(), 1000);
}

TEST_F(KXWizardProgressTest, ABurstOfPostsCollapsesIntoTheLatestValues)
{
    std::thread worker([] {
        for (int i = 1; i <= 10000; ++i)
            post(i / 10000.0, QStringLiteral("Adding %1 of 10000 clips to library…").arg(i));
    });
    // The main thread is blocked here until the last post is out, so none of the 10000 can be
    // shown one by one as it arrives.
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_GE(progress->updateCount(), 1u);
    EXPECT_LE(progress->updateCount(), 2u);
    EXPECT_EQ(progress->progressTextField()->text(), QStringLiteral("Adding 10000 of 10000 clips to library…"));
    EXPECT_EQ(progress->progressIndicator()->value(), 1000);
}

TEST_F(KXWizardProgressTest, TheSheetEndsOnlyAfterTheLastOperationOnTheMainQueue)
{
    KXWizardCallLog log;
    std::mutex logMutex;
    std::atomic<bool> release{false};
    auto first = std::make_shared<KXRecordingOperation>(log, QStringLiteral("first"), &logMutex);
    auto second = std::make_shared<KXRecordingOperation>(log, QStringLiteral("second"), &logMutex);
    // Holds the second operation open until release is set; the flag is atomic because it is set
    // on the test's thread while the operation polls it.
    second->beforeEnd = [&] {
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // Runs inside the delegate call, so it sees the state at that very moment rather than after
    // the wait below.
    delegate.check = [&] { EXPECT_TRUE(second->isFinished()); };
    progress->showProgressForOperations({first, second});
    EXPECT_TRUE(progress->isSheetShown());
    EXPECT_EQ(scripted->calls().size(), 1);
    KPOperationQueue& queue = KXOperationManager::sharedManager().mainOperationQueue();
    queue.addOperation(first);
    queue.addOperation(second);
    EXPECT_TRUE(kxWizardWaitFor([&] { return first->isFinished(); }));
    // The condition never holds, so this waits out its full limit and gives a call that comes too
    // early the time to show itself.
    kxWizardWaitFor([] { return false; }, 50);
    EXPECT_EQ(delegate.calls, 0);
    EXPECT_TRUE(progress->isSheetShown());
    release = true;
    EXPECT_TRUE(kxWizardWaitFor([&] { return delegate.calls == 1; }));
    EXPECT_TRUE(delegate.onMainThread);
    EXPECT_EQ(delegate.lastPanel, progress.get());
    EXPECT_FALSE(progress->isSheetShown());
    EXPECT_TRUE(progress->operations().isEmpty());
}

// Operations that end in other ways than running to their end, and those that had ended already.
TEST_F(KXWizardProgressTest, CancelledDroppedAndAlreadyFinishedOperationsCountAsEnded)
{
    struct Case
    {
        const char* what;
        std::function<QList<KPOperationRef>()> make;
        bool queue;
    };
    const QList<Case> cases = {
        {"cancelled",
         [] {
             auto operation = std::make_shared<KPOperation>();
             operation->cancel();
             return QList<KPOperationRef>{operation};
         },
         true},
        {"dropped with its dependency",
         [] {
             // The dependency is dropped without being queued; the operation that waits for it is
             // the one handed to the panel, and it has to count as ended too.
             auto dependency = std::make_shared<KPOperation>();
             dependency->drop();
             auto operation = std::make_shared<KPOperation>();
             operation->addDependency(dependency);
             return QList<KPOperationRef>{operation};
         },
         true},
        {"finished before",
         [] {
             auto operation = std::make_shared<KPOperation>();
             // Started directly and on no queue, so it has ended before the panel sees it.
             operation->start();
             return QList<KPOperationRef>{operation};
         },
         false},
    };
    for (const Case& c : cases) {
        auto panel = KXWizardProgressPanelController::create();
        KXProgressRecordingDelegate told;
        panel->setDelegate(&told);
        const QList<KPOperationRef> operations = c.make();
        panel->showProgressForOperations(operations);
        // Never inside the hand-over itself.
        EXPECT_EQ(told.calls, 0) << c.what;
        // An operation that has already run is not queued a second time; the panel has to report
        // it without further help.
        if (c.queue) {
            for (const KPOperationRef& operation : operations)
                KXOperationManager::sharedManager().mainOperationQueue().addOperation(operation);
        }
        EXPECT_TRUE(kxWizardWaitFor([&] { return told.calls == 1; })) << c.what;
        EXPECT_FALSE(panel->isSheetShown()) << c.what;
    }
}

} // namespace
