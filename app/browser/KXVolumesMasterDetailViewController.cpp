#include "app/browser/KXVolumesMasterDetailViewController.h"

#include "app/shell/KXEmptyPane.h"

KXVolumesMasterDetailViewController::KXVolumesMasterDetailViewController()
{
    setView(kxEmptyThemedPane(QStringLiteral("volumesView"), QStringLiteral("Volumes")));
}
