/*
 * Drives whole wizards in both their shells, the free-standing panel and the sheet on a window,
 * and checks the order of calls a step and the wizard's delegate receive. Steps and delegate write
 * into one shared log; a test acts, then takes the log, which empties it, and compares the list
 * with the expected order. Closings are counted apart through a closed handler, because a wizard
 * with running operations hides first and ends later. Some tests put a scripted presenter in place
 * of real presentation, others show real windows and wait for them to be exposed or active.
 */
#include "app/wizards/KXWizardPanelController.h"
#include "app/wizards/KXWizardProgressPanelController.h"
#include "app/wizards/KXWizardSheetController.h"
#include "app/wizards/tests/KXWizardTestSupport.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/ui/KPPresenter.h"
#include "platform/ui/KPPreviewPanel.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A step that lends itself to the preview panel.
class KXPreviewingWizardStep : public KXRecordingWizardStep, public KPPreviewPanelDataSource
{
public:
    using KXRecordingWizardStep::KXRecordingWizardStep;
    qsizetype numberOfPreviewItemsInPreviewPanel(KPPreviewPanel&) override { return 2; }
};

class KXWizardShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        delegate = std::make_shared<KXRecordingWizardDelegate>(log);
        // With title logging off, the expected lists hold step and closing calls without title
        // requests between them.
        delegate->logsTitles = false;
    }
    void TearDown() override { KPPresenter::install(nullptr); }
    // Installs the scripted presenter on the first call and returns the same one afterwards. A
    // test that never calls it runs without a script. KPPresenter is the owner, so the kept
    // pointer is meant for use until TearDown.
    KPScriptedPresenter& scripted()
    {
        if (!mScripted) {
            auto presenter = std::make_unique<KPScriptedPresenter>();
            mScripted = presenter.get();
            KPPresenter::install(std::move(presenter));
        }
        return *mScripted;
    }
    // Builds either kind of wizard with numbered steps: a stepCount of 2 adds step0 and step1. The
    // closed handler captures the fixture to count in closings.
    template <typename Wizard> std::shared_ptr<Wizard> makeWizard(int stepCount)
    {
        auto wizard = Wizard::create();
        EXPECT_TRUE(wizard);
        wizard->setDelegate(delegate);
        for (int i = 0; i < stepCount; ++i)
            wizard->addStepController(std::make_shared<KXRecordingWizardStep>(log, QStringLiteral("step%1").arg(i)));
        wizard->addClosedHandler([this] { ++closings; });
        return wizard;
    }

    KXWizardCallLog log;
    std::shared_ptr<KXRecordingWizardDelegate> delegate;
    int closings = 0;

private:
    KPScriptedPresenter* mScripted = nullptr;
};

