/*
 * Shows the changers and the tapes found in them as a tree of rows with ticks, and turns the
 * ticked tapes into the step's output. A rebuild fetches the tapes once, makes a row per changer
 * with its children, and observes the rows and the slots. A tick then runs through the row's
 * observation, is carried over from changer to tapes or from tape to changer with silent writes,
 * and ends in one refresh of output and buttons. A generation counter shared by the observations
 * tells those of the current rebuild from older ones.
 */
#include "app/wizards/KXTapeSelectionWizardStep.h"

#include "app/wizards/KXPlaceholderItemModels.h"
#include "app/wizards/KXTapePlaceholders.h"
#include "app/wizards/KXTapeViews.h"
#include "datastore/KDManagedObjectContext.h"
#include "jobs/engine/KXChangers.h"
#include "model/KXChanger.h"
#include "model/KXTape.h"
#include "model/KXTapeSlot.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/store/KPFetchRequest.h"
#include "platform/ui/KPLayouts.h"
#include "shared/library/KXModelManager.h"
#include "utilities/views/KUWhiteIntermProgIndicatorView.h"

#include <QCoreApplication>
#include <QHash>

namespace {

// Runs when the layout is loaded by name, with the step as owner. It gives null for an owner of
// another class or when the outline cannot be built, which makes the step's creation fail.
QWidget* kxBuildChangerTapeSelectionView(KPResponder& owner)
{
    auto* step = dynamic_cast<KXTapeSelectionWizardStep*>(&owner);
    if (!step)
        return nullptr;
    const KPModelColumns columns{{QStringLiteral(" "), KXPlaceholderCheckKeyPath},
                                 {QStringLiteral("Name"), QStringLiteral("name")},
                                 {QStringLiteral("Slot"), QStringLiteral("slotInfo")},
                                 {QStringLiteral("Status"), QStringLiteral("statusText")},
                                 {QStringLiteral("Tape Set"), QStringLiteral("tapeSetName")},
                                 {QString(), QStringLiteral("refresh")}};
    QWidget* view = KXOutlineWizardStepController::buildOutlineView(*step, columns);
    if (!view)
        return nullptr;
    view->setObjectName(QStringLiteral("KXChangerTapeSelectionView"));
    kxSetTapeRowHeights(step->outlineView());
    // The refresh column is addressed by position: with six columns the index is 6 - 1 = 5, the
    // last one, whose header is empty. A column added after it would take the button's place.
    kxSetTapeRefreshColumn(step->outlineView(), int(columns.size()) - 1, [step] { step->reloadChangers(); });
    KUWhiteIntermProgIndicatorView* spinner = nullptr;
    QWidget* overlay = kxMakeTapeUpdateOverlay(view, &spinner);
    step->setOverlayViews(overlay, spinner);
    return view;
}

// Registered during static initialization, under the same name that initialize() loads; the two
// strings must stay equal.
const KPLayoutRegistration kKXChangerTapeSelectionLayout("KXChangerTapeSelectionView", kxBuildChangerTapeSelectionView);

} // namespace

KXChangerSource KXChangerSource::jobEngine()
{
    KXChangerSource source;
    source.observable = &KXChangers::sharedController();
    source.changers = [] { return KXChangers::changers(); };
    source.isUpdatingLibraries = [] { return KXChangers::isUpdatingLibraries(); };
    source.updateLibraries = [] { KXChangers::updateLibraries(); };
    source.resetChanger = [](const KXChangerRef& changer) { KXChangers::resetChanger(changer); };
    return source;
}

// Creation has two phases because a constructor cannot return a failure: the step is made first,
// then initialize() tells whether it can be used.
std::shared_ptr<KXTapeSelectionWizardStep> KXTapeSelectionWizardStep::create(KXChangerSource source,
                                                                             KDManagedObjectContext* context)
{
    auto step = std::make_shared<KXTapeSelectionWizardStep>();
    if (!step->initialize(std::move(source), context))
        return nullptr;
    return step;
}

KXTapeSelectionWizardStep::KXTapeSelectionWizardStep() = default;

KXTapeSelectionWizardStep::~KXTapeSelectionWizardStep()
{
    // The callbacks capture the bare step pointer, so the observations end before the members they
    // use are destroyed.
    mChangersObservation.reset();
    mUpdatingObservation.reset();
    mRowObservations.clear();
    mSlotObservations.clear();
}

