// The tape archive wizard over a registered card of two clips: its steps, titles and the total
// handed to the tape-set step, and the registration and submit operations it hands over.
#include "app/wizards/KXArchiveWizard.h"
#include "app/wizards/KXTapePlaceholders.h"
#include "app/wizards/KXTapeSetSelectionWizardStep.h"
#include "app/wizards/KXVideoResourceSelectionWizardStep.h"
#include "app/wizards/KXWizardPanelController.h"
#include "app/wizards/tests/KXCopyWizardTestSupport.h"
#include "app/wizards/tests/KXTapeTestSupport.h"
#include "app/wizards/tests/KXWizardTestSupport.h"
#include "jobs/engine/KXSubmitJobOperation.h"
#include "jobs/registration/KXRegisterArchiveJobsAndTasksOperation.h"
#include "model/KXFolder.h"
#include "model/KXProjectInfo.h"
#include "model/KXTape.h"
#include "model/KXTapeSet.h"
#include "platform/core/KPClassRegistry.h"
#include "shared/library/KXSelectionController.h"

#include <QPushButton>
#include <gtest/gtest.h>

TEST(KXArchiveWizard, TitlesFollowTheClipsAndTheMarkedSetsAndFinishHandsOverTheJob)
{
    KXCopyWizardLibrary library;
    ASSERT_TRUE(library.registerCard(
        {{QStringLiteral("CLIPS/A001C001.mov"), 2097152}, {QStringLiteral("CLIPS/A001C002.mov"), 2097152}}));
    KDManagedObjectContext* context = library.selection->mainContext();
    auto set = std::dynamic_pointer_cast<KXTapeSet>(context->insertNewObjectForEntityForName(QStringLiteral("TapeSet")));
    set->setName(QStringLiteral("Untitled"));
    auto tape = std::dynamic_pointer_cast<KXTape>(context->insertNewObjectForEntityForName(QStringLiteral("Tape")));
    tape->setIdentifier(QStringLiteral("A00001L5"));
    tape->setType(5);
    tape->setSlot(kxSelectionSlot("Slot1", KXTapeSlot::kRegularSlotType, "A00001L5"));
    set->addTapesObject(tape);
    set->refreshIsOnline();
    EXPECT_TRUE(KPClassRegistry::shared().classExists(QStringLiteral("KXArchiveWizard")));

    auto model = std::make_shared<KXTestChangerModel>();
    auto wizard = std::make_shared<KXArchiveWizard>(library.selection, model->source());
    wizard->startArchiveBinWizard();
    EXPECT_EQ(model->updates, 1);
    KXWizardPanelController* panel = wizard->wizardPanelController().get();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title(), QStringLiteral("Backing up Clips from A001"));
    EXPECT_EQ(panel->subTitle(), QStringLiteral("2 Clips, 4.2 MB selected"));
    panel->nextStep();
    auto step = wizard->tapeSetSelectionWizardStepController();
    ASSERT_EQ(panel->currentStepController(), step.get());
    EXPECT_EQ(step->dataByteCount(), 4194304);
    EXPECT_EQ(panel->title(), QStringLiteral("Select Tape Sets to Backup 2 clips, 4.2 MB "));
    EXPECT_EQ(panel->subTitle(), QStringLiteral("0 Tape Sets selected"));
    EXPECT_EQ(panel->nextButton()->text(), QStringLiteral("Backup clips"));
    EXPECT_FALSE(panel->nextButton()->isEnabled());
    ASSERT_EQ(step->tapeSetRows().size(), 1);
    step->tapeSetRows()[0]->setEnabled(1);
    EXPECT_EQ(panel->subTitle(), QStringLiteral("1 Tape Set selected"));
    EXPECT_TRUE(panel->nextButton()->isEnabled());

    const QList<std::shared_ptr<KPOperation>> operations = wizard->modalOperations();
    ASSERT_EQ(operations.size(), 2);
    const auto registration = std::dynamic_pointer_cast<KXRegisterArchiveJobsAndTasksOperation>(operations[0]);
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->videoResourceIDs().value_or(KXObjectIDList()).size(), 2);
    EXPECT_EQ(registration->tapeSetIDs().value_or(KXObjectIDList()).size(), 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<KXSubmitJobOperation>(operations[1]));

    panel->hidePanel();
    kxWizardWaitFor([] { return KXWizardViewController::openWizardCount() == 0; }, 5000);
}
