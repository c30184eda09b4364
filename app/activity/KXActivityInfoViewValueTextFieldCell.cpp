#include "app/activity/KXActivityInfoViewValueTextFieldCell.h"

KXActivityInfoViewErrorTextFieldCell::KXActivityInfoViewErrorTextFieldCell()
{
    setTextColor(errorTextColor());
}

QColor KXActivityInfoViewErrorTextFieldCell::errorTextColor()
{
    // Red's brightness is 1 already, so only the saturation change shows.
    return QColor::fromHsvF(0, 0.75f, 1.0f);
}
