// The archive wizard's tape-set step over a library of the test: the capacity test of a marked
// set (as a table), the test again on return, the search, new sets from the sheet, and the
// confirmed deletions of sets and of tapes from sets.
#include "app/wizards/KXTapePlaceholders.h"
#include "app/wizards/KXTapeSetSelectionWizardStep.h"
#include "app/wizards/KXWizardViewController.h"
#include "app/wizards/tests/KXTapeTestSupport.h"
#include "app/wizards/tests/KXWizardTestSupport.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXProjectInfo.h"
#include "model/KXTape.h"
#include "model/KXTapeSet.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/ui/KPPresenter.h"
#include "platform/ui/KPTreeController.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

// Used both to script the answer and to count the alerts, so it must match the step's text
// exactly.
const QString kKXDoesNotFit = QStringLiteral("The selected clips do not fit the selected tape set");

// Each test gets its own library, project and scripted presenter. The helpers are public because
// the case table calls them through a reference to this class, which protected access wouldn't
// allow from a test's derived class.
class KXTapeSetSelectionTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        auto scripted = std::make_unique<KPScriptedPresenter>();
        // The pointer is taken before ownership passes to KPPresenter, as the unique_ptr is empty
        // after the move. The tests use it to script answers and to read the calls.
        presenter = scripted.get();
        KPPresenter::install(std::move(scripted));
        project = library.insert<KXProjectInfo>(QStringLiteral("ProjectInfo"));
    }
    void TearDown() override
    {
        // An answer left over means that an expected alert never came, so this checks the alerts
        // in every test here. It must run before the presenter is taken out, which ends the use of
        // the raw pointer.
        EXPECT_FALSE(presenter->hasUnusedAnswers());
        KPPresenter::install(nullptr);
    }
    // A tape of the LTO type, in a slot unless offline.
    KXTapeRef addTape(const KXTapeSetRef& set, const char* identifier, qint64 type, bool online = true, bool full = false)
    {
        auto tape = library.insert<KXTape>(QStringLiteral("Tape"));
        tape->setIdentifier(QString::fromLatin1(identifier));
        tape->setType(type);
        tape->setIsFull(full);
        if (online)
            tape->setSlot(kxSelectionSlot("Slot1", KXTapeSlot::kRegularSlotType, identifier));
        set->addTapesObject(tape);
        // Runs after the tape has its slot and is in the set, because the set's online state is
        // worked out from its tapes.
        set->refreshIsOnline();
        return tape;
    }
    KXTapeSetRef addSet(const char* name)
    {
        auto set = library.insert<KXTapeSet>(QStringLiteral("TapeSet"));
        set->setName(QString::fromLatin1(name));
        return set;
    }
    // The step works only on the sets passed in, not on all those in the library. The project goes
    // in as a permanent ID, and the step uses it to give new sets their project.
    std::shared_ptr<KXTapeSetSelectionWizardStep> makeStep(const QList<KXTapeSetRef>& sets)
    {
        auto step = KXTapeSetSelectionWizardStep::create(sets, KUManagedObjectCopying::permanentObjectID(project),
                                                         model->source(), library.context.get());
        EXPECT_TRUE(step);
        return step;
    }
    // Counts all the alerts with exactly this text since SetUp. In a loop the caller has to
    // compare with the count from before.
    int alertsSaying(const QString& text) const
    {
        int count = 0;
        // The comparison is added as 0 or 1, so calls of another kind or with another text add
        // nothing.
        for (const auto& call : presenter->calls())
            count += call.kind == QLatin1String("alert") && call.text == text;
        return count;
    }
    // Names of the sets the step would hand on, in its order. A set that is marked but hidden by
    // the search doesn't appear.
    QStringList outputNames(const KXTapeSetSelectionWizardStep& step) const
    {
        QStringList names;
        for (const KXTapeSetRef& set : step.tapeSets())
            names.append(set->name());
        return names;
    }
    // The path {0} is the first set and {0, 1} the second tape below it. The ASSERT leaves only
    // this helper, so after a failed selection the test goes on with the failure recorded.
    void select(KXTapeSetSelectionWizardStep& step, KPIndexPath path)
    {
        ASSERT_TRUE(step.placeholderTreeController()->setSelectionIndexPaths({path}));
    }

    KXLibraryFixture library;
    // Owned by KPPresenter and valid until TearDown takes the presenter out.
    KPScriptedPresenter* presenter = nullptr;
    KXProjectInfoRef project;
    std::shared_ptr<KXTestChangerModel> model = std::make_shared<KXTestChangerModel>();
};

} // namespace

