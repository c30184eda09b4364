#pragma once

class QImage;
class QRectF;
class QSizeF;
class QString;

// Custom folder icons: the folder picture with an image printed on its front and a title in
// its upper part. Qt Gui only (no widgets), so that the job engine may call it on a worker
// thread; the title needs the application's fonts (a QGuiApplication) and is left out without.
class KUIconHelper
{
public:
    KUIconHelper() = delete;

    // Always a 512 × 512 image. A missing picture writes "ERROR: Could not load image named"
    // and its name to standard error and leaves its part empty; a null image or an empty title
    // draws nothing in its place.
    static QImage folderIconForImage(const QImage& image, const QString& title);

    // The part of an image of that size printed on the front: the print area's proportions
    // around the centre, in the image's own coordinates (y down).
    static QRectF printCrop(const QSizeF& imageSize);
    // The title's size in points: 30, or less while the title is wider than 135 points; 0 (the
    // default text size, 13 points) when no size fits.
    static int titleFontSize(const QString& title);
};
