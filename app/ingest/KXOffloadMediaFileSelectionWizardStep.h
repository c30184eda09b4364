#pragma once

#include "app/ingest/KXMediaFileSelectionWizardStep.h"

// The offload wizard's file selection step: the file selection step with the offload rules.
// Likely duplicates (probability above 0.9) are unchecked and locked unless "allowDuplicatesIngest"
// is on; duplicate clips refuse Continue unless duplicate or partial ingest is allowed; nested
// rows are never selectable; the summary box names missing implied files, duplicates and the
// ignored files and folders in words and colour; the log lists what the scan ignored. The
// accessory's four display switches hide rows from the outline only, never from the output,
// Continue or the summary.
class KXOffloadMediaFileSelectionWizardStep : public KXMediaFileSelectionWizardStep
{
    KP_OBJECT(KXOffloadMediaFileSelectionWizardStep)

public:
    // Raises "Could not load nib" as the base does.
    static std::shared_ptr<KXOffloadMediaFileSelectionWizardStep>
    create(const std::shared_ptr<KIDInputDevice>& device = nullptr);
    KXOffloadMediaFileSelectionWizardStep();
    ~KXOffloadMediaFileSelectionWizardStep() override;

    void updateButtonStates() override;
    void refreshProgressBox() override;
    QString detailedLogText() const override;
    QString scanDirectoryRelativePathFromPath(const QString& path) const;
    void fileScannerDidFinish(KIDPlaceholderImportFileScanner* scanner) override;
    void fileScannerDidAbort(KIDPlaceholderImportFileScanner* scanner) override;
    bool displayFiltersKeep(const XBPlaceholder& placeholder) const override;
    // The check-box column: 20 points wide with partial ingest, else 1.
    void updateEnabledColumnWidth();

protected:
    void fillEnablementContext(KXMediaFileSelectionRules::EnablementContext& context) const override;
    void arrangedObjectsDidChange() override;

private:
    bool initOffload(const std::shared_ptr<KIDInputDevice>& device);
    void ingestRuleDidChange(const QString& key);
    // The member holding the display switch of the defaults key; null for another key.
    bool* displayFilter(const QString& key);

    std::vector<KPKeyValueObservation> mDefaultsObservations;
    bool mAllowDuplicatesIngest = false;
    bool mAllowPartialIngest = false;
    bool mHideOneFrameSequences = false;
    bool mHideFilesOutsideScanDirectory = false;
    bool mHideDuplicates = false;
    bool mClipsOnly = false;
    mutable std::optional<bool> mHasDuplicateClips;
};
