/*
 * Copies the components as fractions from 0 to 1 in both directions, with no colour profile
 * applied.
 */
#include "platform/ui/KPColorConversion.h"

QColor kpQColor(const KPColor& color)
{
    return QColor::fromRgbF(color.red, color.green, color.blue, color.alpha);
}

std::optional<KPColor> kpColorFromQColor(const QColor& color)
{
    if (!color.isValid())
        return std::nullopt;
    // A colour held as HSV or CMYK has its RGB components computed first.
    const QColor rgb = color.toRgb();
    return KPColor::calibratedRGB(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}
