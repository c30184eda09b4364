#pragma once

#include "platform/core/KPColor.h"

#include <QColor>
#include <optional>

// The one conversion between the headless colour and Qt's. Generic and calibrated RGB are both
// taken as sRGB.
QColor kpQColor(const KPColor& color);
// None for a colour that is not a plain RGB colour (an invalid colour; a brush with a pattern or
// gradient never reaches here as a QColor).
std::optional<KPColor> kpColorFromQColor(const QColor& color);
