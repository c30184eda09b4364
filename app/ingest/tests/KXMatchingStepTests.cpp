/*
 * Checks the step that matches candidates to clips: the rows it builds, its status text and
 * colour, whether it may proceed, and the list it puts out. A subclass replaces the rules for
 * matches and duplicates with comparisons of names, so a case can be written as a few short texts.
 * makeStep() inserts the clips C0, C1 and so on into a library, and load() sets the candidates and
 * matches them at once. The tests then read the step and its rows, where a clip with several
 * candidates has a row with children.
 */
#include "app/ingest/KXMatchingWizardStepController.h"
#include "model/KXVideoClip.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/ui/KPArrayController.h"

#include <QLabel>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Candidates are texts "<clip name>#<n>"; a clip matches those of its name. Clips whose names
// are in `duplicates` are duplicates of each other.
class KXTestMatchingStep : public KXMatchingWizardStepController
{
public:
    bool resourceOwnerMatchesObject(const KXResourceOwnerRef& owner, const QVariant& candidate) const override
    {
        // "C0#2" is cut to "C0", and a text without "#" is taken whole. Whole names are compared,
        // so "C1" doesn't match the clip C10.
        return candidate.toString().section(QLatin1Char('#'), 0, 0) == owner->name();
    }
    bool resourceOwnerIsDuplicateToResourceOwner(const KXResourceOwnerRef& a, const KXResourceOwnerRef& b) const override
    {
        // The order of the two clips doesn't matter, and a clip named in the set is also a
        // duplicate of itself.
        return duplicates.contains(a->name()) && duplicates.contains(b->name());
    }
    bool allowsMultipleEnabledChildren() const override { return multiple; }
    bool allowsDuplicateClips() const override { return allowDuplicates; }
    QSet<QString> duplicates;
    bool multiple = false;
    bool allowDuplicates = false;
};

struct KXMatchingStepFixture : ::testing::Test
{
    std::shared_ptr<KXTestMatchingStep> makeStep(int clips)
    {
        QList<KXResourceOwnerRef> owners;
        for (int i = 0; i < clips; ++i) {
            auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
            clip->setName(QStringLiteral("C%1").arg(i));
            owners.append(clip);
        }
        auto step = std::make_shared<KXTestMatchingStep>();
        step->initWithResourceOwners(owners);
        // The order of arrangedObjects() depends on these descriptors; the test that expects mixed
        // rows first reads its row from there.
        step->placeholderArrayController()->setSortDescriptors(step->defaultSortDescriptors());
        return step;
    }
    static void load(KXTestMatchingStep& step, const QStringList& candidates)
    {
        QVariantList values;
        for (const QString& candidate : candidates)
            values.append(candidate);
        step.setMatchCandidates(values);
        // Called directly instead of through setNeedsRematch(), so the results are ready on return
        // without running the event loop.
        step.rematch();
    }
    // The clips are inserted here. As a fixture member it outlives the steps, which are local to
    // the tests.
    KXLibraryFixture library;
};