TEST_F(KXTapeSetSelectionTest, AMarkedSetIsKeptOnlyWhenTheTotalFitsItsUsableCapacity)
{
    // Usable: (1 - mean fill) x free capacity x 0.800000011920929; LTO-5 holds 1.5 TB, LTO-6 2.5 TB.
    struct Case
    {
        const char* name;
        // Fills the new, empty set of the case with its tapes.
        std::function<void(KXTapeSetSelectionTest&, const KXTapeSetRef&)> tapes;
        // Without a value no total has been set, which is not the same as zero bytes.
        std::optional<qint64> total;
        // Whether the mark stays. This one value decides the expected alerts, check state, output
        // and Continue.
        bool kept;
    };
    const auto lto5 = [](KXTapeSetSelectionTest& t, const KXTapeSetRef& set) { t.addTape(set, "A00001L5", 5); };
    const auto lto6 = [](KXTapeSetSelectionTest& t, const KXTapeSetRef& set) { t.addTape(set, "A00001L6", 6); };
    const auto none = [](KXTapeSetSelectionTest&, const KXTapeSetRef&) {};
    const auto offline = [](KXTapeSetSelectionTest& t, const KXTapeSetRef& set) { t.addTape(set, "A00001L5", 5, false); };
    const auto full = [](KXTapeSetSelectionTest& t, const KXTapeSetRef& set) { t.addTape(set, "A00001L5", 5, true, true); };
    const auto lto5AndFull = [](KXTapeSetSelectionTest& t, const KXTapeSetRef& set) {
        t.addTape(set, "A00001L5", 5);
        t.addTape(set, "A00002L5", 5, true, true);
    };
    // The totals lie on both sides of the limit. The factor is 0.8 as a float holds it: 1.5 TB
    // times it is 1,200,000,017,881.39 bytes, so a total ending in 881 fits and one ending in 882
    // doesn't. For LTO-6 the limit is 2,000,000,029,802.32 bytes.
    const Case cases[] = {
        {"at the usable capacity", lto5, 1'200'000'017'881LL, true},
        {"one byte more", lto5, 1'200'000'017'882LL, false},
        {"LTO-6 at its capacity", lto6, 2'000'000'029'802LL, true},
        {"LTO-6 one byte more", lto6, 2'000'000'029'803LL, false},
        {"a full tape adds nothing", lto5AndFull, 1'200'000'017'882LL, false},
        {"no total on no tapes", none, std::nullopt, true},
        {"no tapes", none, 1, false},
        {"offline tapes only", offline, 1, false},
        {"full tapes only", full, 1, false},
    };
    for (const Case& c : cases) {
        // Adds the case's name to a failure, which would otherwise show only the line in the loop.
        SCOPED_TRACE(c.name);
        const KXTapeSetRef set = addSet(c.name);
        c.tapes(*this, set);
        auto step = makeStep({set});
        // The total has to be there before the row is marked, because marking is what starts the
        // test of the capacity.
        step->setDataByteCount(c.total);
        // Scripted only where a refusal is expected. An answer for a set that fits would stay
        // unused and fail the test in TearDown.
        if (!c.kept)
            presenter->answerAlert(kKXDoesNotFit, KPAlertFirstButtonReturn);
        // The presenter keeps its calls over all the cases, so only the difference belongs to this
        // one.
        const int before = alertsSaying(kKXDoesNotFit);
        // The alert and the undoing of the mark happen within this call, so the state can be
        // checked right after it.
        step->tapeSetRows()[0]->setEnabled(1);
        EXPECT_EQ(alertsSaying(kKXDoesNotFit) - before, c.kept ? 0 : 1);
        EXPECT_EQ(step->tapeSetRows()[0]->enabled(), c.kept ? 1 : 0);
        EXPECT_EQ(outputNames(*step), c.kept ? QStringList{QString::fromLatin1(c.name)} : QStringList());
        EXPECT_EQ(step->canProceedToNextStep(), c.kept);
    }
}

TEST_F(KXTapeSetSelectionTest, ReturningWithALargerTotalTestsTheMarkedSetsAgain)
{
    const KXTapeSetRef small = addSet("Small");
    addTape(small, "A00001L5", 5);
    const KXTapeSetRef large = addSet("Large");
    addTape(large, "A00001L6", 6);
    auto step = makeStep({small, large});
    // 1.0 TB is below the usable 1.2 TB of the LTO-5 set and the 2.0 TB of the LTO-6 set, so both
    // marks stay without an alert.
    step->setDataByteCount(1'000'000'000'000LL);
    step->tapeSetRows()[0]->setEnabled(1);
    step->tapeSetRows()[1]->setEnabled(1);
    ASSERT_EQ(outputNames(*step), (QStringList{QStringLiteral("Small"), QStringLiteral("Large")}));

    // 1.5 TB is too much for Small but not for Large. The total is compared with each set by
    // itself: together they would have about 3.2 TB, and Small is dropped all the same.
    step->setDataByteCount(1'500'000'000'000LL);
    presenter->answerAlert(kKXDoesNotFit, KPAlertFirstButtonReturn);
    // Tests only the sets that are marked and removes the mark from those that no longer fit. A
    // single alert is expected, for Small.
    step->retestMarkedTapeSets();
    EXPECT_EQ(outputNames(*step), QStringList{QStringLiteral("Large")});
    EXPECT_EQ(step->tapeSetRows()[0]->enabled(), 0);
}

