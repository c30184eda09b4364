#pragma once

#include "platform/core/KPError.h"

#include <QByteArray>
#include <QSize>
#include <QString>

// The image files of previews and stills, from a float RGBA buffer filled top row first.
// File type 1: JPEG at quality 80 of the 8-bit values; 2: JPEG of linear values, sRGB-encoded
// before quantising; 3: 16-bit RGB TIFF. With bottomRowFirst the buffer's last row becomes the
// file's first (outputs through the render flip, whose row y = 0 is the picture's top). The file
// is written under a temporary name in its folder and then renamed, so the path holds a whole
// file or none.
namespace KRImageFileWriter {

KPError writeImageFile(const QByteArray& pixels, const QSize& size, qint64 fileType, const QString& path, bool bottomRowFirst);

} // namespace KRImageFileWriter
