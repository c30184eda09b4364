#pragma once

#include "app/wizards/KXTapeSelectionWizardStep.h"
#include "app/wizards/KXWizard.h"

class KXTapeSelectionWizard;
class KXWizardSheetController;

// Told when the sheet finishes with "Add" (not on "Cancel").
class KXTapeSelectionWizardDelegate
{
public:
    virtual ~KXTapeSelectionWizardDelegate() = default;
    virtual void tapeSelectionWizardDidFinish(KXTapeSelectionWizard& wizard) = 0;
};

// The one-step sheet that ticks tapes of the tape libraries for a tape set.
class KXTapeSelectionWizard : public KXWizard
{
    KP_OBJECT(KXTapeSelectionWizard)

public:
    KXTapeSelectionWizard();
    ~KXTapeSelectionWizard() override;

    // Builds the sheet with its step ("Add") and shows it on the window; false when the step or
    // the sheet cannot be made.
    bool startTapeSelectionWizard(QWidget* window, KXChangerSource source = KXChangerSource::jobEngine(),
                                  KDManagedObjectContext* context = nullptr);

    bool respondsToWizardOperation(KXWizardDelegateOperation operation) const override;
    void wizardDidFinish(KXWizardViewController& wizard) override;
    QString wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    QString wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;

    QList<KXTapeRef> selectedTapes() const;
    KXTapeSelectionWizardDelegate* delegate() const { return mDelegate; }
    // Not owned.
    void setDelegate(KXTapeSelectionWizardDelegate* delegate) { mDelegate = delegate; }
    std::shared_ptr<KXWizardSheetController> wizardSheetController() const { return mSheet; }
    std::shared_ptr<KXTapeSelectionWizardStep> tapeSelectionWizardStepController() const { return mStep; }

private:
    KXTapeSelectionWizardDelegate* mDelegate = nullptr;
    std::shared_ptr<KXWizardSheetController> mSheet;
    std::shared_ptr<KXTapeSelectionWizardStep> mStep;
};