TEST_F(KXMatchingStepFixture, StatusTable)
{
    // "X" matches no clip. In the third case C0 to C4 have a match and C5 to C7 have none, which
    // gives 5 of 8 and 3 without a match: a warning, but the step may proceed. With no match at
    // all it may not. Having no candidates also blocks the step, yet keeps the neutral colour.
    struct Case
    {
        const char* what;
        int clips;
        QStringList candidates;
        QString text;
        QColor color;
        bool proceeds;
    } cases[] = {
        {"no candidates", 3, {}, "No candidates to match.", KXMatchingWizardStepController::neutralColor(), false},
        {"all matched", 3, {"C0", "C1", "C2"}, "Matching 3 of 3 clips.", KXMatchingWizardStepController::neutralColor(), true},
        {"five of eight",
         8,
         {"C0", "C1", "C2", "C3", "C4", "X"},
         "Matching 5 of 8 clips, 3 have no match.",
         KXMatchingWizardStepController::warningColor(),
         true},
        {"none matched", 2, {"X"}, "Matching 0 of 2 clips, 2 have no match.", KXMatchingWizardStepController::errorColor(), false},
    };
    for (const Case& c : cases) {
        auto step = makeStep(c.clips);
        load(*step, c.candidates);
        EXPECT_EQ(step->statusText(), c.text) << c.what;
        EXPECT_EQ(step->statusColor(), c.color) << c.what;
        EXPECT_EQ(step->canProceedToNextStep(), c.proceeds) << c.what;
        // A row can be selected exactly when a candidate was found for it, and the output holds
        // the matched rows alone: 5 entries for the eight clips of the third case.
        for (const KXMatchingPlaceholderRef& row : step->matchingPlaceholders())
            EXPECT_EQ(row->isSelectable(), row->matchedObject().isValid()) << c.what;
        EXPECT_EQ(step->output().value(KXMatchingWizardStepController::selectedPlaceholdersKey).toList().size(),
                  step->numberOfMatchingPlaceholders())
            << c.what;
    }
    // The exact status colours.
    EXPECT_EQ(KXMatchingWizardStepController::neutralColor(), QColor::fromRgbF(0.92f, 0.953f, 0.952f));
    EXPECT_EQ(KXMatchingWizardStepController::errorColor(), QColor::fromRgbF(0.947f, 0.701f, 0.707f));
    EXPECT_EQ(KXMatchingWizardStepController::warningColor(), QColor::fromHsvF(0.12f, 0.9f, 1.0f));
}

TEST_F(KXMatchingStepFixture, ThreeCandidatesSingleAndMultipleChoice)
{
    auto step = makeStep(2);
    // C0 gets three candidates and so a row with three children; C1 gets one.
    load(*step, {"C0#1", "C0#2", "C0#3", "C1"});
    // Mixed rows first.
    const auto first =
        kpObjectFromValue<KXCompoundMatchingPlaceholder>(step->placeholderArrayController()->arrangedObjects().value(0));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->children().size(), 3);
    // -1 is the mixed state: one of the three children is ticked. The parent's own box is off, so
    // the choice is made on the children.
    EXPECT_EQ(first->enabled(), -1);
    EXPECT_FALSE(first->isCheckBoxEnabled());
    EXPECT_TRUE(KXCompoundMatchingPlaceholder::isMultipleValuesMarker(first->matchedObject()));
    EXPECT_EQ(first->matchingIndicator(), QString(QChar(0x21C9)));
    EXPECT_EQ(first->children()[0]->enabled(), 1);
    EXPECT_EQ(first->children()[1]->enabled(), 0);
    // C0 is reported under multiple match and not as matching, which leaves C1 as the 1 of 2.
    EXPECT_EQ(step->statusText(), QStringLiteral("Matching 1 of 2 clips, 1 have multiple match."));
    // Ticking the third unticks the first; the output has only the ticked child, which finds its clip
    // through its parent.
    first->children()[2]->setEnabled(1);
    EXPECT_EQ(first->children()[0]->enabled(), 0);
    // Still mixed, as the tick has moved from one child to another and two of the three remain
    // off.
    EXPECT_EQ(first->enabled(), -1);
    const QVariantList output = step->output().value(KXMatchingWizardStepController::selectedPlaceholdersKey).toList();
    // One entry is the ticked child of C0, the other the row of C1.
    ASSERT_EQ(output.size(), 2);
    const auto child = kpObjectFromValue<KXMatchingPlaceholder>(output[0]);
    EXPECT_EQ(child->matchedObject().toString(), QStringLiteral("C0#3"));
    EXPECT_EQ(child->effectiveResourceOwner()->name(), QStringLiteral("C0"));

    auto multiple = makeStep(1);
    // Set before load(), so that the match already runs with several choices allowed. All three
    // children are then ticked, which makes the parent 1 instead of -1 and puts three entries into
    // the output for one clip.
    multiple->multiple = true;
    load(*multiple, {"C0#1", "C0#2", "C0#3"});
    const auto row = std::dynamic_pointer_cast<KXCompoundMatchingPlaceholder>(multiple->matchingPlaceholders().value(0));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->enabled(), 1);
    EXPECT_EQ(multiple->output().value(KXMatchingWizardStepController::selectedPlaceholdersKey).toList().size(), 3);
}

