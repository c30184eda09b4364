/*
 * Drives the wizard engine through its public calls and compares the exact sequence of delegate
 * and step calls with what is expected. The recording delegate, steps and operations write to one
 * shared log, which the tests empty before an action so that just its effects remain. The other
 * tests cover the header and buttons, skip announcements, layouts that fail to load and the log
 * popover. The presenter, the main operation queue and the layout registry outlive a single test,
 * so a test that changes one resets it before it ends.
 */
#include "app/wizards/KXWizardPanelController.h"
#include "app/wizards/KXWizardProgressPanelController.h"
#include "app/wizards/KXWizardSheetController.h"
#include "app/wizards/KXWizardViewController.h"
#include "app/wizards/tests/KXWizardTestSupport.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"
#include "platform/ui/KPPopover.h"
#include "ui/kit/KIHelpButton.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// An engine with three recording steps and a recording delegate.
class KXWizardEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wizard = KXWizardViewController::create();
        ASSERT_TRUE(wizard);
        delegate = std::make_shared<KXRecordingWizardDelegate>(log);
        wizard->setDelegate(delegate);
    }
    void addSteps(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto step = std::make_shared<KXRecordingWizardStep>(log, QStringLiteral("step%1").arg(i));
            steps.append(step);
            wizard->addStepController(step);
        }
        // Drops whatever was logged while the steps were added, so a test sees the calls of its
        // own action alone. By now the first step is the current one.
        log.take();
    }
    QWidget* shownStepView() const
    {
        // Gives null unless the step area has exactly one direct child. A comparison with the
        // expected view therefore also fails when the old step's view was left beside the new one.
        const auto children = wizard->stepView()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        return children.size() == 1 ? children.first() : nullptr;
    }

    KXWizardCallLog log;
    std::shared_ptr<KXWizardViewController> wizard;
    std::shared_ptr<KXRecordingWizardDelegate> delegate;
    QList<std::shared_ptr<KXRecordingWizardStep>> steps;
};

TEST_F(KXWizardEngineTest, SteppingForwardAndBackCallsInTheSpecifiedOrder)
{
    addSteps(3);
    // A null step is ignored: the count stays at three and neither the delegate nor a step is
    // called.
    wizard->addStepController(nullptr);
    EXPECT_EQ(wizard->steps().size(), 3u);
    EXPECT_TRUE(log.take().isEmpty());
    EXPECT_EQ(wizard->currentStepController(), steps[0].get());
    EXPECT_EQ(shownStepView(), steps[0]->view());

    wizard->nextStep();
    // The delegate is asked and then told before anything changes, and the old step resigns before
    // the new one becomes active. The texts are fetched in between, so didBecomeActive comes when
    // the header is already up to date.
    EXPECT_EQ(log.take(), (QStringList{"shouldStepToIndex:1", "willStepToIndex:1", "step0.resignActive",
                                       "step1.becomeActive", "titleForStep", "subTitleForStep", "skipButtonTitleForStep",
                                       "helpButtonUrlForStep", "step1.didBecomeActive"}));
    EXPECT_EQ(wizard->currentStepIndex(), 1u);
    EXPECT_EQ(shownStepView(), steps[1]->view());
    EXPECT_EQ(wizard->titleTextField()->text(), QStringLiteral("Title 1"));

    wizard->previousStep();
    // Going back runs through the same sequence with one difference: step 0 gets no
    // didBecomeActive at the end.
    EXPECT_EQ(log.take(), (QStringList{"shouldStepToIndex:0", "willStepToIndex:0", "step1.resignActive", "step0.becomeActive",
                                       "titleForStep", "subTitleForStep", "skipButtonTitleForStep", "helpButtonUrlForStep"}));
    EXPECT_EQ(shownStepView(), steps[0]->view());

    // Back on step 0 does nothing.
    wizard->previousStep();
    EXPECT_TRUE(log.take().isEmpty());
}

