#pragma once

#include "app/shell/KXXandorackActionTarget.h"

// The project commands, always valid: a new project, a new project made current, and the
// current project deleted after confirmation (through the project management controller).
class KXActionTargetProject : public KXXandorackActionTarget
{
    KP_OBJECT(KXActionTargetProject)

public:
    KXActionTargetProject();
};
