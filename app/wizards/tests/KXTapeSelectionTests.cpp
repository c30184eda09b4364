// The tape selection sheet over changer models built in the test: ticking changers and tapes,
// the rows a changer gives, the subtitle, rebuilds, the overlay and the sheet's two buttons.
#include "app/wizards/KXTapePlaceholders.h"
#include "app/wizards/KXTapeSelectionWizard.h"
#include "app/wizards/KXTapeSelectionWizardStep.h"
#include "app/wizards/KXWizardSheetController.h"
#include "app/wizards/tests/KXTapeTestSupport.h"
#include "app/wizards/tests/KXWizardTestSupport.h"
#include "model/KXChanger.h"
#include "model/KXTape.h"
#include "model/KXTapeSet.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXTapeSlot.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPPresenter.h"
#include "ui/kit/KIPlaceholderViews.h"
#include "utilities/views/KUWhiteIntermProgIndicatorView.h"

#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

class KXTapeSelectionTest : public ::testing::Test
{
protected:
    // The library gets a tape for each label found in the changer, including the one in the drive,
    // so a row shown as unknown is not due to a tape missing from the library.
    void SetUp() override
    {
        for (const char* identifier : {"A00001L5", "A00002L5", "A00003L6", "A00009L5"}) {
            auto tape = library.insert<KXTape>(QStringLiteral("Tape"));
            tape->setIdentifier(QString::fromLatin1(identifier));
        }
        auto set = library.insert<KXTapeSet>(QStringLiteral("TapeSet"));
        set->setName(QStringLiteral("Feature"));
        // Looks the tape up in the context, which works only after the loop above has inserted it.
        // With it in a set, ticking the changer must pass over A00003L6.
        set->addTapesObject(tape("A00003L6"));
        // The changer is in place before a test creates its step, so the rows exist from the
        // start.
        model->setChangers({changer()});
    }
    // "Virtual Changer": the drive holds A00009L5, slots 1 to 3 the other tapes (A00003L6 in a
    // set), slot 4 and the mail slot empty, slot 5 a tape without a label.
    static KXChangerRef changer()
    {
        // Builds a new changer on each call. Of the eight slots, Drive1, Slot4 and MailSlot0 are
        // empty and should give no rows.
        return std::make_shared<KXChanger>(
            QStringLiteral("Virtual Changer"), QStringLiteral("changer0"),
            QList<KXTapeSlotRef>{kxSelectionSlot("Drive0", KXTapeSlot::kDriveType, "A00009L5"),
                                 kxSelectionSlot("Drive1", KXTapeSlot::kDriveType, nullptr),
                                 kxSelectionSlot("Slot1", KXTapeSlot::kRegularSlotType, "A00001L5"),
                                 kxSelectionSlot("Slot2", KXTapeSlot::kRegularSlotType, "A00002L5"),
                                 kxSelectionSlot("Slot3", KXTapeSlot::kRegularSlotType, "A00003L6"),
                                 kxSelectionSlot("Slot4", KXTapeSlot::kRegularSlotType, nullptr),
                                 kxSelectionSlot("Slot5", KXTapeSlot::kRegularSlotType, ""),
                                 kxSelectionSlot("MailSlot0", KXTapeSlot::kMailSlotType, nullptr)});
    }
    KXTapeRef tape(const char* identifier) const
    {
        return XMManagedObjectContext::tapeWithIdentifier(library.context.get(), QString::fromLatin1(identifier));
    }
    // A failed creation is reported by the EXPECT, but the null pointer is still returned, because
    // ASSERT can't be used in a function with a result.
    std::shared_ptr<KXTapeSelectionWizardStep> makeStep()
    {
        auto step = KXTapeSelectionWizardStep::create(model->source(), library.context.get());
        EXPECT_TRUE(step);
        return step;
    }
    // Reads the names through key-value coding, the one way that works alike for tape rows and
    // unknown rows.
    static QStringList names(const XBPlaceholderRef& row)
    {
        QStringList out;
        for (const XBPlaceholderRef& child : row->children())
            out.append(child->valueForKey(QStringLiteral("name")).toString());
        return out;
    }
    // Sorted, so that the comparisons don't depend on the order in which the step returns the
    // ticked tapes.
    static QStringList tapeNames(const KXTapeSelectionWizardStep& step)
    {
        QStringList out;
        for (const KXTapeRef& tape : step.tapes())
            out.append(tape->identifier());
        out.sort();
        return out;
    }
    // Unknown rows are of another type and fail the cast, so only tapes that were recognised can
    // be found. Without a match the result is null, which callers must not use.
    static std::shared_ptr<KXTapePlaceholder> tapeRow(const XBPlaceholderRef& changer, const char* identifier)
    {
        for (const XBPlaceholderRef& child : changer->children())
            if (auto row = std::dynamic_pointer_cast<KXTapePlaceholder>(child); row && row->tape()->identifier() == identifier)
                return row;
        return nullptr;
    }

