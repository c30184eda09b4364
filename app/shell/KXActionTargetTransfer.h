#pragma once

#include "app/shell/KXAbstractActionTargetSelectedVideoVersions.h"

// The exchange-file exports of the selected video versions, each a new wizard made by class name
// and sent startWizard:.
class KXActionTargetTransfer : public KXAbstractActionTargetSelectedVideoVersions
{
    KP_OBJECT(KXActionTargetTransfer)

public:
    KXActionTargetTransfer();
};