TEST_F(KXMatchingStepFixture, DuplicatesForbiddenAndAllowed)
{
    for (const bool allowed : {false, true}) {
        auto step = makeStep(3);
        step->duplicates = {QStringLiteral("C0"), QStringLiteral("C2")};
        step->allowDuplicates = allowed;
        // makeStep() initialised the step while the duplicate set was empty, so the rows are
        // created again under the new set and flag.
        step->createPlaceholders();
        load(*step, {"C0", "C1", "C2"});
        EXPECT_EQ(step->numberOfDuplicatePlaceholders(), 2);
        for (const KXMatchingPlaceholderRef& row : step->matchingPlaceholders()) {
            const bool duplicate = row->resourceOwner()->name() != QLatin1String("C1");
            EXPECT_EQ(row->isDuplicate(), duplicate);
            if (duplicate) {
                // The flag decides the colour and whether the row can be selected; the tick stays
                // in both passes.
                EXPECT_EQ(row->textColor(), allowed ? KXMatchingWizardStepController::warningColor() : QColor(Qt::red));
                EXPECT_EQ(row->isSelectable(), allowed);
                EXPECT_EQ(row->enabled(), 1); // keeps the run's tick
            }
        }
        // The status below has the same text and colour in both passes, so whether the step can go
        // on has to be read from these two methods.
        EXPECT_EQ(step->canStartMatching(), allowed);
        EXPECT_EQ(step->canProceedToNextStep(), allowed);
        EXPECT_EQ(
            step->statusText(),
            QStringLiteral("2 duplicate clips in selected folder. Refine matching options or choose a different folder."));
        EXPECT_EQ(step->statusColor(), KXMatchingWizardStepController::errorColor());
    }
}

TEST_F(KXMatchingStepFixture, SearchRebuildsRowsAndHidesThemFromTheOutput)
{
    auto step = makeStep(12);
    QStringList candidates;
    for (int i = 0; i < 12; ++i)
        candidates.append(QStringLiteral("C%1").arg(i));
    load(*step, candidates);
    step->matchingPlaceholders().value(1)->setEnabled(0); // C1 unticked by hand
    // The search ignores case and finds the text inside a name. It builds the rows anew, so C1 is
    // ticked again; had the untick survived, the output would have 2 entries.
    step->setSearchString(QStringLiteral("c1"));          // C1, C10, C11
    const QVariantList output = step->output().value(KXMatchingWizardStepController::selectedPlaceholdersKey).toList();
    EXPECT_EQ(output.size(), 3); // the manual untick is lost with the rebuild
    // The total counts the rows found by the search, so it says 3 of 3 and not 3 of 12.
    EXPECT_EQ(step->statusText(), QStringLiteral("Matching 3 of 3 clips."));
    step->setSearchString(QString());
    EXPECT_EQ(step->output().value(KXMatchingWizardStepController::selectedPlaceholdersKey).toList().size(), 12);
}

TEST_F(KXMatchingStepFixture, RematchRequestsCoalesce)
{
    auto step = makeStep(2);
    // A candidate for one of the two clips, so the match below must end at 1.
    step->setMatchCandidates({QStringLiteral("C0")});
    step->setNeedsRematch();
    step->setNeedsRematch();
    EXPECT_TRUE(step->needsRematch());
    // The requests have only set the mark so far; the matching waits for the event loop.
    EXPECT_EQ(step->numberOfMatchingPlaceholders(), 0);
    // Lets the pending match run. One pass serves both requests and leaves no mark behind.
    QCoreApplication::processEvents();
    EXPECT_FALSE(step->needsRematch());
    EXPECT_EQ(step->numberOfMatchingPlaceholders(), 1);
}

} // namespace
