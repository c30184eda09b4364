#pragma once

#include "app/wizards/KXTapeSelectionWizardStep.h"
#include "app/wizards/KXWizard.h"

#include <optional>

class KXSelectionController;
class KXTapeSetSelectionWizardStep;
class KXVideoResourceSelectionWizardStep;
class KXWizardPanelController;

// Archives the clips of the current bin to LTO tape sets: step 1 chooses the clips and the media
// file of each, step 2 the tape sets (every chosen set receives every chosen clip). On finish an
// archive job is registered and submitted to the job engine.
class KXArchiveWizard : public KXWizard
{
    KP_OBJECT(KXArchiveWizard)

public:
    KXArchiveWizard();
    // Over the selection of the shared selection controller and the job engine's changers unless
    // others are given.
    explicit KXArchiveWizard(std::shared_ptr<KXSelectionController> selection,
                             KXChangerSource source = KXChangerSource::jobEngine());
    ~KXArchiveWizard() override;

    // Asks for the tape libraries to be read, builds both steps and shows the panel; returns at
    // once (the panel keeps the wizard while it is open).
    void startArchiveBinWizard(QObject* sender = nullptr);
    // What start does before it shows the panel; false when a step or the panel cannot be made.
    bool prepareWizard();

    bool respondsToWizardOperation(KXWizardDelegateOperation operation) const override;
    // To the tape-set step: its total, and the marked sets tested again against it.
    void wizardWillStepToIndex(KXWizardViewController& wizard, quint64 index) override;
    QList<std::shared_ptr<KPOperation>> modalOperations() override;
    QString wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    QString wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    bool wizardShouldAnimateToJobsOnClose(KXWizardViewController& wizard) override;

    std::shared_ptr<KXWizardPanelController> wizardPanelController() const { return mPanel; }
    std::shared_ptr<KXVideoResourceSelectionWizardStep> resourceSelectionWizardStepController() const
    {
        return mResourceStep;
    }
    std::shared_ptr<KXTapeSetSelectionWizardStep> tapeSetSelectionWizardStepController() const { return mTapeSetStep; }
    QString binName() const { return mBinName; }

private:
    KXSelectionController& selection() const;
    // The summed size of step 1's chosen files (signed 64-bit) and their count.
    qint64 selectedByteCount(qsizetype* count) const;

    std::shared_ptr<KXWizardPanelController> mPanel;
    std::shared_ptr<KXVideoResourceSelectionWizardStep> mResourceStep;
    std::shared_ptr<KXTapeSetSelectionWizardStep> mTapeSetStep;
    QString mBinName;
    std::shared_ptr<KXSelectionController> mSelection;
    KXChangerSource mSource;
};
