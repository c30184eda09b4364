#pragma once

#include "shared/shell/KXMainAction.h"

// The "offload" list: the volume controller's removable volumes as they are, the "Choose
// Folder..." placeholder first. A click on the placeholder sends "offload:" along the responder
// chain; on a volume's picture or name (columns 0 and 1) it starts an offload wizard on the
// volume's mount path and counts "offload.volume"; on its eject cell (column 2 and beyond) it
// unmounts the volume and counts "unmountVolume". The eject cell shows "eject_white.png" on
// every row but the first.
class KXMainActionOffload : public KXMainAction
{
    KP_OBJECT(KXMainActionOffload)

public:
    QVariantList tableViewItems() override;
    void tableViewClickedOnItem(const QVariant& item, int row, int column) override;
    void willDisplayCell(KXMainActionCell& cell, int row) override;
};
