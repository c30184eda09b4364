// The tape restore wizard over a registered card whose clips have archived copies on two tape
// sets: the marking and copy choice of step 1, the titles, the tapes of step 3 and its online
// test, and the registration and submit operations it hands over.
#include "app/wizards/KXArchiveResourceSelectionWizardStep.h"
#include "app/wizards/KXDestinationPathSelectionWizardStep.h"
#include "app/wizards/KXRequiredTapesWizardStep.h"
#include "app/wizards/KXResourceSelectionPlaceholder.h"
#include "app/wizards/KXRestoreWizard.h"
#include "app/wizards/KXWizardPanelController.h"
#include "app/wizards/tests/KXCopyWizardTestSupport.h"
#include "app/wizards/tests/KXTapeTestSupport.h"
#include "app/wizards/tests/KXWizardTestSupport.h"
#include "jobs/engine/KXSubmitJobOperation.h"
#include "jobs/registration/KXRegisterRestoreJobsAndTasksOperation.h"
#include "model/KXArchive.h"
#include "model/KXArchiveResource.h"
#include "model/KXArchiveSlice.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXProjectInfo.h"
#include "model/KXTape.h"
#include "model/KXTapeSet.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/ui/KPArrayController.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "shared/library/KXSelectionController.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Clips A001C001 (1 MB; copies on "Beta" and "Alpha"), A001C002 (2 MB; a copy on "Alpha" across
// A00001L5 and A00002L5) and A001C003 (no copy); the tape A00001L5 in a slot, the others not.
class KXRestoreWizardTest : public ::testing::Test
{
public:
    // The order of the calls matters: sets before their tapes, tapes before the copies that lie on
    // them. If the card can't be registered, the ASSERT leaves SetUp with a fatal failure, and
    // gtest then skips the test body, which would otherwise look up clips in an empty map.
    void SetUp() override
    {
        ASSERT_TRUE(library.registerCard({{QStringLiteral("CLIPS/A001C001.mov"), 1000000},
                                          {QStringLiteral("CLIPS/A001C002.mov"), 2000000},
                                          {QStringLiteral("CLIPS/A001C003.mov"), 3000000}}));
        context = library.selection->mainContext();
        // The clip's name is the key, without folder or extension, so CLIPS/A001C001.mov is found
        // as A001C001.
        for (const KXVersionRef& version : library.roll->versions())
            versions[version->owner()->name()] = version;
        alpha = addSet("Alpha");
        beta = addSet("Beta");
        a1 = addTape(alpha, "A00001L5");
        a2 = addTape(alpha, "A00002L5");
        b1 = addTape(beta, "B00001L5");
        // Of the three tapes only A00001L5 goes into a slot. That gives the later count of 1 of 2
        // tapes for the Alpha copies.
        setOnline(a1, true);
        // The order of these calls sets the copy indexes the tests check: for A001C001 the Beta
        // copy has index 0 and the Alpha copy index 1, while the single copy of A001C002 has index
        // 0.
        addCopy("A001C001", {b1});
        addCopy("A001C001", {a1});
        addCopy("A001C002", {a1, a2});
        const QString folder = library.base + QStringLiteral("/restored");
        // The directory is made first, so the destination path entered in the project points to a
        // folder that exists.
        QDir().mkpath(folder);
        destination = XMManagedObjectContext::insertNewPathWithFilePath(context, folder);
        library.project->projectInfo()->addOffloadDestinationPathsObject(destination);
        // The sets, tapes, copies and destination are saved together before a test builds its
        // wizard over them.
        context->save();
    }
    // The wizard is null if a test stopped before start(), hence both checks. The panel is hidden
    // first, and then up to 5000 ms are given for the count of open wizards to reach zero, so that
    // the next test doesn't begin with this one's wizard still open.
    void TearDown() override
    {
        if (wizard && wizard->wizardPanelController())
            wizard->wizardPanelController()->hidePanel();
        kxWizardWaitFor([] { return KXWizardViewController::openWizardCount() == 0; }, 5000);
    }
    KXTapeSetRef addSet(const char* name)
    {
        auto set = std::dynamic_pointer_cast<KXTapeSet>(context->insertNewObjectForEntityForName(QStringLiteral("TapeSet")));
        set->setName(QString::fromLatin1(name));
        return set;
    }
    // Gives the tape no slot, so it counts as offline until setOnline() is called for it. Type 5
    // goes with the L5 at the end of the identifiers used here.
    KXTapeRef addTape(const KXTapeSetRef& set, const char* identifier)
    {
        const KXTapeRef tape = XMManagedObjectContext::insertNewTapeWithIdentifier(context, QString::fromLatin1(identifier));
        tape->setType(5);
        set->addTapesObject(tape);
        return tape;
    }
    // As a changer update does it: the slot, then its announcement.
    void setOnline(const KXTapeRef& tape, bool online)
    {
        // The calls before and after the set tell key-value observers that the slot changed. The
        // second test depends on it: it puts a tape into a slot while step 3 is shown and expects
        // title, subtitle and button to follow without another call.
        tape->willChangeValueForKey(QStringLiteral("slot"));
        tape->setSlot(online ? kxSelectionSlot("Slot1", KXTapeSlot::kRegularSlotType, "") : nullptr);
        tape->didChangeValueForKey(QStringLiteral("slot"));
    }
    // Makes one copy of the clip: an archive, one slice for each tape in the list, and a resource
    // that ties the archive to the clip. Two tapes in one call mean one copy that spans both; two
    // calls with one tape each mean two separate copies.
    void addCopy(const QString& clipName, const QList<KXTapeRef>& tapes)
    {
        const auto clip = std::dynamic_pointer_cast<KXVideoClip>(versions.value(clipName)->owner());
        // The counter goes up before it is used, so SetUp makes VIRTUAL-1 (Beta), VIRTUAL-2
        // (Alpha) and VIRTUAL-3 (the copy across two tapes), and no identifier occurs twice in a
        // test.
        const KXArchiveRef archive =
            XMManagedObjectContext::insertNewArchiveWithIdentifier(context, QStringLiteral("VIRTUAL-%1").arg(++archiveCount));
        // The path gets the extension that the clip name lacks; the copy titles checked below end
        // in the same A001C001.mov.
        archive->setRelativePath(clipName + QStringLiteral(".mov"));
        qint64 index = 0;
        for (const KXTapeRef& tape : tapes) {
            const KXArchiveSliceRef slice = XMManagedObjectContext::insertNewArchiveSlice(context);
            // Slices count from 0 in the order of the list. For A001C002 that puts slice 0 on
            // A00001L5 and slice 1 on A00002L5, the order in which its title names the tapes.
            slice->setIndex(index++);
            slice->setStartingBlock(0);
            slice->setTape(tape);
            slice->setArchive(archive);
        }
        // Comes last, when the archive has its path and slices. A clip for which this is never
        // called, as A001C003, gets no row in step 1.
        XMManagedObjectContext::insertNewResourceWithArchive(context, archive, false, clip);
    }
    // Builds the wizard over the selection as it stands, so a test must set its selected versions
    // before calling this. A missing panel is only an EXPECT here, because ASSERT can't be used in
    // a function that returns a value.
    KXRestoreWizard& start()
    {
        wizard = std::make_shared<KXRestoreWizard>(library.selection, model->source());
        wizard->startRestoreBinWizard();
        EXPECT_TRUE(wizard->wizardPanelController());
        return *wizard;
    }
    // Finds the row by the identity of its version, and gives null when the clip has none. A test
    // may use the result without a check only for clips that have a copy.
    std::shared_ptr<KXResourceSelectionPlaceholder> rowOf(const QString& clipName) const
    {
        for (const auto& row : wizard->tapeSelectionWizardStepController()->rows())
            if (row->version() == versions.value(clipName))
                return row;
        return nullptr;
    }
    // Reads the step's output dictionary and not its rows, so a test sees the copies as they are
    // handed on: the search and the marks have already been applied.
    QStringList outputCopies() const
    {
        QStringList titles;
        for (const QVariant& value : wizard->tapeSelectionWizardStepController()
                                         ->output()
                                         .value(KXArchiveResourceSelectionWizardStep::videoResourcesKey)
                                         .toList())
            titles.append(kpObjectFromValue<KXArchiveResource>(value)->mediaIdentifier());
        return titles;
    }
    // Keeps the order of the step, because the tests check the descending order as well as the
    // names.
    QStringList tapeNames() const
    {
        QStringList names;
        for (const KXTapeRef& tape : wizard->requiredTapesWizardStepController()->tapes())
            names.append(tape->identifier());
        return names;
    }

