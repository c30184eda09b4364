#pragma once

class KPBundle;
struct KPColor;
class QByteArray;
class QImage;
class QRectF;
class QSizeF;
class QString;

// The process-wide registry of named images (the platform's image names) and
// NSImage(NSImage_KUExtensions), NSImage(ProportionalScaling) and NSImage(KUTintedImage) on
// QImage. Sizes are in pixels, one pixel a point. Every image made here is new; the receiver is
// never changed. A null QImage stands for nil. Every function may run on any thread.
namespace KUImageExtensions {

// The image registered under the name, else a null image.
QImage registeredImageNamed(const QString& name);
// Registers (or, with a null image, unregisters) an image under a name.
void setRegisteredImage(const QString& name, const QImage& image);

// imageNamed:inBundleForClass:. The registered image of the name; else the first of the
// name as given, "<name>.png" and "<name>.jpg" in the bundle's resource folders, loaded and
// registered under the name. The bundle stands for the class: the bundle of the library that
// defines it (KPBundle::bundleNamed). Null without a bundle or a file.
QImage imageNamed(const QString& name, const KPBundle* bundleForClass);

// NSBundle(KUExtension) imageWithFileName:: the image of the bundle's image resource of that
// name, read afresh (not registered): the name as given, else with the image file extensions
// "png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp" in that order. Null without a bundle, a
// file or a readable image.
QImage imageWithFileName(const KPBundle* bundle, const QString& name);

// The image of the file (or Qt resource): one named ".png" is read as PNG without asking the
// image plugins first (a guessing read loads them all), any other, or a ".png" that is not PNG,
// as its content says. Null when it cannot be read.
QImage imageWithContentsOfFile(const QString& path);

// imageWithSize: 16 × 16.
QImage miniatureIcon(const QImage& image);
// PNG file data; empty for a null image.
QByteArray pngData(const QImage& image);
// JPEG file data at the platform's compression factor (1.0 the least compression): the
// quality setting of the JPEG writer is the factor times 100. Empty for a null image.
QByteArray jpegDataWithQuality(const QImage& image, float quality);
// An image of exactly the size. The receiver itself (its pixels shared, not copied) when it
// has that size and alwaysResample is false; otherwise the receiver stretched into the size.
QImage imageWithSize(const QImage& image, const QSizeF& size, bool alwaysResample = false);
// printerIcon: none, as this platform has no per-printer application.
QImage printerIcon();

// imageByScalingProportionallyToSize:: a new image of the size with the receiver fitted into
// it, centred along the axis with slack, margins transparent; null for a null receiver.
QImage imageByScalingProportionallyToSize(const QImage& image, const QSizeF& size);
// Where that draws the receiver, in single-precision steps (the origin and size may be
// fractional).
QRectF proportionalScalingRect(const QSizeF& imageSize, const QSizeF& targetSize);

// imageByTintingWithColor:: an image twice the receiver's size in both directions, the
// receiver's lightness in the colour's hue and saturation (the luminosity blend of a flat tint
// under the receiver), inside the receiver's own shape. The colour's alpha is not read.
QImage imageByTintingWithColor(const QImage& image, const KPColor& color);

} // namespace KUImageExtensions

// CGImageGetSize and CGImageGetRect on a QImage: its pixel size, and the rectangle of that
// size at (0, 0).
QSizeF CGImageGetSize(const QImage& image);
QRectF CGImageGetRect(const QImage& image);
