/*
 * Checks the table and outline step bases through two small subclasses, along with the placeholder
 * rows they list. A row's enabled value is its mark: 0 for unmarked, 1 for marked, -1 for mixed.
 * Marking actions work on highlighted or listed rows and write into the placeholders, which the
 * tests then read directly. The step hears of marks on rows it observes and derives from them
 * whether the wizard may proceed. Views come from layouts registered under the subclasses' names,
 * so a test that needs the table or outline asks for view() first.
 */
#include "app/shell/KXTableHeaderMenuController.h"
#include "app/wizards/KXOutlineWizardStepController.h"
#include "app/wizards/KXPlaceholderItemModels.h"
#include "app/wizards/KXResourceSelectionPlaceholder.h"
#include "app/wizards/KXTableWizardStepController.h"
#include "mediafiles/XBPlaceholder.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPTreeController.h"
#include "ui/kit/KIPlaceholderViews.h"

#include <QAction>
#include <QMenu>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

const KPModelColumns kKXStepTestColumns{{QStringLiteral(" "), KXPlaceholderCheckKeyPath},
                                        {QStringLiteral("Clip"), QStringLiteral("representedObject")}};

// A table step that keeps its marked rows as the concrete steps do and filters by its search text.
class KXTestTableStep : public KXTableWizardStepController
{
    KP_OBJECT(KXTestTableStep)
public:
    // No value and a list are different answers; the list names the clip column and leaves out the
    // check box column, which therefore gets no menu entry.
    std::optional<QStringList> hideableColumnIdentifiers() const override
    {
        return hideable ? std::optional<QStringList>(QStringList{QStringLiteral("representedObject")}) : std::nullopt;
    }
    // An empty search clears the predicate and lists every row again. Otherwise matching ignores
    // case and diacritics: "a" keeps A001 and drops B001.
    void updateSearchString() override
    {
        placeholderArrayController()->setFilterPredicate(
            searchString().isEmpty()
                ? nullptr
                : KPPredicate::predicateWithFormat(QStringLiteral("representedObject contains[cd] %@"), {searchString()}));
    }
    bool hideable = false;
};

class KXTestOutlineStep : public KXOutlineWizardStepController
{
    KP_OBJECT(KXTestOutlineStep)
};

// Registered during static initialization, before a test runs. The cast is to a reference, so an
// owner of the wrong type throws std::bad_cast instead of getting a table built for it.
const KPLayoutRegistration kKXTestTableStepLayout("KXTestTableStep", [](KPResponder& owner) -> QWidget* {
    return KXTableWizardStepController::buildTableView(dynamic_cast<KXTableWizardStepController&>(owner), kKXStepTestColumns);
});
const KPLayoutRegistration kKXTestOutlineStepLayout("KXTestOutlineStep", [](KPResponder& owner) -> QWidget* {
    return KXOutlineWizardStepController::buildOutlineView(dynamic_cast<KXOutlineWizardStepController&>(owner),
                                                           kKXStepTestColumns);
});

QList<XBPlaceholderRef> kxRows(const QStringList& names)
{
    QList<XBPlaceholderRef> rows;
    for (const QString& name : names)
        rows.append(XBPlaceholder::placeholderWithRepresentedObject(name));
    return rows;
}

// Row numbers (1-based) of the marked rows.
QList<int> kxMarkedRows(const QList<XBPlaceholderRef>& rows)
{
    QList<int> marked;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Anything but 0 counts, so a mixed row with -1 would be listed as marked.
        if (rows[i]->enabled() != 0)
            marked.append(int(i + 1));
    }
    return marked;
}

