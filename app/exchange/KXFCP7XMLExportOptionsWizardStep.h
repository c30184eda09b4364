#pragma once

#include "app/wizards/KXWizardStepController.h"

#include <memory>

// The FCP 7 XML export's options (layout "KXFCP7XMLExportOptions") in the user defaults:
// cue points as markers, the update behaviour, the import mode (0: open the file in Final Cut
// Pro 7, 1: save it) and the four effect filters. The finish button names the import mode.
class KXFCP7XMLExportOptionsWizardStep : public KXWizardStepController
{
    KP_OBJECT(KXFCP7XMLExportOptionsWizardStep)

public:
    // Null when the layout cannot be loaded.
    static std::shared_ptr<KXFCP7XMLExportOptionsWizardStep> create();
    KXFCP7XMLExportOptionsWizardStep();

    bool respondsToStepOperation(KXWizardStepOperation operation) const override;
    void becomeActive() override;
    // Each output key with the current value of its user default.
    QVariantMap output() const override;
    // The import-mode control's action.
    void switchFCPImportMode(QObject* sender = nullptr);
    // "Open in FCP" in open mode, "Save FCP XML…" in save mode.
    void updateStepButton();
};
