#pragma once

#include "app/shell/KXAbstractActionTargetSelectedVersions.h"

// Opens the media file of every clip behind the selected versions with the desktop's default
// application for it, and reports with counts the clips that are offline or have none.
class KXActionTargetOpen : public KXAbstractActionTargetSelectedVersions
{
    KP_OBJECT(KXActionTargetOpen)

public:
    KXActionTargetOpen();

    void openInFinder();
};
