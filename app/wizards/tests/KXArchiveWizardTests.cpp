// The tape archive wizard over a registered card of two clips: its steps, titles and the total
// handed to the tape-set step (the marked sets tested again on return), and the registration and
// submit operations it hands over.
#include "app/wizards/KXArchiveWizard.h"
#include "app/wizards/KXResourceSelectionPlaceholder.h"
#include "app/wizards/KXTapePlaceholders.h"
#include "app/wizards/KXTapeSetSelectionWizardStep.h"
#include "app/wizards/KXVideoResourceSelectionWizardStep.h"
#include "app/wizards/KXWizardPanelController.h"
#include "app/wizards/tests/KXCopyWizardTestSupport.h"
#include "app/wizards/tests/KXTapeTestSupport.h"
#include "app/wizards/tests/KXWizardTestSupport.h"
#include "jobs/engine/KXSubmitJobOperation.h"
#include "jobs/registration/KXRegisterArchiveJobsAndTasksOperation.h"
#include "model/KXArchive.h"
#include "model/KXArchiveResource.h"
#include "model/KXArchiveSlice.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXProjectInfo.h"
#include "model/KXTape.h"
#include "model/KXTapeSet.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

#include <QPushButton>
#include <gtest/gtest.h>

// Walks the wizard forward once, from the clip step to the tape-set step, then asks it for its
// operations directly instead of pressing the final button, so the job is inspected and not
// started from here.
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
    // The slot carries the same identifier as the tape, "A00001L5". Slot and set membership are
    // both in place before refreshIsOnline(), so the set's online state is worked out from the
    // finished tape.
    tape->setSlot(kxSelectionSlot("Slot1", KXTapeSlot::kRegularSlotType, "A00001L5"));
    set->addTapesObject(tape);
    set->refreshIsOnline();
    EXPECT_TRUE(KPClassRegistry::shared().classExists(QStringLiteral("KXArchiveWizard")));

    auto model = std::make_shared<KXTestChangerModel>();
    auto wizard = std::make_shared<KXArchiveWizard>(library.selection, model->source());
    wizard->startArchiveBinWizard();
    // Starting the wizard must ask the changer model for exactly one update; a second request
    // would fail here too.
    EXPECT_EQ(model->updates, 1);
    // A borrowed pointer: the local wizard has to stay alive for as long as panel is used.
    KXWizardPanelController* panel = wizard->wizardPanelController().get();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title(), QStringLiteral("Backing up Clips from A001"));
    // Sizes are shown in decimal megabytes: 2 x 2097152 = 4194304 bytes, which rounds to 4.2 MB.
    EXPECT_EQ(panel->subTitle(), QStringLiteral("2 Clips, 4.2 MB selected"));
    panel->nextStep();
    auto step = wizard->tapeSetSelectionWizardStepController();
    ASSERT_EQ(panel->currentStepController(), step.get());
    EXPECT_EQ(step->dataByteCount(), 4194304);
    // The space after "MB" belongs to the expected title, so trimming it on either side breaks the
    // match.
    EXPECT_EQ(panel->title(), QStringLiteral("Select Tape Sets to Backup 2 clips, 4.2 MB "));
    EXPECT_EQ(panel->subTitle(), QStringLiteral("0 Tape Sets selected"));
    EXPECT_EQ(panel->nextButton()->text(), QStringLiteral("Backup clips"));
    EXPECT_FALSE(panel->nextButton()->isEnabled());
    ASSERT_EQ(step->tapeSetRows().size(), 1);
    // Marking the row is the only action here; the subtitle and the button must follow from it
    // without another call on the panel.
    step->tapeSetRows()[0]->setEnabled(1);
    EXPECT_EQ(panel->subTitle(), QStringLiteral("1 Tape Set selected"));
    EXPECT_TRUE(panel->nextButton()->isEnabled());

    const QList<std::shared_ptr<KPOperation>> operations = wizard->modalOperations();
    // Order matters as well as count: registration comes first and submission second. The
    // assertion also guards the two index accesses below.
    ASSERT_EQ(operations.size(), 2);
    const auto registration = std::dynamic_pointer_cast<KXRegisterArchiveJobsAndTasksOperation>(operations[0]);
    ASSERT_TRUE(registration);
    // An unset optional becomes an empty list, so missing IDs show up as size 0 in a failed
    // expectation instead of throwing.
    EXPECT_EQ(registration->videoResourceIDs().value_or(KXObjectIDList()).size(), 2);
    EXPECT_EQ(registration->tapeSetIDs().value_or(KXObjectIDList()).size(), 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<KXSubmitJobOperation>(operations[1]));

    // The open-wizard count is static and so outlives this test; waiting for it to reach zero
    // keeps this panel from being counted in the next one.
    panel->hidePanel();
    kxWizardWaitFor([] { return KXWizardViewController::openWizardCount() == 0; }, 5000);
}

