/*
 * Lists tape sets with their tapes as child rows, lets sets be marked for output and checks each
 * marked set against the amount of data. Row ticks, a set's "tapes" and deletions in the context
 * come in through observations, so the edit and delete actions mostly change the model and let the
 * rows follow. New sets and added tapes come from the tape selection sheet, which reports back to
 * this step as its delegate. The edited row, kept while the sheet is open, decides whether the
 * picked tapes join an existing set or a new one.
 */
#include "app/wizards/KXTapeSetSelectionWizardStep.h"

#include "app/wizards/KXPlaceholderItemModels.h"
#include "app/wizards/KXTapePlaceholders.h"
#include "app/wizards/KXTapeViews.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXProjectInfo.h"
#include "model/KXTape.h"
#include "model/KXTapeSet.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/store/KPManagedObjectContext.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"
#include "platform/ui/KPTreeController.h"
#include "shared/library/KXDeletion.h"
#include "shared/library/KXModelManager.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSet>
#include <QTreeView>

namespace {

// Builds the view when the layout is loaded by name, and needs the step as owner. Null for another
// owner or a failed outline makes create() return null.
QWidget* kxBuildTapeSetSelectionView(KPResponder& owner)
{
    auto* step = dynamic_cast<KXTapeSetSelectionWizardStep*>(&owner);
    if (!step)
        return nullptr;
    const KPModelColumns columns{{QStringLiteral(" "), KXPlaceholderCheckKeyPath},
                                 {QStringLiteral("Name"), QStringLiteral("name")},
                                 {QStringLiteral("Status"), QStringLiteral("statusText")}};
    QWidget* view = KXOutlineWizardStepController::buildOutlineView(*step, columns);
    if (!view)
        return nullptr;
    view->setObjectName(QStringLiteral("KXTapeSetSelectionView"));
    QTreeView* outline = step->outlineView();
    outline->setIndentation(10);
    kxSetTapeRowHeights(outline);
    // The outline is also the connection's context object, so the connection ends with it. A
    // double click does the same as the "Add Tapes" button.
    QObject::connect(outline, &QTreeView::doubleClicked, outline, [step] { step->editTapeSet(); });
    auto* buttons = new QHBoxLayout;
    // All buttons share this helper: the action is a member function taking the sender, and the
    // button passes itself. The locals are captured by reference, which works because the helper
    // runs only inside this function; the click handler copies what it needs.
    const auto addButton = [&](const char* name, const QString& title, void (KXTapeSetSelectionWizardStep::*action)(QObject*)) {
        auto* button = new QPushButton(title, view);
        button->setObjectName(QString::fromLatin1(name));
        QObject::connect(button, &QPushButton::clicked, button, [step, action, button] { (step->*action)(button); });
        buttons->addWidget(button);
    };
    addButton("newTapeSetButton", QStringLiteral("New Tape Set"), &KXTapeSetSelectionWizardStep::createNewTapeSet);
    addButton("addTapesButton", QStringLiteral("Add Tapes"), &KXTapeSetSelectionWizardStep::editTapeSet);
    addButton("deleteButton", QStringLiteral("Delete"), &KXTapeSetSelectionWizardStep::deleteSelectedItem);
    buttons->addStretch();
    addButton("reloadButton", QStringLiteral("Reload"), &KXTapeSetSelectionWizardStep::reload);
    // The cast is unchecked, so buildOutlineView() has to give the view a box layout.
    static_cast<QBoxLayout*>(view->layout())->addLayout(buttons);
    // No spinner is asked for here; this step shows and hides just the overlay.
    step->setUpdateOverlayView(kxMakeTapeUpdateOverlay(view, nullptr));
    return view;
}

// The name has to match the one loaded in initialize(), or the step finds no layout.
const KPLayoutRegistration kKXTapeSetSelectionLayout("KXTapeSetSelectionView", kxBuildTapeSetSelectionView);

} // namespace

std::shared_ptr<KXTapeSetSelectionWizardStep> KXTapeSetSelectionWizardStep::create(const QList<KXTapeSetRef>& tapeSets,
                                                                                   const KPManagedObjectID& projectInfoID,
                                                                                   KXChangerSource source,
                                                                                   KDManagedObjectContext* context)
{
    auto step = std::make_shared<KXTapeSetSelectionWizardStep>();
    if (!step->initialize(tapeSets, projectInfoID, std::move(source), context))
        return nullptr;
    return step;
}