bool KXTapeSelectionWizardStep::initialize(KXChangerSource source, KDManagedObjectContext* context)
{
    mSource = std::move(source);
    if (!context) {
        // The manager's context is kept alive by this hold. A context passed in is kept only as a
        // bare pointer, so the caller must keep it alive as long as the step uses it.
        mContextHold = KXModelManager::sharedModelManager()->managedObjectContext();
        context = mContextHold.get();
    }
    mContext = context;
    // Loading runs the builder above, which also hands over the overlay and the spinner. The rows
    // are filled further down, once the outline exists to expand them.
    QWidget* view = KPLayouts::load(QStringLiteral("KXChangerTapeSelectionView"), *this);
    if (!view)
        return false;
    setView(view);
    if (mSource.observable) {
        // Later changes only: an update already running when the sheet opens shows no overlay.
        mChangersObservation = kpObserve(mSource.observable, QStringLiteral("changers"), 0,
                                         [this](const QString&, KPObject*, const KPKeyValueChange&) {
                                             reloadPlaceholders();
                                             finishChange();
                                         });
        mUpdatingObservation = kpObserve(mSource.observable, QStringLiteral("isUpdatingLibraries"), 0,
                                         [this](const QString&, KPObject*, const KPKeyValueChange&) { updatingDidChange(); });
    }
    // The observations report later changes only, so the first rows, output and button state are
    // made by hand.
    reloadPlaceholders();
    finishChange();
    return true;
}

void KXTapeSelectionWizardStep::setOverlayViews(QWidget* overlay, KUWhiteIntermProgIndicatorView* spinner)
{
    mUpdateOverlayView = overlay;
    mProgressIndicatorView = spinner;
}

KUWhiteIntermProgIndicatorView* KXTapeSelectionWizardStep::progressIndicatorView() const
{
    return mProgressIndicatorView;
}

// Only asks for an update. The rows follow later, when the source announces "changers".
void KXTapeSelectionWizardStep::reloadChangers(QObject*)
{
    if (mSource.updateLibraries)
        mSource.updateLibraries();
}

void KXTapeSelectionWizardStep::resetChanger(QObject*)
{
    // Calling an empty std::function throws, so a source lacking either function makes this a
    // no-op.
    if (!mSource.changers || !mSource.resetChanger)
        return;
    for (const KXChangerRef& changer : mSource.changers())
        mSource.resetChanger(changer);
}

QList<std::shared_ptr<KXChangerPlaceholder>> KXTapeSelectionWizardStep::changerRows() const
{
    QList<std::shared_ptr<KXChangerPlaceholder>> rows;
    for (const XBPlaceholderRef& row : placeholders())
        if (auto changer = std::dynamic_pointer_cast<KXChangerPlaceholder>(row))
            rows.append(changer);
    return rows;
}

void KXTapeSelectionWizardStep::reloadPlaceholders()
{
    // A rebuild may come from one of these observations' own callbacks, which cannot end them
    // there: they go at the next turn of the event loop, and a newer rebuild makes them mute.
    ++*mGeneration;
    // The old observations move into a shared pair that the queued call below owns, so they
    // outlive the callback that may be running now.
    auto retired = std::make_shared<std::pair<decltype(mRowObservations), decltype(mSlotObservations)>>(
        std::move(mRowObservations), std::move(mSlotObservations));
    // A moved-from container has no guaranteed content; clearing makes both empty before the new
    // rows are entered.
    mRowObservations.clear();
    mSlotObservations.clear();
    // Queued on the application object and not tied to the step, so the call needs nothing from
    // the step and still works when the step is gone by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [retired] { retired->first.clear(); }, Qt::QueuedConnection);
    setSelectedPlaceholders({});
    fetchTapes();
    // The rows go to the list at once: one arrangement per rebuild.
    mPendingRows.emplace();
    if (mSource.changers)
        for (const KXChangerRef& changer : mSource.changers())
            addChanger(changer);
    // The optional is emptied before the rows are handed over, so a later addChanger() outside a
    // rebuild adds to the list directly and not to a forgotten buffer.
    const QList<XBPlaceholderRef> rows = std::move(*mPendingRows);
    mPendingRows.reset();
    setPlaceholders(rows);
    // The lookup table serves one rebuild. Dropping it makes a later single addChanger() fetch
    // again instead of using old tapes.
    mTapes.clear();
    mTapesFetched = false;
    // Every item expanded: the changers are the only rows with children.
    if (QTreeView* outline = outlineView(); outline && outline->model())
        for (int row = 0; row < outline->model()->rowCount(); ++row)
            outline->expand(outline->model()->index(row, 0));
}

