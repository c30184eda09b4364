/*
 * Builds a synthetic CinemaDNG frame, reads it back from disk and shows it developed on a gallery
 * page. Scene colours are set as XYZ light at 3200 K, turned into camera values by one matrix and
 * written as a 12-bit mosaic. The same matrix and the matching neutral go into the frame's
 * metadata, so both sides of the round trip agree on the camera. The page's builder hands a string
 * down the chain to collect the reason for a failure, and that string decides the caption.
 */
#include "tools/gallery/KorvaneCinemaDNGGallery.h"

#include "decoders/cinemadng/DNGprocessor/matrixOps.h"
#include "decoders/cinemadng/DNGprocessor/tests/support/KVDNGTestWriter.h"
#include "decoders/cinemadng/rendering/KRCinemaDNGFrameSource.h"
#include "platform/core/KPError.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPImage.h"
#include "platform/image/KPImageContext.h"
#include "platform/ui/KPGallery.h"
#include "utilities/colour/KUFilterFactory.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>

namespace {

// XYZ to camera RGB of a made-up camera, calibrated for D65.
const std::vector<double> kGalleryCameraMatrix = {0.9, -0.25, -0.1, -0.45, 1.3, 0.12, -0.05, 0.2, 0.55};

// Multiplies the row-major matrix by an XYZ column, one row each for red, green and blue: XYZ (1,
// 1, 1) gives (0.55, 0.97, 0.70). Results can be negative or above 1, so the sampler clamps them
// before it makes code values.
std::valarray<float> galleryCameraResponse(const std::valarray<float>& xyz)
{
    std::valarray<float> c(0.0f, 3);
    for (size_t i = 0; i < 3; ++i)
        c[i] = float(kGalleryCameraMatrix[3 * i] * xyz[0] + kGalleryCameraMatrix[3 * i + 1] * xyz[1] +
                     kGalleryCameraMatrix[3 * i + 2] * xyz[2]);
    return c;
}

// A card's frame 0: 2048 × 1080 active inside 2064 × 1096 at the odd origin (9, 17), 12-bit,
// black 256, white 4095, shot at 3200 K with that white: a ramp of 12 stops up to the sensor's white over the top third,
// an 18 % grey patch in the middle, six colour patches below, all lit at 3200 K.
KVDNGTestWriter galleryCardFrame()
{
    const uint32_t left = 9, top = 17, width = 2048, height = 1080;
    std::valarray<float> white = matrixOps::ColorTemperatureToXYZ(3200.0f);
    // Scaled so that Y is 1, which lets the factors below, such as 0.18, be read as fractions of
    // white.
    white /= white[1];
    const std::valarray<float> neutral = galleryCameraResponse(white);
    const float most = neutral.max();
    KVDNGTestWriter w(width + 16, height + 16, 12);
    w.setActiveArea(top, left, top + height, left + width);
    w.setDefaultCrop(0, 0, width, height);
    w.setBlackLevel({256});
    w.setWhiteLevel({4095});
    w.setColorMatrix1(kGalleryCameraMatrix);
    w.setCalibrationIlluminant1(21);
    // Divided by the largest channel, so that channel becomes 1 and the others keep their ratio to
    // it.
    w.setAsShotNeutral({neutral[0] / most, neutral[1] / most, neutral[2] / most});
    w.setFrameRate(24, 1);
    w.setTimeCodes({0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0});
    const float reflectances[6][3] = {{0.40f, 0.12f, 0.08f}, {0.10f, 0.30f, 0.10f}, {0.08f, 0.10f, 0.35f},
                                      {0.45f, 0.40f, 0.08f}, {0.35f, 0.12f, 0.35f}, {0.10f, 0.35f, 0.40f}};
    // Captures by copy, so the function stays usable after the locals here are gone, once the
    // writer has been returned.
    w.setSamples([=](uint32_t x, uint32_t y) -> uint32_t {
        if (x < left || y < top || x >= left + width || y >= top + height)
            return 256;
        const uint32_t ax = x - left, ay = y - top;
        std::valarray<float> xyz = white * 0.18f * 0.3f; // a dark surround
        if (ay < height / 3) {
            // Each 1/12 of the width is one stop: column 1024 lies at 2^-6, or 1/64 of white.
            xyz = white * std::exp2(-12.0f + 12.0f * float(ax) / float(width));
        } else if (ay < 2 * height / 3) {
            if (ax > width / 3 && ax < 2 * width / 3)
                xyz = white * 0.18f;
        } else {
            // Integer division gives six equal patches: column 341 is still patch 0, column 342
            // starts patch 1 and column 2047 falls in patch 5.
            const float* r = reflectances[std::min<uint32_t>(5, ax * 6 / width)];
            // Reflectances taken per XYZ component: coloured patches enough to see hue and white.
            xyz = white * std::valarray<float>{r[0], r[1], r[2]};
        }
        const std::valarray<float> camera = galleryCameraResponse(xyz);
        // RGGB from the active area's origin.
        const int colour = (ay % 2 == 0) ? (ax % 2 == 0 ? 0 : 1) : (ax % 2 == 0 ? 1 : 2);
        // The clamped 0 to 1 range is spread from black to white level: 0.5 gives 256 + 1919.5 =
        // 2175.5, rounded to 2176.
        const double value = 256.0 + double(std::clamp(camera[size_t(colour)], 0.0f, 1.0f)) * (4095.0 - 256.0);
        return uint32_t(std::lround(value));
    });
    return w;
}

// The frame through the development chain (development, then the video curve) fitted into
// the size; a grey picture and the reason when something fails.
QImage galleryDevelopedFrame(QSize fit, QString& problem)
{
    QImage picture(fit, QImage::Format_RGBA8888);
    picture.fill(Qt::gray);
    // Removes the directory when it goes out of scope. It is declared ahead of the source, frame
    // and filters, so it is destroyed after them and the file exists as long as they do.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/A001C003_000000.dng");
    if (!dir.isValid() || !galleryCardFrame().write(path.toStdString())) {
        problem = QStringLiteral("The frame could not be written");
        return picture;
    }
    KPError error;
    auto source = KRCinemaDNGFrameSource::openFiles({path}, 0, &error);
    auto frame = source ? source->imageForFrameAtIndex(0, &error) : nullptr;
    const auto development = KUFilterFactory::filterWithName(QStringLiteral("KorvaneTarnwickDevelopment"));
    const auto curve = KUFilterFactory::filterWithName(QStringLiteral("KorvaneVideoCurve"));
    if (!frame || !development || !curve) {
        // A null frame takes precedence: its error is reported even if a filter is missing too.
        problem = frame ? QStringLiteral("The development filters are missing") : error.localizedFailureReason();
        return picture;
    }
    development->setValueForKey(kpObjectValue(frame), kKPFilterInputImageKey);
    // Asks the development filter for its output, so that filter's input has to be set first.
    curve->setValueForKey(kpObjectValue(development->outputImage()), kKPFilterInputImageKey);
    const KPRect extent = frame->extent();
    // The smaller ratio keeps the aspect: a 2048 × 1080 extent in 640 × 360 gives 0.3125, and
    // 337.5 rows round to 338.
    const double scale = std::min(fit.width() / extent.width, fit.height() / extent.height);
    const int width = int(std::lround(extent.width * scale)), height = int(std::lround(extent.height * scale));
    const auto shown = curve->outputImage()->imageByApplyingTransform(KPAffineTransform::scale(scale, scale));
    picture = QImage(width, height, QImage::Format_RGBA8888);
    KPImageContext context;
    if (!context.render(*shown, KPRect{0, 0, double(width), double(height)}, picture.bits(), picture.bytesPerLine(),
                        KPPixelFormat::RGBA8, nullptr, &error)) {
        // The new picture's pixels start uninitialised, so a failed render must be painted over.
        // It keeps the fitted size, unlike the earlier failures, which return the full requested
        // size.
        picture.fill(Qt::gray);
        problem = error.localizedFailureReason();
    }
    return picture;
}

} // namespace

void kvRegisterCinemaDNGGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("rendering.cinemadng.frame"), QSize(660, 400),
                     QStringLiteral("A CinemaDNG card's frame 0 (12-bit, shot at 3200 K) through the development chain, "
                                    "fitted into 640 × 360"),
                     [] {
                         auto* page = new QWidget;
                         auto* layout = new QVBoxLayout(page);
                         // Ten pixels on either side of the 640-pixel picture make up the page's
                         // width of 660.
                         layout->setContentsMargins(10, 10, 10, 10);
                         QString problem;
                         auto* image = new QLabel;
                         // Must run before the caption below is chosen, because this call fills in
                         // the problem text.
                         image->setPixmap(QPixmap::fromImage(galleryDevelopedFrame(QSize(640, 360), problem)));
                         layout->addWidget(image);
                         layout->addWidget(new QLabel(
                             problem.isEmpty() ? QStringLiteral("Ramp of 12 stops, 18 % grey, six patches") : problem));
                         return page;
                     }});
}
