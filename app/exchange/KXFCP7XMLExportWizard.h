#pragma once

#include "app/wizards/KXWizard.h"
#include "platform/store/KPManagedObjectID.h"

#include <memory>

class KXFCP7XMLExportOptionsWizardStep;
class KXSelectionController;
class KXVideoResourceSelectionWizardStep;
class KXWizardPanelController;

// Exports versions of the current folder as Final Cut Pro 7 XML: step 1 chooses the versions
// (those of clips the camera-import layer knows) and a media file for each, step 2 the options.
// Finishing writes the document atomically either to a file chosen in a save panel ("Save FCP
// XML…", folder remembered in "exportFCP7XMLPath") or to a private temporary file that the
// program named by the user default "fcp7XMLOpenCommand" (a program and its arguments; the file
// is appended) is started on. Counts "transfer.fcp7.saveFile" or "transfer.fcp7.openDirectly".
// Main thread.
class KXFCP7XMLExportWizard : public KXWizard
{
    KP_OBJECT(KXFCP7XMLExportWizard)

public:
    KXFCP7XMLExportWizard();
    // Over that selection (tests); the shared selection controller's otherwise.
    explicit KXFCP7XMLExportWizard(std::shared_ptr<KXSelectionController> selection);
    ~KXFCP7XMLExportWizard() override;

    // Builds both steps and shows the panel; returns at once (the panel keeps the wizard).
    void startWizard(QObject* sender = nullptr);
    // What start does before it shows the panel; false when a step or the panel cannot be made.
    bool prepareWizard();

    bool respondsToWizardOperation(KXWizardDelegateOperation operation) const override;
    QString wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    QString wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    bool wizardShouldFinish(KXWizardViewController& wizard) override;
    // Removes the temporary file unless a program was started on it.
    void wizardWillClose(KXWizardViewController& wizard) override;
    // Installs or updates the effect plug-ins the filters name; nothing to install here.
    void checkInstalledFxPlugs();
    QString temporaryFilePath() const { return mTemporaryFile; }

    std::shared_ptr<KXWizardPanelController> wizardPanelController() const { return mPanel; }
    std::shared_ptr<KXVideoResourceSelectionWizardStep> resourceSelectionWizardStepController() const
    {
        return mResourceStep;
    }
    std::shared_ptr<KXFCP7XMLExportOptionsWizardStep> fcpXMLExportOptionsWizardStepController() const
    {
        return mOptionsStep;
    }
    QString binName() const { return mBinName; }
    KPManagedObjectID mediaBinObjectID() const { return mMediaBinObjectID; }

private:
    KXSelectionController& selection() const;

    std::shared_ptr<KXSelectionController> mSelection;
    std::shared_ptr<KXWizardPanelController> mPanel;
    std::shared_ptr<KXVideoResourceSelectionWizardStep> mResourceStep;
    std::shared_ptr<KXFCP7XMLExportOptionsWizardStep> mOptionsStep;
    QString mBinName;
    KPManagedObjectID mMediaBinObjectID;
    qint64 mParentFolderType = 0;
    QString mTemporaryFile;
};
