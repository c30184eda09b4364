#pragma once

#include "app/shell/KXAbstractActionTargetSelectedVideoVersions.h"

// The render job wizard for the selected video versions.
class KXActionTargetTranscode : public KXAbstractActionTargetSelectedVideoVersions
{
    KP_OBJECT(KXActionTargetTranscode)

public:
    KXActionTargetTranscode();
};
