#pragma once

#include "shared/shell/KXMainAbstractViewController.h"

#include <memory>

class KXCenterTab;

// The Volumes main view (its list and detail come with the volumes view).
class KXVolumesMasterDetailViewController : public KXCenterTabController
{
    KP_OBJECT(KXVolumesMasterDetailViewController)
public:
    KXVolumesMasterDetailViewController();
    ~KXVolumesMasterDetailViewController() override;
    // Table or collection of the volumes list ("mainBrowser_tabBar_table", "…_collection").
    KXCenterTab& masterTab() const { return *mMasterTab; }

private:
    std::shared_ptr<KXCenterTab> mMasterTab;
};
