/*
 * Gives each new cell its light grey text colour.
 */
#include "platform/ui/KPHUDTextFieldCell.h"

QColor KPHUDTextFieldCell::hudTextColor()
{
    return QColor::fromRgbF(0.9f, 0.9f, 0.9f);
}

KPHUDTextFieldCell::KPHUDTextFieldCell()
{
    setTextColor(hudTextColor());
}