TEST(KXTableWizardStep, MarkingActionsOverFiveRowsWithTheFirstAndThirdHighlighted)
{
    using Action = void (KXTableWizardStepController::*)(QObject*);
    struct Case
    {
        const char* what;
        Action action;
        int startState; // every row's enabled before
        QList<int> marked;
    };
    // The start states are chosen so that each action has something to change. markOnlySelected
    // starts with every row marked and must clear 2, 4 and 5; unmarkOnlySelected starts with none
    // marked and must set exactly those.
    const QList<Case> cases = {
        {"markOnlySelected", &KXTableWizardStepController::markOnlySelected, 1, {1, 3}},
        {"unmarkOnlySelected", &KXTableWizardStepController::unmarkOnlySelected, 0, {2, 4, 5}},
        {"markSelected", &KXTableWizardStepController::markSelected, 0, {1, 3}},
        {"unmarkSelected", &KXTableWizardStepController::unmarkSelected, 1, {2, 4, 5}},
        {"toggleSelected", &KXTableWizardStepController::toggleSelected, 1, {2, 4, 5}},
        {"markAll", &KXTableWizardStepController::markAll, 0, {1, 2, 3, 4, 5}},
        {"unmarkAll", &KXTableWizardStepController::unmarkAll, 1, {}},
    };
    for (const Case& c : cases) {
        auto stepRef = std::make_shared<KXTestTableStep>();
        KXTestTableStep& step = *stepRef;
        const QList<XBPlaceholderRef> rows = kxRows({"A001", "A002", "A003", "A004", "A005"});
        for (const XBPlaceholderRef& row : rows)
            row->setEnabled(c.startState);
        step.setPlaceholders(rows);
        // Controller indexes count from 0 and the expected lists from 1: indexes 0 and 2 are rows
        // 1 and 3.
        step.placeholderArrayController()->setSelectionIndexes({0, 2});
        (step.*c.action)(nullptr);
        EXPECT_EQ(kxMarkedRows(rows), c.marked) << c.what;
    }
}

TEST(KXTableWizardStep, UnselectableAndFilteredRowsKeepTheirState)
{
    auto stepRef = std::make_shared<KXTestTableStep>();
    KXTestTableStep& step = *stepRef;
    const QList<XBPlaceholderRef> rows = kxRows({"A001", "A002", "B001", "B002"});
    // Highlighted below but not selectable, so the toggle must leave its 0 alone.
    rows[0]->setIsSelectable(false);
    step.setPlaceholders(rows);
    step.placeholderArrayController()->setSelectionIndexes({0});
    step.toggleSelected();
    EXPECT_EQ(rows[0]->enabled(), 0);

    // Marked before the search hides it. The search for "a" lists A001 and A002; markAll then
    // marks only A002, as A001 is not selectable, and B002 keeps its mark out of sight, which
    // gives rows 2 and 4.
    rows[3]->setEnabled(1);
    step.setSearchString(QStringLiteral("a"));
    ASSERT_EQ(step.placeholderArrayController()->arrangedObjects().size(), 2);
    step.markAll();
    EXPECT_EQ(kxMarkedRows(rows), (QList<int>{2, 4}));
    step.unmarkOnlySelected();
    EXPECT_EQ(rows[0]->enabled(), 0);
}

TEST(KXTableWizardStep, ProceedingNeedsAListedMarkedRowUnlessSkipped)
{
    auto stepRef = std::make_shared<KXTestTableStep>();
    KXTestTableStep& step = *stepRef;
    const QList<XBPlaceholderRef> rows = kxRows({"A001", "A002", "B001"});
    step.setPlaceholders(rows);
    // Observing is what lets the later setEnabled calls change canProceedToNextStep with no
    // further call to updateButtonStates.
    for (const XBPlaceholderRef& row : rows)
        step.observeMarkedStateOfPlaceholder(row);
    step.updateButtonStates();
    EXPECT_FALSE(step.canProceedToNextStep());
    rows[2]->setEnabled(1);
    EXPECT_TRUE(step.canProceedToNextStep());
    EXPECT_TRUE(step.isAnyPlaceholderSelected());
    // Lists A001 and A002. The marked B001 is hidden now, and a mark that is not listed does not
    // count for proceeding.
    step.setSearchString(QStringLiteral("a0"));
    EXPECT_FALSE(step.canProceedToNextStep());
    step.setSearchString(QString());
    EXPECT_TRUE(step.canProceedToNextStep());
    rows[2]->setEnabled(0);
    EXPECT_FALSE(step.canProceedToNextStep());
    step.setIsSkippable(true);
    step.setSkip(true);
    step.updateButtonStates();
    EXPECT_TRUE(step.canProceedToNextStep());
}

