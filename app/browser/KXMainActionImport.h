#pragma once

#include "shared/shell/KXMainAction.h"

// The "import" list: the metadata imports from MovieSlate and QTake and the EDL import, each a fresh row.
class KXMainActionImport : public KXMainAction
{
    KP_OBJECT(KXMainActionImport)

public:
    QVariantList tableViewItems() override;
};
