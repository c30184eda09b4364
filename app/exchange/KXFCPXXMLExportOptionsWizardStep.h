#pragma once

#include "app/wizards/KXWizardStepController.h"

#include <memory>

// The FCP X XML export's options (layout "KXFCPXXMLExportOptions") in the user defaults "fcpxXML…":
// the slate, keyword, cue point, reject, metadata and four effect switches, the import mode
// (0: open in Final Cut Pro X, 1: save to a file), the writer's layout ("New-style effect
// references") and the clip-grade templates' folder. Each control writes its default as it
// changes; the finish button names the import mode.
class KXFCPXXMLExportOptionsWizardStep : public KXWizardStepController
{
    KP_OBJECT(KXFCPXXMLExportOptionsWizardStep)

public:
    // Null when the layout cannot be loaded.
    static std::shared_ptr<KXFCPXXMLExportOptionsWizardStep> create();
    KXFCPXXMLExportOptionsWizardStep();

    bool respondsToStepOperation(KXWizardStepOperation operation) const override;
    void becomeActive() override;
    // The eleven option entries, each with the current value of its user default.
    QVariantMap output() const override;
    // The import-mode control's action.
    void switchFCPImportMode(QObject* sender = nullptr);
    // "Open in FCP" in open mode, "Save FCP XML…" in save mode.
    void updateStepButton();
};
