#pragma once

#include "app/wizards/KXWizard.h"
#include "platform/store/KPManagedObjectID.h"
#include "platform/core/KPOperation.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

class KXIRCPExportOptionsWizardStep;
class KXLookLUTCreating;
class KXSelectionController;
class KXVideoResourceSelectionWizardStep;
class KXWizardPanelController;

// Runs the look-LUT creator on a private worker thread, one look after another, posting "Creating
// look LUTs… (2 of 5)" to the wizard's progress sheet before each; the queue's thread only waits.
class KXLookLUTCreationOperation : public KPOperation
{
    KP_OBJECT(KXLookLUTCreationOperation)

public:
    KXLookLUTCreationOperation(std::shared_ptr<KXLookLUTCreating> creator, QStringList lookPaths, QStringList destinations);
    void main() override;
    // Run on the main thread once the creator is done (then dropped).
    void setCompletion(std::function<void()> completion);

    // After the end: whether every look gave an archive, and the creator's last failure text.
    bool allSucceeded() const;
    QString creatorStatus() const;

private:
    std::shared_ptr<KXLookLUTCreating> mCreator;
    const QStringList mLookPaths;
    const QStringList mDestinations;
    mutable std::mutex mMutex;
    bool mAllSucceeded = true;
    QString mStatus;
    std::function<void()> mCompletion;
};

// Exports versions of the current folder as an IRCP project for SpeedGrade and FrameCycler: step
// 1 chooses the versions and a media file for each, step 2 the LUT options. Finishing first makes
// the looks of the ALEXA clips into LUTs when asked (the creator runs behind the progress sheet),
// installs them in the LUT folder, then asks for the project file and writes it. Remembers the
// folder in "exportIRCPPath" and counts "transfer.ircp". Main thread.
class KXIRCPExportWizard : public KXWizard
{
    KP_OBJECT(KXIRCPExportWizard)

public:
    static inline const QString lutFailureMessage = QStringLiteral("LUT creation failed!");
    static inline const QString lutFailureText =
        QStringLiteral("An error occured during communicating with ARRI's LUT creation service. The LUTs are not "
                       "installed properly. Please check manually.");

    KXIRCPExportWizard();
    // Over that selection (tests); the shared selection controller's otherwise.
    explicit KXIRCPExportWizard(std::shared_ptr<KXSelectionController> selection);
    ~KXIRCPExportWizard() override;

    // Builds both steps and shows the panel; returns at once (the panel keeps the wizard).
    void startWizard(QObject* sender = nullptr);
    bool prepareWizard();

    bool respondsToWizardOperation(KXWizardDelegateOperation operation) const override;
    QString wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    QString wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    // The LUT creation when the options ask for it and some clip has a look; else none.
    QList<std::shared_ptr<KPOperation>> modalOperations() override;
    // Once the LUT creation (if any) has ended: installs the LUTs, asks for the file and saves.
    void wizardDidFinish(KXWizardViewController& wizard) override;

    std::shared_ptr<KXWizardPanelController> wizardPanelController() const { return mPanel; }
    std::shared_ptr<KXVideoResourceSelectionWizardStep> resourceSelectionWizardStepController() const
    {
        return mResourceStep;
    }
    std::shared_ptr<KXIRCPExportOptionsWizardStep> exportOptionsWizardStepController() const { return mOptionsStep; }
    QString binName() const { return mBinName; }
    KPManagedObjectID mediaBinObjectID() const { return mMediaBinObjectID; }
    // The LUT creation of the last finish (null when none ran), and the archives that installed
    // nothing, each with its reason.
    std::shared_ptr<KXLookLUTCreationOperation> lookLUTOperation() const { return mLUTOperation; }
    QStringList lutFailures() const { return mLUTFailures; }

private:
    KXSelectionController& selection() const;
    void installLookLUTs(const QVariantMap& options);
    // What finishing does, once: the panel may have closed while the creator ran.
    void completeExport();

    std::shared_ptr<KXSelectionController> mSelection;
    std::shared_ptr<KXWizardPanelController> mPanel;
    std::shared_ptr<KXVideoResourceSelectionWizardStep> mResourceStep;
    std::shared_ptr<KXIRCPExportOptionsWizardStep> mOptionsStep;
    QString mBinName;
    KPManagedObjectID mMediaBinObjectID;
    qint64 mFolderType = 0;

    // The look files written for the creator (removed after it ran), the archives it writes and
    // the LUTs they become.
    QString mLookFolder;
    QStringList mDestinations;
    QStringList mLUTPaths;
    std::shared_ptr<KXLookLUTCreationOperation> mLUTOperation;
    QStringList mLUTFailures;
    bool mLUTFolderFailed = false;
    bool mExportDone = false;
};