TEST(KXTableWizardStep, MarkedStatesAreHeardUntilObservingStopsOrTheStepGoes)
{
    const QList<XBPlaceholderRef> rows = kxRows({"A001", "A002"});
    // Marked before it is observed: observing has to read the present state, not just later
    // changes.
    rows[1]->setEnabled(1);
    {
        auto stepRef = std::make_shared<KXTestTableStep>();
        KXTestTableStep& step = *stepRef;
        step.setPlaceholders(rows);
        for (const XBPlaceholderRef& row : rows) {
            step.observeMarkedStateOfPlaceholder(row);
            step.observeMarkedStateOfPlaceholder(row); // once is enough
        }
        EXPECT_EQ(step.selectedPlaceholders(), QList<XBPlaceholderRef>{rows[1]});
        rows[0]->setEnabled(1);
        EXPECT_TRUE(step.isSelectedPlaceholder(rows[0].get()));
        // Stopping also takes the row off the selected list, although its enabled value is still
        // 1.
        step.stopObservingMarkedStateOfPlaceholder(rows[0].get());
        EXPECT_FALSE(step.isSelectedPlaceholder(rows[0].get()));
        // Goes through 0 so that setting 1 is a real change, which the step must no longer hear.
        rows[0]->setEnabled(0);
        rows[0]->setEnabled(1);
        EXPECT_FALSE(step.isSelectedPlaceholder(rows[0].get()));
        step.observeMarkedStateOfPlaceholder(rows[0]);
        EXPECT_TRUE(step.isSelectedPlaceholder(rows[0].get()));
        rows[1]->setEnabled(0);
        EXPECT_FALSE(step.isSelectedPlaceholder(rows[1].get()));

        // A row that went while observed: a new row observed afterwards is heard.
        auto gone = XBPlaceholder::placeholderWithRepresentedObject(QStringLiteral("B001"));
        step.observeMarkedStateOfPlaceholder(gone);
        // After the reset this address serves only as a key and must not be followed. The
        // allocator may give the next row the same address, so an entry left under it could be
        // mistaken for that row's.
        const XBPlaceholder* address = gone.get();
        gone.reset();
        step.stopObservingMarkedStateOfPlaceholder(address);
        auto later = XBPlaceholder::placeholderWithRepresentedObject(QStringLiteral("B002"));
        step.observeMarkedStateOfPlaceholder(later);
        later->setEnabled(1);
        EXPECT_TRUE(step.isSelectedPlaceholder(later.get()));
    }
    // The step went first: its rows change without it.
    rows[0]->setEnabled(0);
    rows[1]->setEnabled(1);
    EXPECT_EQ(rows[1]->enabled(), 1);
}

