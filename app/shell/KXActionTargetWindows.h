#pragma once

#include "app/shell/KXXandorackActionTarget.h"

// The display settings panel, the preferences, the library window and the library's folder in
// the file manager. Always valid.
class KXActionTargetWindows : public KXXandorackActionTarget
{
    KP_OBJECT(KXActionTargetWindows)

public:
    KXActionTargetWindows();

    // The library window's item is always enabled; the others follow the key-window rule.
    std::optional<bool> validateMenuItem(const KPValidatedItem& item) override;
};