    // Declared first and so destroyed last, after the references, the model and the wizard below,
    // which work on its objects.
    KXCopyWizardLibrary library;
    // Borrowed from the library's selection in SetUp and not owned here.
    KDManagedObjectContext* context = nullptr;
    QHash<QString, KXVersionRef> versions;
    KXTapeSetRef alpha, beta;
    KXTapeRef a1, a2, b1;
    KXDestinationPathRef destination;
    int archiveCount = 0;
    // Counts the updates asked of it, which is how the tests see that the wizard or its reload
    // button started one.
    std::shared_ptr<KXTestChangerModel> model = std::make_shared<KXTestChangerModel>();
    // Kept in the fixture so that references to its panel stay valid through the test and TearDown
    // can close it. As the last member it is destroyed first, before the model and library it was
    // built with.
    std::shared_ptr<KXRestoreWizard> wizard;
};

} // namespace

TEST_F(KXRestoreWizardTest, ArchivedClipsAreMarkedFromTheSelectionAndTheirCopiesChosenBySet)
{
    // The wizard must also be known to the class registry under its name, not just as a C++ type.
    EXPECT_TRUE(KPClassRegistry::shared().classExists(QStringLiteral("KXRestoreWizard")));
    // With a browser selection only its clips start marked; the clip without a copy has no row.
    library.selection->setSelectedVersions(QList<KXVersionRef>{versions.value(QStringLiteral("A001C002"))});
    KXWizardPanelController& panel = *start().wizardPanelController();
    // Starting the wizard asks the changers for one update by itself.
    EXPECT_EQ(model->updates, 1);
    auto step = wizard->tapeSelectionWizardStepController();
    ASSERT_EQ(step->rows().size(), 2);
    // Three clips are registered but only two rows exist; the one left out is the clip without an
    // archived copy.
    EXPECT_FALSE(rowOf(QStringLiteral("A001C003")));
    EXPECT_EQ(rowOf(QStringLiteral("A001C001"))->enabled(), 0);
    EXPECT_EQ(rowOf(QStringLiteral("A001C002"))->enabled(), 1);
    // Shown, the step lists the marked rows first.
    const QVariantList arranged = step->placeholderArrayController()->arrangedObjects();
    ASSERT_EQ(arranged.size(), 2);
    EXPECT_EQ(kpObjectFromValue<KXResourceSelectionPlaceholder>(arranged[0]), rowOf(QStringLiteral("A001C002")));
    EXPECT_EQ(panel.title(), QStringLiteral("Select Clips to Restore from A001"));
    // Only the marked clip counts: 2,000,000 bytes are shown as 2.0 MB, with decimal units.
    EXPECT_EQ(panel.subTitle(), QStringLiteral("1 Clip, 2.0 MB selected"));

    // Every copy in the pop-up under its media identifier; the sets in the pull-down by name.
    const auto first = rowOf(QStringLiteral("A001C001"));
    // The titles stand in the order in which SetUp added the copies, Beta before Alpha, and not in
    // the order of the set names.
    EXPECT_EQ(KXArchiveResourceSelectionWizardStep::menuTitlesForRow(*first),
              (QStringList{QStringLiteral("[B00001L5] A001C001.mov"), QStringLiteral("[A00001L5] A001C001.mov")}));
    // The positions in this list are what changeTapeSetSelection() takes below: 0 is Alpha and 1
    // is Beta.
    ASSERT_EQ(step->tapeSets(), (QList<KXTapeSetRef>{alpha, beta}));
    QComboBox* menu = step->tapeSetSelectionPopUpButton();
    ASSERT_TRUE(menu);
    // One entry comes before the two sets, so a set stands one place further down in the menu than
    // in tapeSets(). The item's data holds the index in the list: menu item 2 carries 1, for Beta.
    EXPECT_EQ(menu->count(), 3);
    EXPECT_EQ(menu->itemText(1), QStringLiteral("Alpha"));
    EXPECT_EQ(menu->itemData(2).toInt(), 1);

    // A set switches every listed row that has a copy there; the output follows at once.
    first->setEnabled(1);
    // 1,000,000 and 2,000,000 bytes add up to 3.0 MB as soon as the second row is marked.
    EXPECT_EQ(panel.subTitle(), QStringLiteral("2 Clips, 3.0 MB selected"));
    // Alpha holds the second copy of A001C001, so its row goes from index 0 to 1.
    step->changeTapeSetSelection(0);
    EXPECT_EQ(first->selectedResourceIndex(), 1u);
    EXPECT_EQ(outputCopies().size(), 2);
    EXPECT_TRUE(outputCopies().contains(QStringLiteral("[A00001L5] A001C001.mov")));
    step->changeTapeSetSelection(1);
    EXPECT_EQ(first->selectedResourceIndex(), 0u);
    // A001C002 has no copy on Beta. Its row keeps the Alpha copy it had instead of losing its
    // choice.
    EXPECT_EQ(rowOf(QStringLiteral("A001C002"))->selectedResourceIndex(), 0u);
    EXPECT_TRUE(outputCopies().contains(QStringLiteral("[B00001L5] A001C001.mov")));

    // A search matching no row empties the output and stops Continue, though rows are marked.
    step->setSearchString(QStringLiteral("no such clip"));
    EXPECT_TRUE(outputCopies().isEmpty());
    EXPECT_FALSE(step->canProceedToNextStep());
    EXPECT_FALSE(panel.nextButton()->isEnabled());
    step->setSearchString(QStringLiteral("c002"));
    // The search finds A001C002 from lower-case text. A001C001 is still marked but not listed, so
    // it is missing from the output.
    EXPECT_EQ(outputCopies(), QStringList{QStringLiteral("[A00001L5; A00002L5] A001C002.mov")});
    // Clearing the search brings both copies back without marking anything again: a search limits
    // the output but leaves the marks alone.
    step->setSearchString(QString());
    EXPECT_EQ(outputCopies().size(), 2);
    EXPECT_TRUE(panel.nextButton()->isEnabled());
    step->unmarkAll();
    EXPECT_EQ(panel.subTitle(), QStringLiteral("0 Clips, 0.0 KB selected"));
    EXPECT_FALSE(panel.nextButton()->isEnabled());
}