TEST(KXTableWizardStep, PlaceholdersAsAnOrderedToManyProperty)
{
    auto stepRef = std::make_shared<KXTestTableStep>();
    KXTestTableStep& step = *stepRef;
    QList<KPKeyValueChangeKind> kinds;
    KPKeyValueObservation observation =
        kpObserve(&step, KXPlaceholderWizardStepController::placeholdersKey, 0,
                  [&](const QString&, KPObject*, const KPKeyValueChange& change) { kinds.append(change.kind); });
    // The first and third rows are separate placeholders for the same object, which tells lookup
    // by object from removal by identity.
    const QList<XBPlaceholderRef> rows = kxRows({"A001", "A002", "A001"});
    for (const XBPlaceholderRef& row : rows)
        step.addObjectToPlaceholders(row);
    EXPECT_EQ(step.countOfPlaceholders(), 3u);
    EXPECT_EQ(step.placeholderArrayController()->arrangedObjects().size(), 3);
    // The first of two rows with the same object.
    EXPECT_EQ(step.placeholderForRepresentedObject(QStringLiteral("A001")), rows[0]);
    EXPECT_EQ(step.placeholderForRepresentedObject(QStringLiteral("Z999")), nullptr);
    // Out of range is tolerated: reading one past the last of three rows gives null, and removing
    // at 7 changes nothing.
    EXPECT_EQ(step.objectInPlaceholdersAtIndex(3), nullptr);
    step.removeObjectFromPlaceholdersAtIndex(7);
    // An equal object in a new placeholder is not the listed row, so nothing is removed.
    step.removeObjectFromPlaceholders(XBPlaceholder::placeholderWithRepresentedObject(QStringLiteral("A002")));
    EXPECT_EQ(step.numberOfPlaceholders(), 3);
    // The list goes from rows 0, 1, 2 to 0, 2, 2, and the removal of rows[0] leaves rows[2] twice,
    // so the count is 2.
    step.replaceObjectInPlaceholdersAtIndex(1, rows[2]);
    step.removeObjectFromPlaceholders(rows[0]);
    EXPECT_EQ(kinds, (QList<KPKeyValueChangeKind>{KPKeyValueChangeKind::Insertion, KPKeyValueChangeKind::Insertion,
                                                  KPKeyValueChangeKind::Insertion, KPKeyValueChangeKind::Replacement,
                                                  KPKeyValueChangeKind::Removal}));
    EXPECT_EQ(step.numberOfPlaceholders(), 2);
}

