#pragma once

#include "app/wizards/KXCopyWizard.h"

class KXDestinationPathSelectionWizardStep;
class KXSelectionController;
class KXVideoResourceSelectionWizardStep;
class KXWizardPanelController;

// Copies clips already in the library to further destinations: step 1 chooses the clips of the
// current bin and the media file of each, step 2 the project's ingest destinations and the
// copy options. On finish (after the copy wizard's dry run) the factory registers the copy
// options and one copy job and submits it.
class KXBackupWizard : public KXCopyWizard
{
    KP_OBJECT(KXBackupWizard)

public:
    // Over the selection of the shared selection controller unless one is given.
    explicit KXBackupWizard(std::shared_ptr<KXSelectionController> selection = nullptr);
    ~KXBackupWizard() override;

    // Builds both steps from the selection of the main context and shows the panel; returns at
    // once (the panel keeps the wizard while it is open).
    void startCopyBinWizard(QObject* sender = nullptr);
    // What start does before it shows the panel: the panel and both steps from the selection;
    // false when one of them cannot be made.
    bool prepareWizard();

    bool respondsToWizardOperation(KXWizardDelegateOperation operation) const override;
    void wizardWillStepToIndex(KXWizardViewController& wizard, quint64 index) override;
    QList<std::shared_ptr<KPOperation>> modalOperations() override;
    std::shared_ptr<KXModalOperationFactory> modalOperationFactory() override;
    QString wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    QString wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    bool wizardShouldStepToIndex(KXWizardViewController& wizard, quint64& index) override;
    bool wizardShouldAnimateToJobsOnClose(KXWizardViewController& wizard) override;

    std::shared_ptr<KXDestinationPathSelectionWizardStep> theCopyClipsWizardStepController() const { return mCopyStep; }
    std::shared_ptr<KXWizardPanelController> wizardPanelController() const { return mPanel; }
    std::shared_ptr<KXVideoResourceSelectionWizardStep> resourceSelectionWizardStepController() const
    {
        return mResourceStep;
    }
    QString binName() const { return mBinName; }

private:
    KXSelectionController& selection() const;
    // Step 1's chosen files, their count and the text of their summed size.
    QString selectedSizeText(qsizetype* count) const;

    std::shared_ptr<KXDestinationPathSelectionWizardStep> mCopyStep;
    std::shared_ptr<KXWizardPanelController> mPanel;
    std::shared_ptr<KXVideoResourceSelectionWizardStep> mResourceStep;
    QString mBinName;
    std::shared_ptr<KXSelectionController> mSelection;
};