KXTapeSetSelectionWizardStep::KXTapeSetSelectionWizardStep() = default;

KXTapeSetSelectionWizardStep::~KXTapeSetSelectionWizardStep()
{
    // The observations go first because their callbacks use the bare step pointer.
    mContextObservation.reset();
    mUpdatingObservation.reset();
    mRowObservations.clear();
    // The sheet's wizard is shared and may live on, so its unowned pointer to this step is
    // cleared.
    if (mSheetWizard)
        mSheetWizard->setDelegate(nullptr);
}

bool KXTapeSetSelectionWizardStep::initialize(const QList<KXTapeSetRef>& tapeSets, const KPManagedObjectID& projectInfoID,
                                              KXChangerSource source, KDManagedObjectContext* context)
{
    mSource = std::move(source);
    if (!context) {
        // Holds the manager's context for the life of the step; a context given by the caller is
        // not held.
        mContextHold = KXModelManager::sharedModelManager()->managedObjectContext();
        context = mContextHold.get();
    }
    mContext = context;
    QWidget* view = KPLayouts::load(QStringLiteral("KXTapeSetSelectionView"), *this);
    if (!view)
        return false;
    setView(view);
    // Bound to this one context, so deletions in other contexts do not reach the rows.
    if (mContext)
        mContextObservation =
            KPNotificationObservation(KPManagedObjectContextObjectsDidChangeNotification, mContext,
                                      [this](const KPNotification& note) { managedObjectContextObjectsDidChange(note); });
    if (mSource.observable)
        mUpdatingObservation = kpObserve(mSource.observable, QStringLiteral("isUpdatingLibraries"), 0,
                                         [this](const QString&, KPObject*, const KPKeyValueChange&) { updatingDidChange(); });
    // Stays null without a context or an ID, or when the object found is of another class. New
    // tape sets are then not attached to a project.
    if (mContext && !projectInfoID.isNull())
        mProjectInfo = std::dynamic_pointer_cast<KXProjectInfo>(mContext->existingObjectWithID(projectInfoID));
    // The rows come first, since the output and the button state below are worked out from them.
    for (const KXTapeSetRef& set : tapeSets)
        addTapeSet(set);
    updateOutput();
    updateButtonStates();
    return true;
}

// A null set is ignored. The row gets its children before it enters the list, and its tick is
// observed only after that, so adding a row does not start a capacity check.
void KXTapeSetSelectionWizardStep::addTapeSet(const KXTapeSetRef& tapeSet)
{
    if (!tapeSet)
        return;
    auto row = KXTapeSetPlaceholder::placeholderWithTapeSet(tapeSet);
    // Both callbacks hold the row weakly, so that observations stored under the row's address do
    // not keep the row itself alive.
    const std::weak_ptr<KXTapeSetPlaceholder> weak = row;
    RowObservations& observations = mRowObservations[row.get()];
    observations.tapes = kpObserve(tapeSet.get(), QStringLiteral("tapes"), 0,
                                   [this, weak](const QString&, KPObject*, const KPKeyValueChange&) {
                                       if (auto locked = weak.lock())
                                           updateChildrenOfTapeSetPlaceholder(locked);
                                   });
    updateChildrenOfTapeSetPlaceholder(row);
    addObjectToPlaceholders(row);
    observations.enabled =
        kpObserve(row.get(), KXPlaceholderCheckKeyPath, 0, [this, weak](const QString&, KPObject*, const KPKeyValueChange&) {
            if (auto locked = weak.lock())
                rowDidChange(locked);
        });
    if (QTreeView* outline = outlineView(); outline && outline->model())
        outline->expandAll();
}

