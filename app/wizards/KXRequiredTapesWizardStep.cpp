/*
 * Lists the tapes it is given as table rows and lets the wizard go on only while all of them are
 * online. Setting the tapes announces "tapes"; the step observes that key itself and then makes a
 * row for each non-null tape. The rows are observed in turn, and a change in one runs
 * onlineStateDidChange, which works out button states, table and output afresh from onlineTapes.
 * The view comes from a builder function registered under the layout's name, and create hands out
 * a step only after initialize has loaded that view.
 */
#include "app/wizards/KXRequiredTapesWizardStep.h"

#include "app/wizards/KXTapePlaceholders.h"
#include "model/KXTape.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPLayouts.h"
#include "ui/kit/KIMarbleTableSkin.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QWidget* kxBuildRequiredTapesSelectionView(KPResponder& owner)
{
    // The loader passes its owner as a plain responder, so an owner of another class gets no view
    // from this builder.
    auto* step = dynamic_cast<KXRequiredTapesWizardStep*>(&owner);
    if (!step)
        return nullptr;
    const KPModelColumns columns{{QStringLiteral("Tape"), QStringLiteral("name")},
                                 {QStringLiteral("Tape Set"), QStringLiteral("tapeSetName")},
                                 {QStringLiteral("Slot"), QStringLiteral("slotInfo")},
                                 {QStringLiteral("Status"), QStringLiteral("statusText")}};
    QWidget* view = KXTableWizardStepController::buildTableView(*step, columns);
    QTableView* table = step->tableView();
    if (!view || !table)
        return nullptr;
    view->setObjectName(QStringLiteral("KXRequiredTapesSelectionView"));
    table->verticalHeader()->setDefaultSectionSize(30);
    table->setColumnWidth(0, 140);
    table->setColumnWidth(1, 140);
    table->setColumnWidth(2, 100);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* reload = new QPushButton(QStringLiteral("Reload"), view);
    reload->setObjectName(QStringLiteral("reloadButton"));
    // The button is the connection's context, so the connection ends with it. The step is captured
    // as a plain pointer and must be alive whenever a click can arrive.
    QObject::connect(reload, &QPushButton::clicked, reload, [step, reload] { step->reload(reload); });
    buttons->addWidget(reload);
    // The cast is unchecked: it relies on buildTableView giving its view a vertical box layout,
    // and must change along with it.
    static_cast<QVBoxLayout*>(view->layout())->addLayout(buttons);
    return view;
}

// A namespace-scope object, so the builder is registered during static initialization. The name
// must equal the one initialize passes to KPLayouts::load.
const KPLayoutRegistration kKXRequiredTapesSelectionLayout("KXRequiredTapesSelectionView", kxBuildRequiredTapesSelectionView);

} // namespace

std::shared_ptr<KXRequiredTapesWizardStep> KXRequiredTapesWizardStep::create(KXChangerSource source)
{
    auto step = std::make_shared<KXRequiredTapesWizardStep>();
    if (!step->initialize(std::move(source)))
        return nullptr;
    return step;
}

KXRequiredTapesWizardStep::KXRequiredTapesWizardStep() = default;

KXRequiredTapesWizardStep::~KXRequiredTapesWizardStep()
{
    // The callbacks capture this step, so the observations end here, before any member is
    // destroyed.
    mRowObservations.clear();
    mTapesObservation.reset();
}

bool KXRequiredTapesWizardStep::initialize(KXChangerSource source)
{
    mSource = std::move(source);
    QWidget* view = KPLayouts::load(QStringLiteral("KXRequiredTapesSelectionView"), *this);
    if (!view)
        return false;
    setView(view);
    mTapesObservation =
        kpObserve(this, tapesKey, 0, [this](const QString&, KPObject*, const KPKeyValueChange&) { reloadPlaceholders(); });
    if (tableView())
        KIMarbelizer::marbelizeTableView(tableView());
    updateOutput();
    updateButtonStates();
    return true;
}

void KXRequiredTapesWizardStep::setTapes(const QList<KXTapeRef>& tapes)
{
    // Assigning inside changeValueForKey is what gets the rows rebuilt, through the observation
    // made in initialize. A direct assignment to mTapes would leave the old rows standing.
    changeValueForKey(tapesKey, [&] { mTapes = tapes; });
}

QVariant KXRequiredTapesWizardStep::valueForKey(const QString& key) const
{
    if (key == tapesKey) {
        QVariantList values;
        for (const KXTapeRef& tape : mTapes)
            values.append(kpObjectValue(tape));
        return values;
    }
    if (key == onlineTapesKey) {
        QVariantList values;
        for (const KXTapeRef& tape : onlineTapes())
            values.append(kpObjectValue(tape));
        return values;
    }
    return KXTableWizardStepController::valueForKey(key);
}

void KXRequiredTapesWizardStep::reloadPlaceholders()
{
    // The old rows' observations go before new ones are added; otherwise the vector would grow
    // with each reload and replaced rows would still call back.
    mRowObservations.clear();
    QList<XBPlaceholderRef> made;
    for (const KXTapeRef& tape : mTapes) {
        if (!tape)
            continue;
        made.append(KXTapePlaceholder::placeholderWithTape(tape));
    }
    setPlaceholders(made);
    // Two observations per row: three tapes leave six entries in mRowObservations.
    for (const XBPlaceholderRef& row : made)
        // The changer controller announces a tape's new slot identifier; reading the tape's
        // state then announces "isOnline" when it changed.
        for (const char* keyPath : {"representedObject.isOnline", "representedObject.slotIdentifier"})
            mRowObservations.push_back(
                kpObserve(row.get(), QString::fromLatin1(keyPath), 0,
                          [this](const QString&, KPObject*, const KPKeyValueChange&) { onlineStateDidChange(); }));
    // The new tapes may differ in online state from the old ones without any of them changing, so
    // the update is run once by hand.
    onlineStateDidChange();
}

void KXRequiredTapesWizardStep::onlineStateDidChange()
{
    updateButtonStates();
    // Repainting the viewport makes the cells ask for their texts again, without resetting the
    // model or the selection.
    if (QTableView* table = tableView())
        table->viewport()->update();
    updateOutput();
}

QList<KXTapeRef> KXRequiredTapesWizardStep::onlineTapes() const
{
    QList<KXTapeRef> online;
    for (const KXTapeRef& tape : mTapes)
        if (tape && tape->isOnline())
            online.append(tape);
    return online;
}

void KXRequiredTapesWizardStep::updateOutput()
{
    QVariantList online;
    for (const KXTapeRef& tape : onlineTapes())
        online.append(kpObjectValue(tape));
    setOutput({{onlineTapesKey, online}});
}

void KXRequiredTapesWizardStep::updateButtonStates()
{
    // Three tapes with two online compare 2 with 3 and hold the step; without tapes 0 equals 0 and
    // it may proceed.
    setCanProceedToNextStep(onlineTapes().size() == mTapes.size());
}

bool KXRequiredTapesWizardStep::respondsToStepOperation(KXWizardStepOperation operation) const
{
    return operation == KXWizardStepOperation::BecomeActive;
}

void KXRequiredTapesWizardStep::becomeActive()
{
    updateButtonStates();
}

void KXRequiredTapesWizardStep::reload(QObject* sender)
{
    (void)sender;
    // A source may come without this function, and Reload then does nothing. Nothing is refreshed
    // here: changed tapes report through the row observations.
    if (mSource.updateLibraries)
        mSource.updateLibraries();
}
