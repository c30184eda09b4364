/*
 * Shifts colours in hue, saturation or brightness and writes colours as hexadecimal text. A shift
 * converts to HSB, changes one component and converts back; the result is clamped and fully
 * opaque, whatever alpha the input had.
 */
#include "extensions/appkit/KUColorExtensions.h"

#include "platform/core/KPFormat.h"

#include <QBrush>
#include <algorithm>
#include <cmath>

namespace {
struct KUHsb
{
    double hue = 0;
    double saturation = 0;
    double brightness = 0;
};

KUHsb hsbOf(const QColor& color)
{
    // With hue 0 for greys, raising a grey's saturation turns it towards red.
    const QColor hsv = color.toRgb().toHsv();
    // An achromatic colour has no hue: 0, as the platform's conversion gives.
    return {std::max<double>(hsv.hsvHueF(), 0), hsv.hsvSaturationF(), hsv.valueF()};
}

QColor fromHsb(const KUHsb& hsb)
{
    const auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    // A hue that stayed negative (its sign is kept) has no place on the circle: taken as 0.
    return QColor::fromHsvF(float(unit(hsb.hue)), float(unit(hsb.saturation)), float(unit(hsb.brightness)), 1.0f);
}
} // namespace

QColor KUColorExtensions::colorByChangingBrightness(const QColor& color, double delta)
{
    KUHsb hsb = hsbOf(color);
    // May leave the range 0 to 1; fromHsb() clamps it, so 0.9 + 0.3 gives 1.
    hsb.brightness += delta;
    return fromHsb(hsb);
}

QColor KUColorExtensions::colorByChangingSaturation(const QColor& color, double delta)
{
    KUHsb hsb = hsbOf(color);
    hsb.saturation += delta;
    return fromHsb(hsb);
}

QColor KUColorExtensions::colorByChangingHue(const QColor& color, double delta)
{
    KUHsb hsb = hsbOf(color);
    const float sum = float(hsb.hue) + float(delta);
    // Drops whole turns: 0.9 + 0.2 gives 0.1. Truncation goes towards zero, so 0.1 - 0.3 stays
    // -0.2 and ends up as 0 in fromHsb().
    hsb.hue = sum - std::trunc(sum);
    return fromHsb(hsb);
}

namespace {
QString hexadecimalText(double red, double green, double blue)
{
    const auto digits = [](double component) {
        // The factor just below 256 keeps 1.0 at 255 (ff), where 256 would give three digits. The
        // cast cuts off, so 0.5 gives 127 (7f).
        return kpFormat(QStringLiteral("%02x"), int(component * 255.99998474121094));
    };
    return kpFormat(QStringLiteral("#%@%@%@"), digits(red), digits(green), digits(blue));
}
} // namespace

QString KUColorExtensions::hexadecimalValue(const KPColor& color)
{
    return hexadecimalText(color.red, color.green, color.blue);
}

std::optional<QString> KUColorExtensions::hexadecimalValue(const QColor& color)
{
    if (!color.isValid())
        return std::nullopt;
    const QColor rgb = color.toRgb();
    return hexadecimalText(rgb.redF(), rgb.greenF(), rgb.blueF());
}

std::optional<QString> KUColorExtensions::hexadecimalValue(const QBrush& brush)
{
    // Gradients, textures, patterns and the empty brush have no single colour to name.
    if (brush.style() != Qt::SolidPattern)
        return std::nullopt;
    return hexadecimalValue(brush.color());
}
