#pragma once

#include "platform/ui/KPHUDTextFieldCell.h"

// The activity panes' value fields: the HUD look, light text on the dark pane.
class KXActivityInfoViewValueTextFieldCell : public KPHUDTextFieldCell
{
public:
    KXActivityInfoViewValueTextFieldCell() = default;
};

// Error texts: a light red (hue 0, saturation 0.75, brightness 1.0), the platform's red with its
// brightness raised and its saturation lowered by 0.25.
class KXActivityInfoViewErrorTextFieldCell : public KXActivityInfoViewValueTextFieldCell
{
public:
    KXActivityInfoViewErrorTextFieldCell();
    static QColor errorTextColor();
};
