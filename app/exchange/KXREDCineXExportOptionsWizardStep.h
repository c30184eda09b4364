#pragma once

#include "app/wizards/KXWizardStepController.h"

#include <memory>

// The REDCINE-X export's one option (layout "REDCineXExportOptions"): "Create timeline", kept in
// the user default "REDCineXExportCreateTimeline" (not registered: off until set).
class KXREDCineXExportOptionsWizardStep : public KXWizardStepController
{
    KP_OBJECT(KXREDCineXExportOptionsWizardStep)

public:
    static inline const QString createTimelineKey = QStringLiteral("REDCineXExportCreateTimeline");

    // Null when the layout cannot be loaded.
    static std::shared_ptr<KXREDCineXExportOptionsWizardStep> create();

    // {"createTimeline": the default's value}; empty while the default has never been set.
    QVariantMap output() const override;
};
