#pragma once

#include <QImage>

namespace KXRenderPresetDisplay {
// The workspace's icon of the file type "mov" (render presets make movies), 128 pixels.
QImage icon();
} // namespace KXRenderPresetDisplay