TEST(KXTableWizardStep, TheTableShowsCheckBoxesAndTheColumnMenu)
{
    auto stepRef = std::make_shared<KXTestTableStep>();
    KXTestTableStep& step = *stepRef;
    step.hideable = true;
    const QList<XBPlaceholderRef> rows = kxRows({"A001", "A002"});
    rows[1]->setIsSelectable(false);
    rows[0]->setEnabled(-1);
    step.setPlaceholders(rows);
    ASSERT_TRUE(step.view());
    QAbstractItemModel* model = step.tableView()->model();
    EXPECT_EQ(model->data(model->index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    EXPECT_TRUE(model->flags(model->index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model->flags(model->index(1, 0)) & Qt::ItemIsUserCheckable);
    // Editing the check box writes through to the placeholder, taking its mixed -1 to 1.
    EXPECT_TRUE(model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(rows[0]->enabled(), 1);

    KXTableHeaderMenuController* menu = step.tableHeaderMenuController();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->autosaveName(), QStringLiteral("KXTestTableStep-TableColumns"));
    EXPECT_EQ(menu->savedLayoutsKey(), QStringLiteral("KXTestTableStep-TableColumns-layouts"));
    EXPECT_TRUE(KPUserDefaults::standardUserDefaults().objectForKey(menu->savedLayoutsKey()).isValid());
    // The layouts submenu (Save and Manage), its separator, then the column entry.
    ASSERT_EQ(menu->tableHeaderMenu()->actions().size(), 3);
    EXPECT_EQ(menu->tableHeaderMenu()->actions()[2]->text(), QStringLiteral("Clip"));
    EXPECT_TRUE(menu->tableHeaderMenu()->actions()[2]->isChecked());
}

TEST(KXOutlineWizardStep, MarkingFollowsTheTree)
{
    auto stepRef = std::make_shared<KXTestOutlineStep>();
    KXTestOutlineStep& step = *stepRef;
    auto parent = XBPlaceholder::placeholderWithRepresentedObject(QStringLiteral("Card A"));
    // A group row that cannot be marked itself; marking everything still has to reach its
    // children.
    parent->setIsSelectable(false);
    const QList<XBPlaceholderRef> children = kxRows({"A001", "A002"});
    for (const XBPlaceholderRef& child : children)
        parent->addObjectToChildren(child);
    auto selectableParent = XBPlaceholder::placeholderWithRepresentedObject(QStringLiteral("Card B"));
    auto grandChild = XBPlaceholder::placeholderWithRepresentedObject(QStringLiteral("B001"));
    selectableParent->addObjectToChildren(grandChild);
    step.setPlaceholders({parent, selectableParent});
    ASSERT_TRUE(step.view());

    step.markAll();
    EXPECT_EQ(parent->enabled(), 0);
    EXPECT_EQ(children[0]->enabled(), 1);
    EXPECT_EQ(children[1]->enabled(), 1);
    EXPECT_EQ(grandChild->enabled(), 1);
    step.unmarkAll();
    EXPECT_EQ(children[0]->enabled(), 0);

    // Path 1 is the second top row, Card B. Marking it does not carry over to its child.
    step.placeholderTreeController()->setSelectionIndexPaths({KPIndexPath{1}});
    step.markSelected();
    EXPECT_EQ(selectableParent->enabled(), 1);
    EXPECT_EQ(grandChild->enabled(), 0);

    // Only the highlighted child marked, through the whole tree.
    step.placeholderTreeController()->setSelectionIndexPaths({KPIndexPath{0, 1}});
    // Path 0, 1 is A002 under Card A; Card B loses the mark it got above.
    step.markOnlySelected();
    EXPECT_EQ(children[1]->enabled(), 1);
    EXPECT_EQ(selectableParent->enabled(), 0);
    // The reverse: A002 is cleared while A001 and B001 are marked, whichever parent they sit
    // under. Card A stays at 0.
    step.unmarkOnlySelected();
    EXPECT_EQ(children[1]->enabled(), 0);
    EXPECT_EQ(children[0]->enabled(), 1);
    EXPECT_EQ(grandChild->enabled(), 1);
    EXPECT_EQ(parent->enabled(), 0);
}

TEST(KXOutlineWizardStep, TheOverlayShowsWhileNothingIsListed)
{
    auto stepRef = std::make_shared<KXTestOutlineStep>();
    KXTestOutlineStep& step = *stepRef;
    ASSERT_TRUE(step.view());
    // The cast also proves that the layout built the outline with the overlay; another view would
    // give null and stop the test.
    auto* overlay = dynamic_cast<KIPlaceholderOverlayOutlineView*>(step.outlineView());
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->placeholderString(), QStringLiteral("No clips found"));
    EXPECT_TRUE(overlay->showPlaceholder());
    step.addObjectToPlaceholders(XBPlaceholder::placeholderWithRepresentedObject(QStringLiteral("A001")));
    EXPECT_FALSE(overlay->showPlaceholder());
    EXPECT_EQ(overlay->model()->rowCount(), 1);
    step.removeObjectFromPlaceholdersAtIndex(0);
    EXPECT_TRUE(overlay->showPlaceholder());
    EXPECT_TRUE(step.respondsToStepOperation(KXWizardStepOperation::BecomeActive));
    EXPECT_FALSE(step.respondsToStepOperation(KXWizardStepOperation::DidBecomeActive));
}

TEST(KXResourceSelectionPlaceholder, EveryAssignmentOfTheIndexIsAnnounced)
{
    auto placeholderRef = std::make_shared<KXResourceSelectionPlaceholder>();
    KXResourceSelectionPlaceholder& placeholder = *placeholderRef;
    int announcements = 0;
    KPKeyValueObservation observation =
        kpObserve(&placeholder, KXResourceSelectionPlaceholder::selectedResourceIndexKey, 0,
                  [&](const QString&, KPObject*, const KPKeyValueChange&) { ++announcements; });
    EXPECT_EQ(placeholder.selectedResourceIndex(), 0u);
    placeholder.setSelectedResourceIndex(0);
    placeholder.setSelectedResourceIndex(2);
    placeholder.setSelectedResourceIndex(2);
    // Three assignments, three announcements: 0 to 0 and 2 to 2 change nothing and are announced
    // all the same.
    EXPECT_EQ(announcements, 3);
    EXPECT_EQ(placeholder.version(), nullptr);
}

} // namespace
