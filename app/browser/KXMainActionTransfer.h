#pragma once

#include "shared/shell/KXMainAction.h"

// The "transfer" list: the exchange-file exports to editing and grading systems, each a fresh row.
class KXMainActionTransfer : public KXMainAction
{
    KP_OBJECT(KXMainActionTransfer)

public:
    QVariantList tableViewItems() override;
};