// Works in two ways: within a rebuild it uses the tapes already fetched and appends to the pending
// rows; called alone it fetches for itself, drops the table afterwards and adds the row to the
// list directly.
void KXTapeSelectionWizardStep::addChanger(const KXChangerRef& changer)
{
    if (!changer)
        return;
    const bool own = !mTapesFetched;
    if (own)
        fetchTapes();
    const QHash<QString, KXTapeRef>& tapes = mTapes;
    auto row = KXChangerPlaceholder::placeholderWithChanger(changer);
    // Occupied drives get a row made from the slot, with no lookup by identifier and no
    // observation.
    for (const KXTapeSlotRef& slot : changer->drives())
        if (slot->state() != KXTapeSlot::kEmptyState)
            row->addObjectToChildren(KXUnknownTapePlaceholder::placeholderWithTapeSlot(slot));
    for (const KXTapeSlotRef& slot : changer->regularSlots()) {
        if (slot->state() == KXTapeSlot::kEmptyState)
            continue;
        // A slot without an identifier, or with one the fetched tapes do not contain, gives null
        // here and is listed as an unknown tape.
        const KXTapeRef tape = slot->insertedTapeIdentifer().isEmpty() ? nullptr : tapes.value(slot->insertedTapeIdentifer());
        if (tape) {
            auto tapeRow = KXTapePlaceholder::placeholderWithTape(tape);
            row->addObjectToChildren(tapeRow);
            observeRow(tapeRow);
        } else {
            row->addObjectToChildren(KXUnknownTapePlaceholder::placeholderWithTapeSlot(slot));
        }
    }
    if (own) {
        mTapes.clear();
        mTapesFetched = false;
    }
    row->updateSelectability();
    if (mPendingRows)
        mPendingRows->append(row);
    else
        addObjectToPlaceholders(row);
    // Observed only after the children and the row are in place, so building the row does not pass
    // for a tick.
    observeRow(row);
    // Each callback carries the generation it was made in. The counter starts at 0, so the first
    // rebuild makes observations with 1; after the second the counter is 2 and those with 1 return
    // at once. The weak token also expires with the step, and that is tested before the step is
    // touched.
    mSlotObservations.push_back(kpObserve(changer.get(), QStringLiteral("slots"), 0,
                                          [this, token = std::weak_ptr<quint64>(mGeneration),
                                           generation = *mGeneration](const QString&, KPObject*, const KPKeyValueChange&) {
                                              const auto current = token.lock();
                                              if (!current || *current != generation)
                                                  return;
                                              reloadPlaceholders();
                                              finishChange();
                                          }));
}

void KXTapeSelectionWizardStep::fetchTapes()
{
    // One fetch of the library's tapes per rebuild, looked up by identifier for every slot.
    mTapes.clear();
    // Set even without a context, so that a rebuild does not try again for every changer;
    // identified tapes are then listed as unknown.
    mTapesFetched = true;
    if (!mContext)
        return;
    ++mTapeFetchCount;
    // The lock spans the fetch and the reading of the identifiers. Should two tapes share an
    // identifier, the later one replaces the earlier in the table.
    mContext->lock();
    for (const KPManagedObjectRef& object : mContext->executeFetchRequest(KPFetchRequest(QStringLiteral("Tape"))))
        if (auto tape = std::dynamic_pointer_cast<KXTape>(object))
            mTapes.insert(tape->identifier(), tape);
    mContext->unlock();
}

void KXTapeSelectionWizardStep::observeRow(const XBPlaceholderRef& row)
{
    // The callback holds the row weakly; a strong reference stored in the observation map would
    // keep the row alive until its observation went.
    const std::weak_ptr<XBPlaceholder> weak = row;
    mRowObservations[row.get()] = kpObserve(row.get(), KXPlaceholderCheckKeyPath, 0,
                                            [this, weak, token = std::weak_ptr<quint64>(mGeneration),
                                             generation = *mGeneration](const QString&, KPObject*, const KPKeyValueChange&) {
                                                const auto current = token.lock();
                                                if (!current || *current != generation)
                                                    return;
                                                if (auto locked = weak.lock())
                                                    rowDidChange(locked);
                                            });
}

void KXTapeSelectionWizardStep::silentlySetEnabled(const XBPlaceholderRef& row, qint32 state)
{
    // The row is marked as silent only during the write, so this depends on setEnabled() notifying
    // before it returns. A notification sent later would be taken for a tick by the operator.
    mSilent.insert(row.get());
    row->setEnabled(state);
    mSilent.remove(row.get());
}