    KXLibraryFixture library;
    std::shared_ptr<KXTestChangerModel> model = std::make_shared<KXTestChangerModel>();
};

} // namespace

TEST_F(KXTapeSelectionTest, AChangerListsItsOccupiedDrivesThenItsOccupiedSlots)
{
    auto step = makeStep();
    ASSERT_EQ(step->changerRows().size(), 1);
    const auto row = step->changerRows()[0];
    // Five rows come from eight slots. The first Unknown is the tape in Drive0, the last one the
    // tape without a label in Slot5.
    EXPECT_EQ(names(row), (QStringList{QStringLiteral("Unknown"), QStringLiteral("A00001L5"), QStringLiteral("A00002L5"),
                                       QStringLiteral("A00003L6"), QStringLiteral("Unknown")}));
    // The library knows A00009L5, but in a drive it still gets the unknown kind of row.
    EXPECT_TRUE(std::dynamic_pointer_cast<KXUnknownTapePlaceholder>(row->children()[0]));
    // One fetch serves the whole changer, instead of one for each slot. The counter goes to 2
    // further down, once the changers have been replaced.
    EXPECT_EQ(step->tapeFetchCount(), 1u);
    EXPECT_FALSE(step->canProceedToNextStep());

    // Drives alone give nothing to tick.
    model->setChangers(
        {std::make_shared<KXChanger>(QStringLiteral("Drives"), QStringLiteral("changer1"),
                                     QList<KXTapeSlotRef>{kxSelectionSlot("Drive0", KXTapeSlot::kDriveType, "A00009L5")})});
    ASSERT_EQ(step->changerRows().size(), 1);
    // The changer keeps its row although nothing below it can be ticked.
    EXPECT_FALSE(step->changerRows()[0]->isSelectable());
    EXPECT_EQ(step->tapeFetchCount(), 2u);
}

TEST_F(KXTapeSelectionTest, TickingAChangerTicksItsFreeTapesAndUntickingUnticksThemAll)
{
    auto step = makeStep();
    const auto row = step->changerRows()[0];
    row->setEnabled(1);
    // A00003L6 belongs to a set and the two unknown rows can't be ticked, which leaves two of the
    // five rows.
    EXPECT_EQ(tapeNames(*step), (QStringList{QStringLiteral("A00001L5"), QStringLiteral("A00002L5")}));
    // The changer counts as fully on, not mixed, although the tape of the set is off.
    EXPECT_EQ(row->enabled(), 1);
    EXPECT_TRUE(step->canProceedToNextStep());

    // One tape off: the changer is mixed; the tape of the set ticked by hand: on again.
    tapeRow(row, "A00002L5")->setEnabled(0);
    // The changer's state follows its tapes: with one of the two free ones off, it reads -1, the
    // mixed state.
    EXPECT_EQ(row->enabled(), -1);
    EXPECT_EQ(tapeNames(*step), QStringList{QStringLiteral("A00001L5")});
    tapeRow(row, "A00002L5")->setEnabled(1);
    EXPECT_EQ(row->enabled(), 1);
    tapeRow(row, "A00003L6")->setEnabled(1);
    // The set's tape can be ticked by itself. With it on next to both free tapes the changer reads
    // as mixed.
    EXPECT_EQ(row->enabled(), -1);

    // A click that would make the changer mixed turns it on.
    row->setEnabled(-1);
    EXPECT_EQ(row->enabled(), 1);
    row->setEnabled(0);
    EXPECT_TRUE(step->tapes().isEmpty());
    // Ticking the changer passes over the tape of the set, but unticking it clears that tape too;
    // otherwise it would stay selected under a changer that is off.
    EXPECT_EQ(tapeRow(row, "A00003L6")->enabled(), 0);
    EXPECT_FALSE(step->canProceedToNextStep());
}

TEST_F(KXTapeSelectionTest, ChangesOfTheChangersClearTheTicksAndTheOverlayFollowsLaterUpdates)
{
    // Written straight to the member, so nothing is announced. The step finds an update under way
    // when it is created and doesn't spin for it.
    model->updating = true; // already reading when the sheet opens
    auto step = makeStep();
    EXPECT_FALSE(step->progressIndicatorView()->isSpinning());
    step->changerRows()[0]->setEnabled(1);
    ASSERT_EQ(step->tapes().size(), 2);
    // Index 7 is just before the mail slot. The new slot is empty and adds no row, and still the
    // ticks are dropped, since any change of the slots builds the rows anew.
    model->changers[0]->insertObjectInSlotsAtIndex(kxSelectionSlot("Slot6", KXTapeSlot::kRegularSlotType, nullptr), 7);
    EXPECT_TRUE(step->tapes().isEmpty());
    EXPECT_EQ(step->changerRows()[0]->enabled(), 0);

    // Ends the update that was under way from the start, so that the next call is a real change
    // from off to on and the overlay has something to follow.
    model->setUpdating(false);
    model->setUpdating(true);
    EXPECT_TRUE(step->progressIndicatorView()->isSpinning());
    model->setUpdating(false);
    EXPECT_FALSE(step->progressIndicatorView()->isSpinning());
    EXPECT_TRUE(step->updateOverlayView()->isHidden());

    step->reloadChangers();
    step->resetChanger();
    // Reloading and resetting reach the model as two different requests: one update counted, and
    // one entry in its list of resets.
    EXPECT_EQ(model->updates, 1);
    EXPECT_EQ(model->resets.size(), 1);
    // No changer: the outline shows the base's overlay text.
    model->setChangers({});
    EXPECT_TRUE(step->changerRows().isEmpty());
    // The step returns a plain tree view, so the cast also checks that it is the kind that can
    // show a text when it has no rows.
    auto* overlay = dynamic_cast<KIPlaceholderOverlayOutlineView*>(step->outlineView());
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->showPlaceholder());
    EXPECT_EQ(overlay->placeholderString(), QStringLiteral("No clips found"));
}

