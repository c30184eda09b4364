#pragma once

#include "app/wizards/KXWizard.h"
#include "inputdevice/KIDRMDUserInfo.h"
#include "model/KXModelForward.h"
#include "platform/store/KPManagedObjectID.h"

#include <QStringList>
#include <memory>
#include <optional>

class KXREDCineXExportOptionsWizardStep;
class KXSelectionController;
class KXVideoResourceSelectionWizardStep;
class KXWizardPanelController;

// Hands the RED clips of the current bin to REDCINE-X: step 1 chooses the versions and a media
// file for each, step 2 whether a timeline is made. Finishing asks where to save the script,
// brings each clip's RMD sidecar up to date (the version's points as the primary edit, the clip's
// logging fields as user info; the camera's sidecar kept once as "<sidecar>..orig") and writes
// the Lua script. Sidecars that could not be updated are named in an alert after the script is
// saved. Remembers the folder in "exportREDCineXPath". Main thread.
class KXREDCineXExportWizard : public KXWizard
{
    KP_OBJECT(KXREDCineXExportWizard)

public:
    KXREDCineXExportWizard();
    // Over that selection (tests); the shared selection controller's otherwise.
    explicit KXREDCineXExportWizard(std::shared_ptr<KXSelectionController> selection);
    ~KXREDCineXExportWizard() override;

    // Builds both steps and shows the panel; returns at once (the panel keeps the wizard).
    void startWizard(QObject* sender = nullptr);
    bool prepareWizard();

    QStringList suitableInputDeviceIdentifiers() const override;
    bool respondsToWizardOperation(KXWizardDelegateOperation operation) const override;
    QString wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    QString wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    bool wizardShouldFinish(KXWizardViewController& wizard) override;

    struct SidecarFailure
    {
        QString clipName;
        QString reason;
    };
    // Brings one clip's sidecar up to date: none on success (or when the clip has no sidecar
    // place), else what went wrong. The sidecar is only replaced whole.
    static std::optional<SidecarFailure> updateSidecar(const KXVideoVersionRef& version, const KXVideoResourceRef& resource);
    // The version's points as frame numbers from 0: an unset in point (-1) is 0, an unset out
    // point the clip's last frame.
    static std::pair<qint32, qint32> editPoints(const KXVideoVersionRef& version);
    static KIDRMDUserInfo userInfoForVersion(const KXVideoVersionRef& version);
    // "<sidecar>..orig" made from the sidecar unless it exists: never replaced, so the first
    // backup (the camera's sidecar) stays. False with the system's text.
    static bool backUpSidecar(const QString& sidecarPath, QString* error);

    std::shared_ptr<KXWizardPanelController> wizardPanelController() const { return mPanel; }
    std::shared_ptr<KXVideoResourceSelectionWizardStep> resourceSelectionWizardStepController() const
    {
        return mResourceStep;
    }
    std::shared_ptr<KXREDCineXExportOptionsWizardStep> exportOptionsWizardStepController() const { return mOptionsStep; }
    KPManagedObjectID mediaBinObjectID() const { return mMediaBinObjectID; }
    QString binName() const { return mBinName; }
    QString folderTypeString() const;
    // Of the last finish.
    QList<SidecarFailure> sidecarFailures() const { return mSidecarFailures; }

private:
    KXSelectionController& selection() const;

    std::shared_ptr<KXSelectionController> mSelection;
    std::shared_ptr<KXWizardPanelController> mPanel;
    std::shared_ptr<KXVideoResourceSelectionWizardStep> mResourceStep;
    std::shared_ptr<KXREDCineXExportOptionsWizardStep> mOptionsStep;
    KPManagedObjectID mMediaBinObjectID;
    QString mBinName;
    qint64 mFolderType = 0;
    QList<SidecarFailure> mSidecarFailures;
};