// Entry point for ticks by the operator. Silent writes stop at the first test, so one tick on a
// changer with many tapes leads to a single refresh of output and buttons.
void KXTapeSelectionWizardStep::rowDidChange(const XBPlaceholderRef& row)
{
    if (mSilent.contains(row.get()))
        return;
    if (auto changer = std::dynamic_pointer_cast<KXChangerPlaceholder>(row))
        changerRowDidChange(changer);
    else if (auto tape = std::dynamic_pointer_cast<KXTapePlaceholder>(row))
        tapeRowDidChange(tape);
    finishChange();
}

void KXTapeSelectionWizardStep::changerRowDidChange(const std::shared_ptr<KXChangerPlaceholder>& row)
{
    qint32 state = row->enabled();
    // The operator turns a changer on or off, never mixed.
    if (state == -1) {
        silentlySetEnabled(row, 1);
        state = 1;
    }
    for (const XBPlaceholderRef& child : row->children()) {
        const auto tapeRow = std::dynamic_pointer_cast<KXTapePlaceholder>(child);
        if (!tapeRow)
            continue;
        // Turning a changer on passes over tapes that already belong to a tape set, while turning
        // it off clears every tape row, whatever its set.
        if (state == 1 && tapeRow->tape() && !tapeRow->tape()->tapeSet()) {
            silentlySetEnabled(tapeRow, 1);
            // The silent write kept rowDidChange() from handling this tape, so its marked state is
            // reported by hand; updateOutput() reads the selected placeholders afterwards.
            markedStateDidChange(tapeRow);
        } else if (state == 0) {
            silentlySetEnabled(tapeRow, 0);
            markedStateDidChange(tapeRow);
        }
    }
}

void KXTapeSelectionWizardStep::tapeRowDidChange(const std::shared_ptr<KXTapePlaceholder>& row)
{
    markedStateDidChange(row);
    const auto changer = std::dynamic_pointer_cast<KXChangerPlaceholder>(row->parent());
    if (!changer)
        return;
    QSet<const XBPlaceholder*> on;
    QSet<const XBPlaceholder*> selectable;
    const QList<XBPlaceholderRef> children = changer->children();
    for (const XBPlaceholderRef& child : children) {
        if (child->enabled() != 0)
            on.insert(child.get());
        if (child->isSelectable())
            selectable.insert(child.get());
    }
    qint32 state = 0;
    // Full when all children are on, or when exactly the selectable ones are. With three children
    // of which two are selectable, one of those ticked gives -1 (mixed), both give 1 and none
    // gives 0.
    if (!on.isEmpty())
        state = on.size() == children.size() || on == selectable ? 1 : -1;
    if (state != changer->enabled())
        silentlySetEnabled(changer, state);
}

void KXTapeSelectionWizardStep::updatingDidChange()
{
    // A source without the flag function counts as not updating, so the overlay is hidden.
    const bool updating = mSource.isUpdatingLibraries && mSource.isUpdatingLibraries();
    kxShowTapeUpdateOverlay(mUpdateOverlayView, outlineView(), updating);
    if (mProgressIndicatorView)
        mProgressIndicatorView->setSpinning(updating);
    finishChange();
}

void KXTapeSelectionWizardStep::finishChange()
{
    updateOutput();
    updateButtonStates();
}

// Reads the stored output and not the rows, so it gives the state of the last updateOutput().
QList<KXTapeRef> KXTapeSelectionWizardStep::tapes() const
{
    QList<KXTapeRef> tapes;
    for (const QVariant& value : output().value(tapesKey).toList())
        if (auto tape = kpObjectFromValue<KXTape>(value))
            tapes.append(tape);
    return tapes;
}

void KXTapeSelectionWizardStep::updateOutput()
{
    QVariantList tapes;
    // The selection is filtered: only tape rows that are fully on and have a tape reach the
    // output, so changer rows never do.
    for (const XBPlaceholderRef& row : selectedPlaceholders())
        if (const auto tapeRow = std::dynamic_pointer_cast<KXTapePlaceholder>(row); tapeRow && tapeRow->enabled() == 1)
            if (const KXTapeRef tape = tapeRow->tape())
                tapes.append(kpObjectValue(tape));
    setOutput({{tapesKey, tapes}});
}

void KXTapeSelectionWizardStep::updateButtonStates()
{
    // A skippable step that is being skipped may go on with nothing selected; otherwise at least
    // one selected placeholder is needed.
    setCanProceedToNextStep((isSkippable() && skip()) || !selectedPlaceholders().isEmpty());
}