// Tells which sheets finished with "Add".
class KXRecordingTapeSelectionDelegate : public KXTapeSelectionWizardDelegate
{
public:
    // Counts the calls, so a second message for the same sheet would be noticed as well.
    int finished = 0;
    QList<KXTapeRef> tapes;
    void tapeSelectionWizardDidFinish(KXTapeSelectionWizard& wizard) override
    {
        ++finished;
        // Taken during the call, while the wizard is there to be asked; the test reads the list
        // after the sheet has closed.
        tapes = wizard.selectedTapes();
    }
};

TEST_F(KXTapeSelectionTest, AddTellsTheDelegateAndCancelDoesNot)
{
    KPPresenter::install(std::make_unique<KPScriptedPresenter>());
    QWidget window;
    KXRecordingTapeSelectionDelegate delegate;
    // Cancel goes first. The delegate is shared by both rounds, so the count must be 0 after the
    // first and 1 after the second.
    for (const bool add : {false, true}) {
        auto wizard = std::make_shared<KXTapeSelectionWizard>();
        wizard->setDelegate(&delegate);
        ASSERT_TRUE(wizard->startTapeSelectionWizard(&window, model->source(), library.context.get()));
        KXWizardSheetController& sheet = *wizard->wizardSheetController();
        EXPECT_EQ(sheet.title(), QStringLiteral("Select Tapes to add to the Tape Set"));
        EXPECT_EQ(sheet.subTitle(), QStringLiteral("0 tape selected"));
        EXPECT_EQ(sheet.nextButton()->text(), QStringLiteral("Add"));
        wizard->tapeSelectionWizardStepController()->changerRows()[0]->setEnabled(1);
        // One tick on the changer selects its two free tapes, and the subtitle follows at once.
        EXPECT_EQ(sheet.subTitle(), QStringLiteral("2 tapes selected"));
        if (add)
            sheet.nextStep();
        else
            sheet.previousStep();
        // Closing takes the event loop, so the sheet is given time to go away before the
        // delegate's count is read.
        EXPECT_TRUE(kxWizardWaitFor([&] { return !sheet.isSheetShown(); }, 5000));
        EXPECT_EQ(delegate.finished, add ? 1 : 0);
    }
    EXPECT_EQ(delegate.tapes.size(), 2);
    // The window and the delegate are locals of this test and must outlive the wizards that point
    // to them.
    kxWizardWaitFor([] { return KXWizardViewController::openWizardCount() == 0; }, 5000);
    // Takes the scripted presenter out again, so that it doesn't stay in force for the tests that
    // follow.
    KPPresenter::install(nullptr);
}

TEST_F(KXTapeSelectionTest, ChangerRowsAreTallerAndEveryRowHasARefreshButton)
{
    auto step = makeStep();
    QTreeView* outline = step->outlineView();
    // The view needs a size and must be shown, or the cell clicked below would have no valid
    // rectangle.
    outline->resize(900, 400);
    outline->show();
    const QModelIndex changer = outline->model()->index(0, 0);
    // Row 0 under the changer is the unknown tape in the drive, so row 1 is the first real one,
    // A00001L5.
    const QModelIndex tape = outline->model()->index(1, 0, changer);
    EXPECT_EQ(outline->itemDelegateForIndex(changer)->sizeHint(QStyleOptionViewItem(), changer).height(), 48);
    EXPECT_EQ(outline->itemDelegateForIndex(tape)->sizeHint(QStyleOptionViewItem(), tape).height(), 30);

    // The refresh button sits in the last column, whatever the number of columns.
    const int refresh = outline->model()->columnCount() - 1;
    const QRect cell = outline->visualRect(outline->model()->index(1, refresh, changer));
    ASSERT_TRUE(cell.isValid());
    // Sent to the viewport, because visualRect() gives its rectangle in viewport coordinates.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, cell.center());
    // Creating the step asks for no update, so the one counted here comes from the click.
    EXPECT_EQ(model->updates, 1);
}
