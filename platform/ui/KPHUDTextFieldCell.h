#pragma once

#include "platform/ui/KPTextFieldCell.h"

// The heads-up-display look of a text field: light text for dark panes, no bezel or background.
class KPHUDTextFieldCell : public KPTextFieldCell
{
public:
    // White 0.9.
    static QColor hudTextColor();
    KPHUDTextFieldCell();
};
