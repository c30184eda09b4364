#pragma once

#include "app/wizards/KXWizard.h"
#include "platform/store/KPManagedObjectID.h"
#include "platform/ui/KPPresenter.h"

#include <QStringList>
#include <functional>
#include <memory>

class KXFCPXXMLExportOptionsWizardStep;
class KXSelectionController;
class KXVideoResourceSelectionWizardStep;
class KXWizardPanelController;

// Exports versions of the current folder as Final Cut Pro X XML: step 1 chooses the versions and
// a media file for each, step 2 the options. Finishing first settles the target (a file chosen
// in a save panel, folder remembered in "exportFCPXXMLPath"; or, to open in Final Cut Pro X, a
// private temporary file for the program of the user default "fcpxXMLOpenCommand"), then runs
// the writer of the chosen layout, then writes the document atomically: a cancelled or refused
// finish writes nothing, clip-grade templates included. The program is started one second
// later on a timer. Counts "transfer.fcpx.saveFile" or "transfer.fcpx.openDirectly". Main thread.
class KXFCPXXMLExportWizard : public KXWizard
{
    KP_OBJECT(KXFCPXXMLExportWizard)

public:
    KXFCPXXMLExportWizard();
    // Over that selection (tests); the shared selection controller's otherwise.
    explicit KXFCPXXMLExportWizard(std::shared_ptr<KXSelectionController> selection);
    ~KXFCPXXMLExportWizard() override;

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
    // Installs or updates the effect plug-ins the document may name.
    void checkInstalledFxPlugs();
    // Starts the open command on the written document (after the delay).
    void openFCPXXMLFileURL(const QString& path);
    QString temporaryFilePath() const { return mTemporaryFile; }
    // The alert the writer's failures show (its button "OK").
    static KPAlert writerAlert(const QString& title, const QString& text);

    std::shared_ptr<KXWizardPanelController> wizardPanelController() const { return mPanel; }
    std::shared_ptr<KXVideoResourceSelectionWizardStep> resourceSelectionWizardStepController() const
    {
        return mResourceStep;
    }
    std::shared_ptr<KXFCPXXMLExportOptionsWizardStep> fcpXMLExportOptionsWizardStepController() const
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
    std::shared_ptr<KXFCPXXMLExportOptionsWizardStep> mOptionsStep;
    QString mBinName;
    KPManagedObjectID mMediaBinObjectID;
    qint64 mParentFolderType = 0;
    QString mTemporaryFile;
};