TEST_F(KXWizardEngineTest, ARewrittenIndexIsWhereTheWizardGoes)
{
    addSteps(4);
    wizard->nextStep();
    log.take();
    // The delegate is still asked about index 2, but its answer sends the wizard to 3. From
    // willStepToIndex on the new index is used, and step 2 is not called at all.
    delegate->rewrites.insert(2, 3);
    wizard->nextStep();
    const QStringList calls = log.take();
    EXPECT_EQ(calls.mid(0, 4),
              (QStringList{"shouldStepToIndex:2", "willStepToIndex:3", "step1.resignActive", "step3.becomeActive"}));
    EXPECT_EQ(calls.last(), QStringLiteral("step3.didBecomeActive"));
    EXPECT_FALSE(calls.join(' ').contains(QStringLiteral("step2")));
    EXPECT_EQ(wizard->currentStepIndex(), 3u);
    EXPECT_EQ(wizard->currentStepController(), steps[3].get());
}

TEST_F(KXWizardEngineTest, ANoFromTheDelegateChangesNothing)
{
    addSteps(2);
    delegate->shouldStep = false;
    // A refused step logs the question and nothing more: no willStepToIndex and no resignActive,
    // so the current step stays active and its view stays in place.
    wizard->nextStep();
    EXPECT_EQ(log.take(), QStringList{"shouldStepToIndex:1"});
    EXPECT_EQ(wizard->currentStepIndex(), 0u);
    EXPECT_EQ(shownStepView(), steps[0]->view());

    delegate->shouldStep = true;
    wizard->nextStep();
    log.take();
    // On the last step nextStep asks shouldFinish instead of shouldStepToIndex. After a no the
    // delegate is still set, so the wizard can go on being used.
    delegate->shouldFinish = false;
    wizard->nextStep();
    EXPECT_EQ(log.take(), QStringList{"shouldFinish"});
    EXPECT_EQ(wizard->delegate(), delegate);
    EXPECT_EQ(wizard->currentStepIndex(), 1u);
}

TEST_F(KXWizardEngineTest, AOneStepWizardFinishesWithoutOperations)
{
    addSteps(1);
    // The only step is first and last at once, so there is no way back and the next button carries
    // the finish title from the start.
    EXPECT_TRUE(wizard->previousButton()->isHidden());
    EXPECT_EQ(wizard->nextButton()->text(), QStringLiteral("Finish"));
    wizard->nextStep();
    // Without operations the wizard finishes and closes inside this one call, so didFinish and
    // willClose are logged by the time nextStep returns.
    EXPECT_EQ(log.take(), (QStringList{"shouldFinish", "step0.resignActive", "modalOperations", "didFinish", "willClose"}));
    EXPECT_EQ(wizard->delegate(), nullptr);
    // A cleared delegate hears nothing more.
    wizard->cleanupWizzard();
    EXPECT_TRUE(log.take().isEmpty());
}

TEST_F(KXWizardEngineTest, OperationsAreQueuedInOrderAfterTheSheetWasAskedToShowThem)
{
    addSteps(1);
    auto presenter = std::make_unique<KPScriptedPresenter>();
    // Taken before the presenter is moved away, because the unique_ptr is empty afterwards. The
    // pointer must not be used once another presenter is installed at the end of the test.
    KPScriptedPresenter* scripted = presenter.get();
    KPPresenter::install(std::move(presenter));
    KPOperationQueue& queue = KXOperationManager::sharedManager().mainOperationQueue();
    // Holds the operations in the queue, so their number and order can be checked before the first
    // one runs. It has to be lifted again below, or the wizard would never close.
    queue.setSuspended(true);
    // Guards the log while the operations write to it as the queue runs them. The test takes the
    // same lock before it reads their entries.
    std::mutex logMutex;
    QList<KPOperationRef> operations;
    for (int i = 0; i < 3; ++i)
        operations.append(std::make_shared<KXRecordingOperation>(log, QStringLiteral("op%1").arg(i), &logMutex));
    delegate->operations = operations;
    // Starts at -1, a count the queue cannot have, so the 0 expected later also proves that the
    // sheet's callback ran and saw the queue still empty.
    qsizetype queuedAtSheet = -1;
    scripted->answerSheet(QStringLiteral("Progress"), [&](QWidget*) {
        log.add(QStringLiteral("sheet"));
        queuedAtSheet = queue.operationCount();
    });

    wizard->nextStep();
    EXPECT_EQ(log.take(), (QStringList{"shouldFinish", "step0.resignActive", "modalOperations", "sheet"}));
    EXPECT_EQ(queuedAtSheet, 0);
    EXPECT_EQ(queue.operations(), operations);
    EXPECT_TRUE(wizard->isOpen());

    // The wizard stayed open while its operations waited. Once they are released it closes by
    // itself, with didFinish and willClose after the last of them.
    queue.setSuspended(false);
    EXPECT_TRUE(kxWizardWaitFor([&] { return !wizard->isOpen(); }));
    std::lock_guard<std::mutex> lock(logMutex);
    EXPECT_EQ(log.take(), (QStringList{"op0.ran", "op1.ran", "op2.ran", "didFinish", "willClose"}));
    KPPresenter::install(nullptr);
}

