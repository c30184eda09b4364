#pragma once

#include "app/shell/KXXandorackActionTarget.h"
#include "platform/core/KPKeyValueObserving.h"

#include <memory>

class KXFastUserInfoHUDWindowController;

// The six quick user-info HUD commands over the player, each a toggle of its content. Valid
// while the player is shown, from the first change of its "isShown".
class KXActionTargetFastUserInfoHUDs : public KXXandorackActionTarget
{
    KP_OBJECT(KXActionTargetFastUserInfoHUDs)

public:
    KXActionTargetFastUserInfoHUDs();
    ~KXActionTargetFastUserInfoHUDs() override;

    // Shows that content, or hides the HUD when it already shows it.
    void showFastUserInfoHUDWithType(qint64 type);

    KXFastUserInfoHUDWindowController* fastUserInfoHUDController() const { return mHUD.get(); }

private:
    KPKeyValueObservation mShownObservation;
    std::unique_ptr<KXFastUserInfoHUDWindowController> mHUD;
};
