#pragma once

#include <QColor>

// A grey of the white level and opacity given, as the editors draw their lines.
inline QColor kgWhiteLevel(double white, double alpha = 1.0)
{
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}
