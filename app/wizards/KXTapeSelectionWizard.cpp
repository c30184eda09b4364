/*
 * Runs a sheet with a single step for picking tapes and reports its end to one delegate. Starting
 * it creates sheet and step, makes the wizard the sheet's delegate and only then shows the sheet.
 * When the sheet finishes, the wizard calls its own delegate, which reads the picked tapes back
 * through the wizard.
 */
#include "app/wizards/KXTapeSelectionWizard.h"

#include "app/wizards/KXWizardSheetController.h"

KXTapeSelectionWizard::KXTapeSelectionWizard() = default;

KXTapeSelectionWizard::~KXTapeSelectionWizard()
{
    // The sheet is shared and handed out by an accessor, so it may outlive the wizard and must
    // lose its pointer here. It is null if the wizard was never started.
    if (mSheet)
        mSheet->setDelegate(nullptr);
}

bool KXTapeSelectionWizard::startTapeSelectionWizard(QWidget* window, KXChangerSource source, KDManagedObjectContext* context)
{
    mSheet = KXWizardSheetController::create();
    mStep = KXTapeSelectionWizardStep::create(std::move(source), context);
    if (!mSheet || !mStep)
        return false;
    // shared_from_this needs a shared_ptr that already owns the wizard, so a wizard on the stack
    // cannot be started.
    mSheet->setDelegate(std::static_pointer_cast<KXTapeSelectionWizard>(shared_from_this()));
    mStep->setFinishButtonTitle(QStringLiteral("Add"));
    mSheet->addStepController(mStep);
    mSheet->showSheetModalForWindow(window);
    return true;
}

bool KXTapeSelectionWizard::respondsToWizardOperation(KXWizardDelegateOperation operation) const
{
    return operation == KXWizardDelegateOperation::DidFinish || KXWizard::respondsToWizardOperation(operation);
}

void KXTapeSelectionWizard::wizardDidFinish(KXWizardViewController& wizard)
{
    (void)wizard;
    if (mDelegate)
        mDelegate->tapeSelectionWizardDidFinish(*this);
}

QString KXTapeSelectionWizard::wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step)
{
    (void)wizard;
    (void)step;
    return QStringLiteral("Select Tapes to add to the Tape Set");
}

QString KXTapeSelectionWizard::wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step)
{
    (void)wizard;
    (void)step;
    const qsizetype count = selectedTapes().size();
    return count > 1 ? QStringLiteral("%1 tapes selected").arg(count) : QStringLiteral("%1 tape selected").arg(count);
}

QList<KXTapeRef> KXTapeSelectionWizard::selectedTapes() const
{
    return mStep ? mStep->tapes() : QList<KXTapeRef>();
}