TEST_F(KXWizardShellTest, APanelWithOperationsClosesAtOnceAndEndsWithTheOperations)
{
    KPScriptedPresenter& presenter = scripted();
    // Watches the wizard's lifetime without extending it; the shared pointer made below ends with
    // its block.
    std::weak_ptr<KXWizardPanelController> weak;
    {
        auto wizard = makeWizard<KXWizardPanelController>(1);
        weak = wizard;
        wizard->showPanel();
        EXPECT_TRUE(wizard->panel()->isVisible());
        EXPECT_EQ(wizard->panel()->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(wizard->panel()->windowTitle(), QStringLiteral("Title 0"));
        EXPECT_EQ(log.take(), QStringList{"step0.becomeActive"});
    }
    // The caller has let go; the registry keeps the wizard and its delegate.
    ASSERT_FALSE(weak.expired());
    KPOperationQueue& queue = KXOperationManager::sharedManager().mainOperationQueue();
    // Suspended, the queue keeps both operations waiting, so the state between closing the panel
    // and ending the wizard can be checked.
    queue.setSuspended(true);
    std::mutex logMutex;
    auto first = std::make_shared<KXRecordingOperation>(log, QStringLiteral("op0"), &logMutex);
    auto second = std::make_shared<KXRecordingOperation>(log, QStringLiteral("op1"), &logMutex);
    delegate->operations = {first, second};
    // Logs the moment the progress sheet is presented, which places it between modalOperations and
    // willClose in the list below.
    presenter.answerSheet(QStringLiteral("Progress"), [&](QWidget*) { log.add(QStringLiteral("sheet")); });

    weak.lock()->nextStep();
    EXPECT_EQ(log.take(), (QStringList{"shouldFinish", "step0.resignActive", "modalOperations", "sheet", "step0.resignActive",
                                       "shouldAnimateToJobsOnClose", "willClose", "step0.resignActive"}));
    EXPECT_FALSE(weak.lock()->panel()->isVisible());
    EXPECT_EQ(queue.operations(), (QList<KPOperationRef>{first, second}));
    // Hidden is not ended: the closed handler waits for the operations.
    EXPECT_EQ(closings, 0);

    queue.setSuspended(false);
    EXPECT_TRUE(kxWizardWaitFor([&] { return closings == 1; }));
    {
        // The operations write to the log under this mutex, so the test takes it under the same
        // one.
        std::lock_guard<std::mutex> lock(logMutex);
        // The delegate was cleared by the close: no didFinish.
        EXPECT_EQ(log.take(), (QStringList{"op0.ran", "op1.ran"}));
    }
    // The closed handler may run while the wizard is still referenced, so its release gets a wait
    // of its own.
    EXPECT_TRUE(kxWizardWaitFor([&] { return weak.expired(); }));
    EXPECT_EQ(KXWizardViewController::openWizardCount(), 0);
}

TEST_F(KXWizardShellTest, APanelWithoutOperationsFinishesThenCloses)
{
    auto wizard = makeWizard<KXWizardPanelController>(1);
    wizard->showPanel();
    log.take();
    wizard->nextStep();
    // With no operations to wait for, didFinish arrives, and before willClose; the closed handler
    // has run by the time nextStep returns.
    EXPECT_EQ(log.take(), (QStringList{"shouldFinish", "step0.resignActive", "modalOperations", "didFinish", "willClose",
                                       "step0.resignActive", "step0.resignActive"}));
    EXPECT_EQ(closings, 1);
}

TEST_F(KXWizardShellTest, TheCloseControlEndsTheWizardWithoutFinishing)
{
    auto wizard = makeWizard<KXWizardPanelController>(2);
    wizard->showPanel();
    log.take();
    // Closing the window skips shouldFinish and didFinish. Step1 was never reached, so it has
    // nothing to resign.
    EXPECT_TRUE(wizard->panel()->close());
    EXPECT_EQ(log.take(), (QStringList{"willClose", "step0.resignActive"}));
    EXPECT_EQ(closings, 1);
    EXPECT_EQ(wizard->delegate(), nullptr);
}

TEST_F(KXWizardShellTest, ASheetsFirstBackButtonIsCancel)
{
    KPScriptedPresenter& presenter = scripted();
    QWidget window;
    auto wizard = makeWizard<KXWizardSheetController>(2);
    wizard->showSheetModalForWindow(&window);
    ASSERT_EQ(presenter.calls().size(), 1);
    EXPECT_EQ(presenter.calls()[0].kind, QStringLiteral("sheet"));
    EXPECT_FALSE(wizard->previousButton()->isHidden());
    EXPECT_EQ(wizard->previousButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(wizard->previousButton()->shortcut(), QKeySequence(Qt::Key_Escape));
    // From the second step, back shows the first step again.
    wizard->nextStep();
    EXPECT_EQ(wizard->previousButton()->text(), QStringLiteral("Go Back"));
    // Escape belongs to Cancel; on a later step the button goes back and has no shortcut.
    EXPECT_TRUE(wizard->previousButton()->shortcut().isEmpty());
    wizard->previousStep();
    EXPECT_TRUE(wizard->isSheetShown());
    EXPECT_EQ(wizard->currentStepIndex(), 0u);
    log.take();

    wizard->previousButton()->click();
    // Taking the log empties it, so the list is kept for both checks.
    const QStringList calls = log.take();
    EXPECT_EQ(calls.count(QStringLiteral("willClose")), 1);
    EXPECT_FALSE(calls.contains(QStringLiteral("didFinish")));
    EXPECT_FALSE(wizard->isSheetShown());
    EXPECT_EQ(closings, 1);
}

TEST_F(KXWizardShellTest, FinishingASheetEndsIt)
{
    // Called for its effect alone: the presenter has to be installed before the sheet is shown.
    scripted();
    QWidget window;
    auto wizard = makeWizard<KXWizardSheetController>(1);
    wizard->showSheetModalForWindow(&window);
    EXPECT_EQ(log.take(), QStringList{"step0.becomeActive"});
    wizard->nextButton()->click();
    EXPECT_EQ(log.take(), (QStringList{"shouldFinish", "step0.resignActive", "modalOperations", "didFinish", "willClose",
                                       "step0.resignActive", "step0.resignActive"}));
    EXPECT_FALSE(wizard->isSheetShown());
    EXPECT_EQ(closings, 1);
}

TEST_F(KXWizardShellTest, EscapeEndsASheetOnItsFirstStep)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto wizard = makeWizard<KXWizardSheetController>(1);
    wizard->showSheetModalForWindow(&window);
    QWidget* sheet = wizard->panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    // Qt delivers a button's shortcut only in the active window, so the key press has to wait for
    // activation.
    QApplication::setActiveWindow(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    log.take();
    QTest::keyClick(sheet, Qt::Key_Escape);
    // A shortcut clicks its button with the click's animation.
    EXPECT_TRUE(kxWizardWaitFor([&] { return !wizard->isSheetShown(); }));
    EXPECT_EQ(log.take().count(QStringLiteral("willClose")), 1);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(KXWizardShellTest, APreviewingStepTakesThePreviewPanelUntilTheWizardMovesOn)
{
    // Built by hand because makeWizard adds plain recording steps, and here the first one has to
    // offer preview items.
    auto wizard = KXWizardPanelController::create();
    ASSERT_TRUE(wizard);
    wizard->setDelegate(delegate);
    auto previewing = std::make_shared<KXPreviewingWizardStep>(log, QStringLiteral("clips"));
    wizard->addStepController(previewing);
    wizard->addStepController(std::make_shared<KXRecordingWizardStep>(log, QStringLiteral("destination")));
    wizard->showPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard->panel()));
    QApplication::setActiveWindow(wizard->panel());
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard->panel()));

    KPPreviewPanel& preview = KPPreviewPanel::sharedPreviewPanel();
    EXPECT_TRUE(wizard->acceptsPreviewPanelControl(preview));
    preview.updateController();
    EXPECT_EQ(preview.currentController(), wizard.get());
    EXPECT_EQ(preview.dataSource(), previewing.get());

    // Moving to a step that is no preview source gives up the panel at once, without another
    // updateController.
    wizard->nextStep();
    EXPECT_FALSE(wizard->acceptsPreviewPanelControl(preview));
    EXPECT_EQ(preview.currentController(), nullptr);
    EXPECT_EQ(preview.dataSource(), nullptr);
    // Ends the shown wizard, which the registry would otherwise keep alive past the test.
    wizard->panel()->close();
}

} // namespace

// A modal window's modality dropped while it is shown stays among Qt's modal windows once hidden,
// and the windows it was modal for take no input again. A finished sheet and a finished panel
// leave no modal window behind.
TEST_F(KXWizardShellTest, AFinishedSheetOrPanelLeavesNoModalWindowBehind)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    auto sheet = makeWizard<KXWizardSheetController>(1);
    sheet->showSheetModalForWindow(&window);
    QApplication::processEvents();
    EXPECT_NE(QGuiApplication::modalWindow(), nullptr) << "while the sheet is shown";
    sheet->nextButton()->click();
    QApplication::processEvents();
    EXPECT_FALSE(sheet->panel()->isVisible());
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr) << "after the sheet";

    // Starts with no modal window, as just checked, so one left at the end would come from this
    // panel.
    auto panel = makeWizard<KXWizardPanelController>(1);
    panel->showPanel();
    QApplication::processEvents();
    EXPECT_NE(QGuiApplication::modalWindow(), nullptr) << "while the panel is shown";
    panel->nextStep();
    QApplication::processEvents();
    EXPECT_FALSE(panel->panel()->isVisible());
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr) << "after the panel";
}