TEST_F(KXRestoreWizardTest, WithoutASelectionEveryRowIsMarkedAndFinishNeedsEveryTapeInAChanger)
{
    library.selection->setSelectedVersions(QList<KXVersionRef>{});
    KXWizardPanelController& panel = *start().wizardPanelController();
    auto step = wizard->tapeSelectionWizardStepController();
    // An empty browser selection means all clips with a copy, not none.
    for (const auto& row : step->rows())
        EXPECT_EQ(row->enabled(), 1);
    step->changeTapeSetSelection(0); // Alpha for both

    panel.nextStep();
    auto destinations = wizard->destinationSelectionWizardStepController();
    // The steps are compared by pointer, and a mismatch ends the test, since the checks that
    // follow would read the wrong step.
    ASSERT_EQ(panel.currentStepController(), destinations.get());
    EXPECT_FALSE(destinations->showCopyOptions());
    EXPECT_FALSE(destinations->allowMultipleSelection());
    // The size is that of both clips, 1 MB and 2 MB. The space at the end belongs to the expected
    // title.
    EXPECT_EQ(panel.title(), QStringLiteral("Select Destination to Restore 2 clips, 3.0 MB "));
    for (const XBPlaceholderRef& row : destinations->placeholders())
        row->setEnabled(1);
    // The fixture enters a single destination path, so marking all the rows gives one.
    EXPECT_EQ(panel.subTitle(), QStringLiteral("1 Destination Path selected"));

    // Two copies sharing A00001L5 list it once; by identifier, descending.
    panel.nextStep();
    auto tapes = wizard->requiredTapesWizardStepController();
    ASSERT_EQ(panel.currentStepController(), tapes.get());
    EXPECT_EQ(tapeNames(), (QStringList{QStringLiteral("A00002L5"), QStringLiteral("A00001L5")}));
    EXPECT_EQ(panel.title(), QStringLiteral("Please Insert the Offline Tapes into the Changer"));
    // Only A00001L5 was put into a slot in SetUp; A00002L5, which holds the second slice of
    // A001C002, still keeps the restore from starting.
    EXPECT_EQ(panel.subTitle(), QStringLiteral("1 of 2 tapes in changer"));
    EXPECT_EQ(panel.nextButton()->text(), QStringLiteral("Restore clips"));
    EXPECT_FALSE(panel.nextButton()->isEnabled());
    tapes->view()->findChild<QPushButton*>(QStringLiteral("reloadButton"))->click();
    // The first update came from starting the wizard, the second from this click.
    EXPECT_EQ(model->updates, 2);
    // Nothing is called on the step here: the announced change of the slot alone must renew the
    // title, the count and the button.
    setOnline(a2, true);
    EXPECT_EQ(panel.title(), QStringLiteral("Ready to Restore from the following Tapes"));
    EXPECT_EQ(panel.subTitle(), QStringLiteral("2 of 2 tapes in changer"));
    EXPECT_TRUE(panel.nextButton()->isEnabled());
    EXPECT_EQ(tapes->output().value(KXRequiredTapesWizardStep::onlineTapesKey).toList().size(), 2);

    // Back to step 1, another copy chosen: the tapes are computed again.
    panel.previousStep();
    panel.previousStep();
    // Index 1 is Beta. A001C001 moves to B00001L5, while A001C002 stays on its two Alpha tapes, so
    // three tapes are needed now, and the one just added is offline.
    wizard->tapeSelectionWizardStepController()->changeTapeSetSelection(1);
    panel.nextStep();
    panel.nextStep();
    EXPECT_EQ(tapeNames(), (QStringList{QStringLiteral("B00001L5"), QStringLiteral("A00002L5"), QStringLiteral("A00001L5")}));
    EXPECT_EQ(panel.subTitle(), QStringLiteral("2 of 3 tapes in changer"));
    EXPECT_FALSE(panel.nextButton()->isEnabled());

    // The order is part of the contract: the jobs are registered first and submitted after that.
    const QList<std::shared_ptr<KPOperation>> operations = wizard->modalOperations();
    ASSERT_EQ(operations.size(), 2);
    const auto registration = std::dynamic_pointer_cast<KXRegisterRestoreJobsAndTasksOperation>(operations[0]);
    ASSERT_TRUE(registration);
    // Counted by chosen copy and not by tape: two archives, although they need three tapes.
    EXPECT_EQ(registration->archiveIDs().size(), 2);
    EXPECT_EQ(registration->destinationPathIDs().size(), 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<KXSubmitJobOperation>(operations[1]));
}