// Brings the child rows in line with the set by difference, so rows of tapes that stay are kept.
// With rows for A and B and a set now holding B and C, C gets a new row, B is left alone and A's
// row goes.
void KXTapeSetSelectionWizardStep::updateChildrenOfTapeSetPlaceholder(const std::shared_ptr<KXTapeSetPlaceholder>& row)
{
    const KXTapeSetRef set = row ? row->tapeSet() : nullptr;
    if (!set)
        return;
    const QList<KXTapeRef> tapes = set->orderedTapes();
    QSet<const KXTape*> listed;
    for (const XBPlaceholderRef& child : row->children())
        if (const auto tapeRow = std::dynamic_pointer_cast<KXTapePlaceholder>(child))
            listed.insert(tapeRow->tape().get());
    QSet<const KXTape*> current;
    for (const KXTapeRef& tape : tapes) {
        current.insert(tape.get());
        if (listed.contains(tape.get()))
            continue;
        auto tapeRow = KXTapePlaceholder::placeholderWithTape(tape);
        // Only whole sets are marked in this step, so the tape rows carry no check box.
        tapeRow->setShowsCheckBox(false);
        row->addObjectToChildren(tapeRow);
    }
    for (const XBPlaceholderRef& child : row->children())
        if (const auto tapeRow = std::dynamic_pointer_cast<KXTapePlaceholder>(child);
            tapeRow && !current.contains(tapeRow->tape().get()))
            row->removeObjectFromChildren(child);
    if (QTreeView* outline = outlineView(); outline && outline->model())
        outline->expandAll();
}

// The free part of the capacity, cut by a fixed share. A fill level of 0.25 and a capacity of 1000
// leave 0.75 * 1000 = 750, which is then multiplied by usableShare; a full set gives 0.
double KXTapeSetSelectionWizardStep::usableCapacityOfTapeSet(const KXTapeSet& tapeSet)
{
    return (1.0 - tapeSet.availableFillLevel()) * double(tapeSet.availableCapacity()) * usableShare;
}

// An unset byte count is taken as 0, and data that exactly fills the usable capacity still fits.
// On failure the operator sees a modal alert before false is returned; unmarking the set is left
// to the caller.
bool KXTapeSetSelectionWizardStep::checkCapacity(const KXTapeSet& tapeSet)
{
    if (double(mDataByteCount.value_or(0)) <= usableCapacityOfTapeSet(tapeSet))
        return true;
    KPAlert alert;
    alert.messageText = QStringLiteral("The selected clips do not fit the selected tape set");
    alert.informativeText = QStringLiteral("Create another tape set or add tapes to this tape set");
    alert.buttons = {QStringLiteral("OK")};
    KPPresenter::shared().runModalAlert(alert, view() ? view()->window() : nullptr);
    return false;
}

void KXTapeSetSelectionWizardStep::rowDidChange(const std::shared_ptr<KXTapeSetPlaceholder>& row)
{
    markedStateDidChange(row);
    // Only marking is tested; unmarking needs no space. Setting the row back to 0 brings a second
    // pass through this method, which skips the test and so cannot repeat the alert.
    if (row->enabled() != 0) {
        const KXTapeSetRef set = row->tapeSet();
        if (set && !checkCapacity(*set))
            row->setEnabled(0); // unmarks it through this same observation
    }
    // Reads the row states afresh, so the result is the same whether or not the capacity check has
    // just turned the row off.
    updateButtonStates();
    updateOutput();
}

void KXTapeSetSelectionWizardStep::retestMarkedTapeSets()
{
    // The clip selection may have grown since the sets were marked.
    for (const auto& row : tapeSetRows())
        if (row->enabled() != 0)
            if (const KXTapeSetRef set = row->tapeSet(); set && !checkCapacity(*set))
                row->setEnabled(0);
}

// Builds a new list on each call, so a caller may remove rows from the step while going through
// the result.
QList<std::shared_ptr<KXTapeSetPlaceholder>> KXTapeSetSelectionWizardStep::tapeSetRows() const
{
    QList<std::shared_ptr<KXTapeSetPlaceholder>> rows;
    for (const XBPlaceholderRef& row : placeholders())
        if (auto set = std::dynamic_pointer_cast<KXTapeSetPlaceholder>(row))
            rows.append(set);
    return rows;
}

void KXTapeSetSelectionWizardStep::updateOutput()
{
    QVariantList sets;
    if (KPArrayController* controller = placeholderArrayController())
        for (const QVariant& value : controller->arrangedObjects())
            if (const auto row = kpObjectFromValue<KXTapeSetPlaceholder>(value); row && row->enabled() != 0)
                if (const KXTapeSetRef set = row->tapeSet())
                    sets.append(kpObjectValue(set));
    setOutput({{tapeSetsKey, sets}});
}

