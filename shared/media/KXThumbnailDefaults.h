#pragma once

#include <QString>

// The relative position of a clip's poster frame, 0 (first frame) to 1 (last frame).
inline const QString KXDefaultsThumbnailFrameIndex = QStringLiteral("KXDefaultsThumbnailFrameIndex");
inline constexpr double KXDefaultsDefaultThumbnailFrameIndex = 0.5;

// Registers the default above once per process (any thread; later calls do nothing).
void kxRegisterThumbnailFrameIndexDefault();
// The user default's value, registered first; NaN and values outside 0 to 1 are clamped.
double kxThumbnailFrameIndex();
