#pragma once

#include "app/wizards/KXWizard.h"
#include "platform/store/KPManagedObjectID.h"

#include <memory>

class KXALEExportOptionsWizardStep;
class KXSelectionController;
class KXVideoResourceSelectionWizardStep;
class KXWizardPanelController;

// Exports the versions of the current bin, folder or project as an ALE file: step 1 chooses the
// versions and a media file for each, step 2 the ALE options; finishing asks for the file and
// writes the ALE writer's text to it atomically. Remembers the folder in "exportALEPath" and
// counts "transfer.ale". Main thread.
class KXALEExportWizard : public KXWizard
{
    KP_OBJECT(KXALEExportWizard)

public:
    KXALEExportWizard();
    // Over that selection (tests); the shared selection controller's otherwise.
    explicit KXALEExportWizard(std::shared_ptr<KXSelectionController> selection);
    ~KXALEExportWizard() override;

    // Builds both steps and shows the panel; returns at once (the panel keeps the wizard).
    void startWizard(QObject* sender = nullptr);
    // What start does before it shows the panel; false when a step or the panel cannot be made.
    bool prepareWizard();

    bool respondsToWizardOperation(KXWizardDelegateOperation operation) const override;
    QString wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    QString wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    bool wizardShouldFinish(KXWizardViewController& wizard) override;

    std::shared_ptr<KXWizardPanelController> wizardPanelController() const { return mPanel; }
    std::shared_ptr<KXVideoResourceSelectionWizardStep> resourceSelectionWizardStepController() const
    {
        return mResourceStep;
    }
    std::shared_ptr<KXALEExportOptionsWizardStep> aleExportOptionsWizardStepController() const { return mOptionsStep; }
    QString binName() const { return mBinName; }
    KPManagedObjectID mediaBinObjectID() const { return mMediaBinObjectID; }

private:
    KXSelectionController& selection() const;

    std::shared_ptr<KXSelectionController> mSelection;
    std::shared_ptr<KXWizardPanelController> mPanel;
    std::shared_ptr<KXVideoResourceSelectionWizardStep> mResourceStep;
    std::shared_ptr<KXALEExportOptionsWizardStep> mOptionsStep;
    QString mBinName;
    KPManagedObjectID mMediaBinObjectID;
    qint64 mParentFolderType = 0;
};
