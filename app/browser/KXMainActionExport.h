#pragma once

#include "shared/shell/KXMainAction.h"

// The "export" list: the report as CSV, XML, HTML, PDF or printed, each a fresh row.
class KXMainActionExport : public KXMainAction
{
    KP_OBJECT(KXMainActionExport)

public:
    QVariantList tableViewItems() override;
};