// Gives the sets of the last updateOutput(), not the current ticks.
QList<KXTapeSetRef> KXTapeSetSelectionWizardStep::tapeSets() const
{
    QList<KXTapeSetRef> sets;
    for (const QVariant& value : output().value(tapeSetsKey).toList())
        if (auto set = kpObjectFromValue<KXTapeSet>(value))
            sets.append(set);
    return sets;
}

void KXTapeSetSelectionWizardStep::updateSearchString()
{
    const QString text = searchString();
    // Stays null for an empty text, so clearing the search field sets no condition. Otherwise a
    // row matches when its name or its status contains the text, regardless of case.
    KPPredicateRef predicate;
    if (!text.isEmpty())
        // The search text is an argument, never part of the format.
        predicate = KPPredicate::predicateWithFormat(QStringLiteral("name CONTAINS[c] %@ OR statusText CONTAINS[c] %@"),
                                                     {text, text});
    placeholderArrayController()->setFilterPredicate(predicate);
    placeholderArrayController()->rearrangeObjects();
}

XBPlaceholderRef KXTapeSetSelectionWizardStep::selectedItem() const
{
    const QVariantList selected =
        placeholderTreeController() ? placeholderTreeController()->selectedObjects() : QVariantList();
    // With several rows selected only the first counts; with none, or without a tree controller,
    // the result is null.
    return selected.isEmpty() ? nullptr : kpObjectFromValue<XBPlaceholder>(selected.first());
}

void KXTapeSetSelectionWizardStep::createNewTapeSet(QObject*)
{
    // An empty edited row is the sign for tapeSelectionWizardDidFinish() to make a new set; a row
    // left from an earlier edit would receive the tapes instead.
    mEditedRow.reset();
    showTapeSelectionPanel();
}

void KXTapeSetSelectionWizardStep::editTapeSet(QObject*)
{
    XBPlaceholderRef item = selectedItem();
    // A selected tape stands for the set it is in, so its parent row is taken. With nothing
    // selected the cast below gives null and the sheet ends in a new set, as with "New Tape Set".
    if (std::dynamic_pointer_cast<KXTapePlaceholder>(item))
        item = item->parent();
    mEditedRow = std::dynamic_pointer_cast<KXTapeSetPlaceholder>(item);
    showTapeSelectionPanel();
}

void KXTapeSetSelectionWizardStep::showTapeSelectionPanel()
{
    // An earlier wizard may still be held elsewhere; once detached, its finish can no longer add
    // tapes under the edited row of the new sheet.
    if (mSheetWizard)
        mSheetWizard->setDelegate(nullptr);
    mSheetWizard = std::make_shared<KXTapeSelectionWizard>();
    mSheetWizard->setDelegate(this);
    // The sheet looks up its tapes in the same context, so the tapes it returns can be put into
    // this step's sets directly.
    mSheetWizard->startTapeSelectionWizard(view() ? view()->window() : nullptr, mSource, mContext);
}

void KXTapeSetSelectionWizardStep::tapeSelectionWizardDidFinish(KXTapeSelectionWizard& wizard)
{
    if (!mContext)
        return;
    // The changes to set, project and tapes lie between this begin and the end below, so they form
    // one transaction.
    const KDManagedObjectTransactionRef transaction = mContext->beginTransactionWithName(QString());
    const QList<KXTapeRef> tapes = wizard.selectedTapes();
    // Taken only when an edited row still has its set. Its new tape rows come from the observation
    // of "tapes" and need no call here.
    if (const KXTapeSetRef edited = mEditedRow ? mEditedRow->tapeSet() : nullptr) {
        edited->addTapes(tapes);
    } else {
        const KXTapeSetRef set = XMManagedObjectContext::insertNewTapeSet(mContext);
        set->setName(QStringLiteral("Untitled"));
        if (mProjectInfo)
            mProjectInfo->addTapeSetsObject(set);
        // The tapes join before the row is made, so addTapeSet() lists them in its first pass over
        // the children.
        set->addTapes(tapes);
        addTapeSet(set);
    }
    mContext->endTransaction(transaction);
}

