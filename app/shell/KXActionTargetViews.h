#pragma once

#include "app/shell/KXXandorackActionTarget.h"

// Sidebars, summaries, information panes, browser panes, the activity and volumes views and the
// full-screen player: each action goes to the main tab controller's action of the same name (the
// sidebars to its toggles) or to the player. Always valid.
class KXActionTargetViews : public KXXandorackActionTarget
{
    KP_OBJECT(KXActionTargetViews)

public:
    KXActionTargetViews();
    // The main tab controller's actions this target hands on to it.
    static const QStringList& forwardedTabActions();

    // Full screen needs a versions pane (table, collection or player), the full-screen timecode
    // HUD the player in full screen, the table and collection panes a main view other than
    // Activity; then, and for everything else, the key-window rule.
    std::optional<bool> validateMenuItem(const KPValidatedItem& item) override;
};
