#pragma once

#include "shared/shell/KXMainAbstractViewController.h"

// The Volumes main view (its list and detail come with the volumes view).
class KXVolumesMasterDetailViewController : public KXCenterTabController
{
    KP_OBJECT(KXVolumesMasterDetailViewController)
public:
    KXVolumesMasterDetailViewController();
};