TEST(KXArchiveWizard, ReturningWithMoreClipsTestsTheMarkedSetAgain)
{
    KXCopyWizardLibrary library;
    ASSERT_TRUE(library.registerCard(
        {{QStringLiteral("CLIPS/A001C001.mov"), 2097152}, {QStringLiteral("CLIPS/A001C002.mov"), 2097152}}));
    KDManagedObjectContext* context = library.selection->mainContext();
    // One LTO-5 tape with 4 MB left: about 3.2 MB usable, room for one clip, not for two.
    auto set = std::dynamic_pointer_cast<KXTapeSet>(context->insertNewObjectForEntityForName(QStringLiteral("TapeSet")));
    set->setName(QStringLiteral("Nearly Full"));
    const KXTapeRef tape = XMManagedObjectContext::insertNewTapeWithIdentifier(context, QStringLiteral("A00001L5"));
    tape->setType(5);
    tape->setIsFull(false);
    tape->setSlot(kxSelectionSlot("Slot1", KXTapeSlot::kRegularSlotType, "A00001L5"));
    const KXArchiveRef archive =
        XMManagedObjectContext::insertNewArchiveWithIdentifier(context, QStringLiteral("VIRTUAL-1"));
    auto used = std::dynamic_pointer_cast<KXArchiveResource>(
        context->insertNewObjectForEntityForName(QStringLiteral("ArchiveResource")));
    // Leaves 4,000,000 bytes of the type 5 capacity. One clip of 2,097,152 bytes fits the usable
    // part, while two need 4,194,304, more than even the raw remainder.
    used->setFileSize(KXTape::capacityByteCountForType(5) - 4'000'000);
    archive->setResource(used);
    // The slice ties the archive, and through it the resource's size, to the tape; this is how the
    // tape comes to count as nearly full.
    const KXArchiveSliceRef slice = XMManagedObjectContext::insertNewArchiveSlice(context);
    slice->setTape(tape);
    slice->setArchive(archive);
    set->addTapesObject(tape);
    set->refreshIsOnline();

    auto model = std::make_shared<KXTestChangerModel>();
    auto wizard = std::make_shared<KXArchiveWizard>(library.selection, model->source());
    wizard->startArchiveBinWizard();
    KXWizardPanelController* panel = wizard->wizardPanelController().get();
    ASSERT_TRUE(panel);
    auto clips = wizard->resourceSelectionWizardStepController();
    ASSERT_EQ(clips->rows().size(), 2);
    // Only the first clip goes forward at first, so the set can be marked while it still has room.
    clips->rows()[1]->setEnabled(0);
    panel->nextStep();
    auto step = wizard->tapeSetSelectionWizardStepController();
    ASSERT_EQ(step->tapeSetRows().size(), 1);
    step->tapeSetRows()[0]->setEnabled(1);
    EXPECT_EQ(panel->subTitle(), QStringLiteral("1 Tape Set selected"));

    // Back, the second clip added, forward: the set no longer holds the clips.
    panel->previousStep();
    clips->rows()[1]->setEnabled(1);
    // Queued before nextStep(), because the alert comes up inside that call and needs its answer
    // ready.
    library.presenter->answerAlert(QStringLiteral("The selected clips do not fit the selected tape set"),
                                   KPAlertFirstButtonReturn);
    panel->nextStep();
    // The same step object is read after going back and forward, so its total must be renewed on
    // re-entry, from 2097152 to 4194304.
    EXPECT_EQ(step->dataByteCount(), 4194304);
    EXPECT_EQ(step->tapeSetRows()[0]->enabled(), 0);
    EXPECT_EQ(panel->subTitle(), QStringLiteral("0 Tape Sets selected"));
    EXPECT_FALSE(panel->nextButton()->isEnabled());
    // No answer left over proves that the alert really appeared; the cleared mark alone would not
    // show that the user was told.
    EXPECT_FALSE(library.presenter->hasUnusedAnswers());

    panel->hidePanel();
    kxWizardWaitFor([] { return KXWizardViewController::openWizardCount() == 0; }, 5000);
}