// What is deleted depends on the selected row: a set row removes the whole set, a tape row only
// takes the tape out of its set. Neither branch touches the rows; they follow through the
// context's notification and the observation of "tapes". With nothing selected no alert is shown.
void KXTapeSetSelectionWizardStep::deleteSelectedItem(QObject*)
{
    const XBPlaceholderRef item = selectedItem();
    KPAlert alert;
    alert.icon = QApplication::windowIcon();
    alert.style = KPAlertStyle::Critical;
    alert.buttons = {QStringLiteral("Delete"), QStringLiteral("Cancel")};
    // Return confirms nothing.
    alert.defaultButton = -1;
    alert.informativeText = QStringLiteral("Deleting tape sets can not be undone");
    QWidget* window = view() ? view()->window() : nullptr;
    if (const auto setRow = std::dynamic_pointer_cast<KXTapeSetPlaceholder>(item)) {
        const KXTapeSetRef set = setRow->tapeSet();
        // A set that no longer belongs to a context has nothing to be deleted from, so no question
        // is asked.
        if (!set || !set->managedObjectContext())
            return;
        auto* context = dynamic_cast<KDManagedObjectContext*>(set->managedObjectContext());
        // The transaction stays null when the context is of another class, and the end call below
        // is left out under the same condition. Begin and end have to stay paired.
        const KDManagedObjectTransactionRef transaction = context ? context->beginTransactionWithName(QString()) : nullptr;
        alert.messageText = QStringLiteral("Do you really want to delete the tape set\"%1\"?").arg(set->name());
        if (KPPresenter::shared().runModalAlert(alert, window) != KPAlertSecondButtonReturn)
            KXDeletion::deleteTapeSet(context, set);
        if (context)
            context->endTransaction(transaction);
    } else if (const auto tapeRow = std::dynamic_pointer_cast<KXTapePlaceholder>(item)) {
        const KXTapeRef tape = tapeRow->tape();
        // A tape can have left its set since its row was made; without a set there is nothing to
        // remove it from.
        const KXTapeSetRef set = tape ? tape->tapeSet() : nullptr;
        if (!set)
            return;
        auto* context = dynamic_cast<KDManagedObjectContext*>(set->managedObjectContext());
        const KDManagedObjectTransactionRef transaction = context ? context->beginTransactionWithName(QString()) : nullptr;
        alert.messageText =
            QStringLiteral("Do you really want to remove the tape \"%1\" from set \"%2\"?").arg(tape->identifier(), set->name());
        if (KPPresenter::shared().runModalAlert(alert, window) != KPAlertSecondButtonReturn)
            set->removeTapesObject(tape);
        if (context)
            context->endTransaction(transaction);
    }
}

// Only starts the update; the overlay follows when the source announces the flag.
void KXTapeSetSelectionWizardStep::reload(QObject*)
{
    if (mSource.updateLibraries)
        mSource.updateLibraries();
}

void KXTapeSetSelectionWizardStep::managedObjectContextObjectsDidChange(const KPNotification& notification)
{
    const QVariantList deleted = notification.userInfo.value(KPDeletedObjectsKey).toList();
    if (deleted.isEmpty())
        return;
    // Deleted objects are matched by address alone, never read, so nothing is asked of an object
    // that is already deleted.
    QSet<const KPObject*> gone;
    for (const QVariant& value : deleted)
        gone.insert(kpObjectFromValue(value).get());
    for (const auto& row : tapeSetRows())
        if (gone.contains(row->tapeSet().get()))
            removeRow(row);
}

void KXTapeSetSelectionWizardStep::removeRow(const std::shared_ptr<KXTapeSetPlaceholder>& row)
{
    // The observations go while the row is still alive. They are filed under its address, which a
    // later row could be given again, so an entry must not outlast its row.
    mRowObservations.erase(row.get());
    stopObservingMarkedStateOfPlaceholder(row.get());
    removeObjectFromPlaceholders(row);
    // A marked set may have been removed with its row, so the button state and the output are
    // worked out again.
    updateButtonStates();
    updateOutput();
}

void KXTapeSetSelectionWizardStep::updatingDidChange()
{
    // Without a flag function the libraries count as idle. Only the overlay changes here, so
    // output and buttons stay as they are.
    const bool updating = mSource.isUpdatingLibraries && mSource.isUpdatingLibraries();
    kxShowTapeUpdateOverlay(mUpdateOverlayView, outlineView(), updating);
}
