#pragma once

#include "platform/core/KPError.h"

#include <QString>

// Writes float RGBA pixels (top row first, straight alpha) as an uncompressed baseline TIFF
// with 32-bit float samples, through a temporary file renamed into place, so that a failed
// write leaves no file looking complete.
bool kpWriteFloatRGBATIFF(const QString& path, const float* pixels, int width, int height, KPError* error = nullptr);
