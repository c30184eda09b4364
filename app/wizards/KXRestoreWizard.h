#pragma once

#include "app/wizards/KXTapeSelectionWizardStep.h"
#include "app/wizards/KXWizard.h"

class KXArchiveResourceSelectionWizardStep;
class KXDestinationPathSelectionWizardStep;
class KXRequiredTapesWizardStep;
class KXSelectionController;
class KXWizardPanelController;

// Restores archived clips of the current bin from LTO tape: step 1 chooses the clips and the
// archived copy of each, step 2 one offload destination, step 3 lists the tapes the copies lie
// on and lets the wizard finish once all of them are in a changer. On finish a restore job is
// registered and submitted to the job engine.
class KXRestoreWizard : public KXWizard
{
    KP_OBJECT(KXRestoreWizard)

public:
    KXRestoreWizard();
    // Over the selection of the shared selection controller and the job engine's changers unless
    // others are given.
    explicit KXRestoreWizard(std::shared_ptr<KXSelectionController> selection,
                             KXChangerSource source = KXChangerSource::jobEngine());
    ~KXRestoreWizard() override;

    // Asks for the tape libraries to be read, builds the three steps and shows the panel; returns
    // at once (the panel keeps the wizard while it is open).
    void startRestoreBinWizard(QObject* sender = nullptr);
    // What start does before it shows the panel; false when a step or the panel cannot be made.
    bool prepareWizard();

    bool respondsToWizardOperation(KXWizardDelegateOperation operation) const override;
    // To the tapes step: the tapes of the chosen copies, computed anew.
    void wizardWillStepToIndex(KXWizardViewController& wizard, quint64 index) override;
    QList<std::shared_ptr<KPOperation>> modalOperations() override;
    QString wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    QString wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    bool wizardShouldAnimateToJobsOnClose(KXWizardViewController& wizard) override;

    // The tapes holding step 1's chosen copies, each once, by identifier descending.
    QList<KXTapeRef> requiredTapes() const;

    std::shared_ptr<KXWizardPanelController> wizardPanelController() const { return mPanel; }
    std::shared_ptr<KXArchiveResourceSelectionWizardStep> tapeSelectionWizardStepController() const { return mResourceStep; }
    std::shared_ptr<KXDestinationPathSelectionWizardStep> destinationSelectionWizardStepController() const
    {
        return mDestinationStep;
    }
    std::shared_ptr<KXRequiredTapesWizardStep> requiredTapesWizardStepController() const { return mTapesStep; }
    QString binName() const { return mBinName; }

private:
    KXSelectionController& selection() const;
    // The size text and number of step 1's chosen copies.
    QString selectedSizeText(qsizetype* count) const;

    std::shared_ptr<KXWizardPanelController> mPanel;
    std::shared_ptr<KXArchiveResourceSelectionWizardStep> mResourceStep;
    std::shared_ptr<KXDestinationPathSelectionWizardStep> mDestinationStep;
    std::shared_ptr<KXRequiredTapesWizardStep> mTapesStep;
    QString mBinName;
    std::shared_ptr<KXSelectionController> mSelection;
    KXChangerSource mSource;
};
