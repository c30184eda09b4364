#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

// Previews of files, one reader per kind in an explicit list: still images through Qt's image
// readers (JPEG, PNG, TIFF, BMP; ".thm" by content), single frame files (DPX, EXR) through the
// rendering layer's image-sequence source, movies through its movie source (the frame at half
// the duration) and PDF's first page through poppler. Other files (text, XML, sound) have no
// preview. Files are outside input: a size is checked before memory is reserved for it, and a
// file that cannot be read gives no picture. Any thread.
class KPQuickLook
{
public:
    KPQuickLook() = delete;

    // The picture fitted inside size (pixels; never enlarged), or a null image for a null
    // path, a missing file, a kind without preview or a file that fails. Icon mode gives the
    // same picture.
    static QImage imageWithPreviewOfFileAtPath(const QString& path, const QSizeF& size, bool asIcon);

    // The largest picture a reader decodes: 2^28 pixels, as the image context renders.
    static constexpr qint64 maximumPixels = qint64(1) << 28;
};