TEST_F(KXTapeSetSelectionTest, TheSearchKeepsNameOrStatusMatchesAndHidesMarkedSetsFromTheOutput)
{
    const KXTapeSetRef feature = addSet("Feature");
    addTape(feature, "A00001L5", 5);
    addTape(feature, "A00002L5", 5, false);
    const KXTapeSetRef dailies = addSet("Dailies");
    auto step = makeStep({feature, dailies});
    // The offline tape is counted in the total but not as online. This text also serves the search
    // further down.
    EXPECT_EQ(step->tapeSetRows()[0]->valueForKey(QStringLiteral("statusText")).toString(),
              QStringLiteral("1 of 2 tapes online"));
    // The tapes are listed below their set in identifier order, without check boxes.
    const QList<XBPlaceholderRef> tapeRows = step->tapeSetRows()[0]->children();
    ASSERT_EQ(tapeRows.size(), 2);
    EXPECT_EQ(tapeRows[1]->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("A00002L5"));
    EXPECT_FALSE(tapeRows[0]->valueForKey(QStringLiteral("showsCheckBox")).toBool());
    presenter->answerAlert(kKXDoesNotFit, KPAlertFirstButtonReturn); // nothing fits a set without tapes
    // One byte is enough to tell the sets apart: Feature has an online tape with room, Dailies has
    // no tape at all.
    step->setDataByteCount(1);
    step->tapeSetRows()[0]->setEnabled(1);
    // Dailies is refused and uses up the scripted answer, so Feature is the only marked set from
    // here on.
    step->tapeSetRows()[1]->setEnabled(1);

    step->setSearchString(QStringLiteral("DAIL"));
    // The search finds Dailies whatever the case of the letters, but it isn't marked. Feature is
    // marked but not listed, so nothing is left to continue with.
    EXPECT_TRUE(step->tapeSets().isEmpty());
    EXPECT_FALSE(step->canProceedToNextStep());
    step->setSearchString(QStringLiteral("1 OF 2"));
    // Matches the status text of Feature, not its name. Its mark survived the search before, so it
    // is in the output again without being marked anew.
    EXPECT_EQ(outputNames(*step), QStringList{QStringLiteral("Feature")});
    EXPECT_TRUE(step->canProceedToNextStep());
}

