#pragma once

#include "platform/core/KPColor.h"

#include <QColor>
#include <QString>
#include <optional>

class QBrush;

// NSColor(KUExtensions). Derived colours are made in hue–saturation–brightness form from the
// receiver's sRGB components, with alpha 1.0.
namespace KUColorExtensions {
QColor colorByChangingBrightness(const QColor& color, double delta);
QColor colorByChangingSaturation(const QColor& color, double delta);
// The hue becomes the fractional part of hue plus the argument, in single precision.
QColor colorByChangingHue(const QColor& color, double delta);
// "#rrggbb" from the components times 255.99998474121094, truncated (alpha is not read). The
// headless colour keeps the single-precision components that the digits are defined on; a
// QColor holds 16 bits a component, so that 0.5 reads back as 0.500008 and gives 80, not 7f.
QString hexadecimalValue(const KPColor& color);
// None for an invalid colour.
std::optional<QString> hexadecimalValue(const QColor& color);
// None for a brush that is no plain colour (a pattern, gradient or texture).
std::optional<QString> hexadecimalValue(const QBrush& brush);
} // namespace KUColorExtensions
