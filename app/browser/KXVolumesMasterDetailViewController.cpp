#include "app/browser/KXVolumesMasterDetailViewController.h"

#include "app/browser/KXCenterTab.h"
#include "app/shell/KXEmptyPane.h"

KXVolumesMasterDetailViewController::KXVolumesMasterDetailViewController() : mMasterTab(KUEnum::create<KXCenterTab>())
{
    setView(kxEmptyThemedPane(QStringLiteral("volumesView"), QStringLiteral("Volumes")));
}

KXVolumesMasterDetailViewController::~KXVolumesMasterDetailViewController() = default;
