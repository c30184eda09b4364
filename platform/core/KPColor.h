#pragma once

#include <QMetaType>

// A colour in calibrated RGB: red, green, blue and alpha as single-precision components from 0
// to 1. User-interface code turns it into a QColor (QColor::fromRgbF with the four components).
struct KPColor
{
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 1;

    static constexpr KPColor calibratedRGB(float red, float green, float blue, float alpha = 1)
    {
        return KPColor{red, green, blue, alpha};
    }
    constexpr bool operator==(const KPColor& other) const
    {
        return red == other.red && green == other.green && blue == other.blue && alpha == other.alpha;
    }
    constexpr bool operator!=(const KPColor& other) const { return !(*this == other); }
};
Q_DECLARE_METATYPE(KPColor)