TEST_F(KXTapeSetSelectionTest, TheSheetMakesANewSetOrAddsToTheEditedOne)
{
    // The tapes belong to no set at first, so the sheet can offer all three in the regular slots.
    for (const char* identifier : {"A00001L5", "A00002L5", "A00003L6", "A00009L5"})
        library.insert<KXTape>(QStringLiteral("Tape"))->setIdentifier(QString::fromLatin1(identifier));
    // Assigned directly, without an announcement, which is enough because no step exists yet to
    // follow the model.
    model->changers = {std::make_shared<KXChanger>(
        QStringLiteral("Virtual Changer"), QStringLiteral("changer0"),
        QList<KXTapeSlotRef>{kxSelectionSlot("Drive0", KXTapeSlot::kDriveType, "A00009L5"),
                             kxSelectionSlot("Slot1", KXTapeSlot::kRegularSlotType, "A00001L5"),
                             kxSelectionSlot("Slot2", KXTapeSlot::kRegularSlotType, "A00002L5"),
                             kxSelectionSlot("Slot3", KXTapeSlot::kRegularSlotType, "A00003L6")})};
    auto step = makeStep({});
    QWidget window;
    // Gives the view a window for the sheet to open on.
    step->view()->setParent(&window);

    // A double click on no row: a new set.
    step->editTapeSet();
    ASSERT_TRUE(step->tapeSelectionWizardPanelController());
    // With no row selected there is no set to edit, and this null is what makes the sheet's result
    // a new set.
    EXPECT_FALSE(step->editedTapeSetPlaceholder());
    auto sheetStep = step->tapeSelectionWizardPanelController()->tapeSelectionWizardStepController();
    sheetStep->changerRows()[0]->setEnabled(1);
    // Child 0 is the unknown tape in the drive, so the tapes from the slots begin at 1. Ticking
    // the changer took all three free tapes, and this leaves two for the new set.
    sheetStep->changerRows()[0]->children()[3]->setEnabled(0); // A00003L6
    // Calls the delegate method directly, as Add would, so the test needs no clicks in the sheet.
    step->tapeSelectionWizardDidFinish(*step->tapeSelectionWizardPanelController());
    ASSERT_EQ(step->tapeSetRows().size(), 1);
    const KXTapeSetRef made = step->tapeSetRows()[0]->tapeSet();
    EXPECT_EQ(made->name(), QStringLiteral("Untitled"));
    // The step found the project through the ID it was created with.
    EXPECT_EQ(made->projectInfo(), project);
    EXPECT_EQ(step->tapeSetRows()[0]->countOfChildren(), 2);

    // A tape row selected: its set takes the tape; the new row comes last.
    select(*step, {0, 1});
    step->editTapeSet();
    // The selected row is a tape, and the step goes up to the set above it.
    EXPECT_EQ(step->editedTapeSetPlaceholder(), step->tapeSetRows()[0]);
    // Fetched again, because editing opened the sheet anew and the ticks must be set in its
    // current step.
    sheetStep = step->tapeSelectionWizardPanelController()->tapeSelectionWizardStepController();
    // The other two tapes belong to the set by now, so only A00003L6 is ticked and added.
    sheetStep->changerRows()[0]->children()[3]->setEnabled(1);
    step->tapeSelectionWizardDidFinish(*step->tapeSelectionWizardPanelController());
    QStringList names;
    for (const XBPlaceholderRef& row : step->tapeSetRows()[0]->children())
        names.append(row->valueForKey(QStringLiteral("name")).toString());
    EXPECT_EQ(names, (QStringList{QStringLiteral("A00001L5"), QStringLiteral("A00002L5"), QStringLiteral("A00003L6")}));
    // The window was declared after the step and is destroyed before it. Qt deletes a widget's
    // children with it, so the view is taken out first.
    step->view()->setParent(nullptr);
    kxWizardWaitFor([] { return KXWizardViewController::openWizardCount() == 0; }, 2000);
}

TEST_F(KXTapeSetSelectionTest, DeletingAsksFirstAndRemovesTheTapeOrTheSet)
{
    const KXTapeSetRef set = addSet("Feature");
    const KXTapeRef first = addTape(set, "A00001L5", 5);
    addTape(set, "A00002L5", 5);
    auto step = makeStep({set});
    // The scripted answers are found by these texts, so the names of tape and set must appear in
    // them exactly as in the alert.
    const QString removeTape = QStringLiteral("Do you really want to remove the tape \"A00001L5\" from set \"Feature\"?");
    const QString deleteSet = QStringLiteral("Do you really want to delete the tape set\"Feature\"?");

    select(*step, {0, 0});
    // The second button refuses, and the set must keep both tapes.
    presenter->answerAlert(removeTape, KPAlertSecondButtonReturn);
    step->deleteSelectedItem();
    EXPECT_EQ(set->tapes().size(), 2);
    // The refusal left the selection in place, so the same tape is asked about again, and the
    // first button confirms this time.
    presenter->answerAlert(removeTape, KPAlertFirstButtonReturn);
    step->deleteSelectedItem();
    EXPECT_EQ(set->tapes().size(), 1);
    EXPECT_EQ(step->tapeSetRows()[0]->countOfChildren(), 1);
    // Only the link to the set is gone. The tape itself must stay in the library, as the same
    // object.
    EXPECT_EQ(XMManagedObjectContext::tapeWithIdentifier(library.context.get(), QStringLiteral("A00001L5")), first);

    select(*step, {0});
    presenter->answerAlert(deleteSet, KPAlertFirstButtonReturn);
    step->deleteSelectedItem();
    // Lets the context deliver the deletion to its observers before the rows are read.
    library.context->processPendingChanges();
    EXPECT_TRUE(step->tapeSetRows().isEmpty());
    // Stops here if no alert was recorded, since last() on an empty list is not allowed.
    ASSERT_FALSE(presenter->calls().isEmpty());
    const KPAlert& asked = presenter->calls().last().alert;
    EXPECT_EQ(asked.buttons, (QStringList{QStringLiteral("Delete"), QStringLiteral("Cancel")}));
    EXPECT_EQ(asked.defaultButton, -1);
    EXPECT_EQ(asked.informativeText, QStringLiteral("Deleting tape sets can not be undone"));
}
