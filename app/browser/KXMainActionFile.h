#pragma once

#include "shared/shell/KXMainAction.h"

// The "file" list: "Backup" and "Relink", each a fresh row.
class KXMainActionFile : public KXMainAction
{
    KP_OBJECT(KXMainActionFile)

public:
    QVariantList tableViewItems() override;
};