// The header's tint follows the current step's skip, and the buttons its fields.
TEST_F(KXWizardEngineTest, HeaderAndButtonsFollowTheSteps)
{
    addSteps(3);
    const QColor pink = QColor::fromRgbF(1.0f, 0.658f, 0.648f);
    const QColor plain = QColor::fromRgbF(0.933f, 0.961f, 0.961f);
    // Compares the channels with a tolerance, since a colour stores its parts rounded. The 0.002
    // is about half of one 8-bit step (1/255 is roughly 0.004).
    auto near = [](const QColor& a, const QColor& b) {
        return qAbs(a.redF() - b.redF()) < 0.002 && qAbs(a.greenF() - b.greenF()) < 0.002 &&
               qAbs(a.blueF() - b.blueF()) < 0.002;
    };
    struct Case
    {
        const char* what;
        std::function<void()> change;
        QColor colour;
    };
    // The cases are not independent: each starts from the state the one before left behind, so
    // their order matters. In the last one step 0 is still skipped, and the tint goes because step
    // 1 is not.
    const QList<Case> cases = {
        {"plain at start", [] {}, plain},
        {"skip on", [&] { steps[0]->setIsSkippable(true), steps[0]->setSkip(true); }, pink},
        {"skip off", [&] { steps[0]->setSkip(false); }, plain},
        {"skip again", [&] { wizard->setSkipStep(true); }, pink},
        {"another step", [&] { wizard->nextStep(); }, plain},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_TRUE(near(wizard->titleBoxColor(), c.colour)) << c.what;
    }
    EXPECT_FALSE(steps[1]->isSkippable());
    EXPECT_TRUE(wizard->skipButton()->isHidden());

    steps[1]->setCanProceedToNextStep(false);
    EXPECT_FALSE(wizard->nextButton()->isEnabled());
    // Step 2 is not the current step, so changing it must not refresh the button from the wrong
    // step and enable it again.
    steps[2]->setNextButtonTitle(QStringLiteral("Onwards"));
    EXPECT_FALSE(wizard->nextButton()->isEnabled());
    steps[1]->setNextButtonTitle(QStringLiteral("Scan"));
    EXPECT_EQ(wizard->nextButton()->text(), QStringLiteral("Scan"));
    steps[1]->setCanProceedToNextStep(true);
    EXPECT_TRUE(wizard->nextButton()->isEnabled());
    EXPECT_FALSE(wizard->previousButton()->isHidden());
    EXPECT_EQ(wizard->previousButton()->text(), QStringLiteral("Go Back"));
    EXPECT_FALSE(wizard->helpButton()->isHidden());
    EXPECT_EQ(wizard->helpButton()->url(), QUrl(QStringLiteral("https://help.example.invalid/step1")));

    wizard->nextStep();
    // Step 2 is the last one, so the button takes its text from the finish title here and not from
    // the "Onwards" set earlier as the next title.
    steps[2]->setFinishButtonTitle(QStringLiteral("Start Offload"));
    EXPECT_EQ(wizard->nextButton()->text(), QStringLiteral("Start Offload"));
    EXPECT_EQ(wizard->skipButton()->text(), QStringLiteral("Skip this"));
}

TEST_F(KXWizardEngineTest, WithoutAHelpAnswerHelpIsHiddenOnEveryStep)
{
    delegate->implemented.remove(KXWizardDelegateOperation::HelpButtonUrlForStep);
    addSteps(3);
    // The checks come before nextStep because the third pass calls it on the last step, which
    // finishes the wizard. The log is not emptied in between, so the check after the loop covers
    // each of the moves.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(wizard->helpButton()->isHidden()) << i;
        EXPECT_TRUE(wizard->helpButtonURL().isEmpty()) << i;
        wizard->nextStep();
    }
    EXPECT_FALSE(log.calls.contains(QStringLiteral("helpButtonUrlForStep")));
}

