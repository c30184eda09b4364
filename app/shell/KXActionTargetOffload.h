#pragma once

#include "app/shell/KXXandorackActionTarget.h"

// The start of an offload from the menu or the main actions bar: the wizard asks for the source
// folder itself. Always valid.
class KXActionTargetOffload : public KXXandorackActionTarget
{
    KP_OBJECT(KXActionTargetOffload)

public:
    KXActionTargetOffload();

    // Counts "offload.folder", hides the player and starts a new offload wizard, which may refuse
    // after an alert of its own.
    void offload(QObject* sender);
};
