/*
 * Supplies two fixed, opaque text colours: a muted green and a muted red.
 */
#include "app/shell/KXColorTimecodeExtensions.h"

QColor KXColorTimecodeExtensions::greenTextColor()
{
    return QColor::fromRgbF(0.22f, 0.638f, 0.319f, 1.0f);
}

QColor KXColorTimecodeExtensions::redTextColor()
{
    return QColor::fromRgbF(0.638f, 0.196f, 0.189f, 1.0f);
}