TEST_F(KXWizardEngineTest, SkipStepIsAnnouncedWithTheCurrentStep)
{
    addSteps(2);
    // Declared before the observation, whose callback refers to it, so the counter is destroyed
    // after the observation has ended.
    int announcements = 0;
    KPKeyValueObservation observation =
        kpObserve(wizard.get(), KXWizardViewController::skipStepKey, 0,
                  [&](const QString&, KPObject*, const KPKeyValueChange&) { ++announcements; });
    steps[0]->setSkip(true);
    EXPECT_EQ(announcements, 1);
    EXPECT_TRUE(wizard->skipStep());
    wizard->nextStep();
    // Changing the step may announce the key more than once, so just a lower limit is checked. The
    // value is false again because it is read from step 1, which is not skipped.
    EXPECT_GE(announcements, 2);
    EXPECT_FALSE(wizard->skipStep());
}

// Each shell, and the progress sheet, is not made when one of its layouts cannot be loaded.
TEST(KXWizardLayouts, AMissingLayoutMakesNoObject)
{
    struct Case
    {
        QString layout;
        std::function<bool()> made;
    };
    // Pairs a layout with an object that cannot be made without it. The panel controller appears
    // twice because it needs both the shared view and its own panel.
    const QList<Case> cases = {
        {QStringLiteral("KXWizardView"), [] { return KXWizardViewController::create() != nullptr; }},
        {QStringLiteral("KXWizardView"), [] { return KXWizardPanelController::create() != nullptr; }},
        {QStringLiteral("KXWizardPanel"), [] { return KXWizardPanelController::create() != nullptr; }},
        {QStringLiteral("KXWizardPanel"), [] { return KXWizardSheetController::create() != nullptr; }},
        {QStringLiteral("KXWizardModalProgressPanel"), [] { return KXWizardProgressPanelController::create() != nullptr; }},
    };
    for (const Case& c : cases) {
        const KPLayouts::Builder builder = KPLayouts::builder(c.layout);
        ASSERT_TRUE(builder) << c.layout.toStdString();
        EXPECT_TRUE(c.made()) << c.layout.toStdString();
        // Replaces the layout by one that builds nothing, after the real builder was saved and
        // shown to work. The check that follows is an EXPECT, so even when it fails the saved
        // builder is registered again for later cases and tests.
        KPLayouts::registerLayout(c.layout, [](KPResponder&) -> QWidget* { return nullptr; });
        EXPECT_FALSE(c.made()) << c.layout.toStdString();
        KPLayouts::registerLayout(c.layout, builder);
    }
}

TEST(KXWizardStepLog, TheLogButtonOpensThePopoverAndClosesItAgain)
{
    KXWizardCallLog log;
    auto stepRef = std::make_shared<KXRecordingWizardStep>(log, QStringLiteral("scan"));
    KXRecordingWizardStep& step = *stepRef;
    step.setDetailedLogText(QStringLiteral("3 clips matched\n1 clip skipped"));
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Log"), &window);
    window.show();
    step.showLogPopover(button);
    ASSERT_TRUE(step.logPopover());
    EXPECT_TRUE(step.logPopover()->isShown());
    // At the button's right-hand edge.
    EXPECT_EQ(step.logPopover()->window()->x(), button->mapToGlobal(QPoint(0, 0)).x() + button->width());
    auto* text = step.logPopover()->window()->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("3 clips matched\n1 clip skipped"));
    EXPECT_TRUE(text->isReadOnly());
    // The same call opens and closes: with the popover showing, it hides it. The popover object
    // stays available afterwards, so its state can still be asked.
    step.showLogPopover(button);
    EXPECT_FALSE(step.logPopover()->isShown());
    // Its close button closes it too.
    step.showLogPopover(button);
    // Looked up again after the popover was reopened, so the test does not rely on the window from
    // the first opening still being in use.
    auto* close = step.logPopover()->window()->findChild<QPushButton*>(QStringLiteral("closeButton"));
    ASSERT_TRUE(close);
    close->click();
    EXPECT_FALSE(step.logPopover()->isShown());
}

} // namespace
