/*
 * Shows two colour filters on computed test pictures, one gallery page for each filter. A page's
 * builder makes its float RGBA picture once, then loops over the variants: it creates a filter,
 * sets its keys, renders it to 8 bits and adds a titled column to a row. The rendering is finished
 * before the column is made, so the widgets hold plain pixmaps and no filter has to outlive the
 * loop. A filter that can't be created leaves a grey picture in its column, so the row keeps its
 * shape.
 */
#include "tools/gallery/KorvaneFiltersGallery.h"

#include "platform/core/KPKeyValueCoding.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPImage.h"
#include "platform/image/KPImageContext.h"
#include "platform/ui/KPGallery.h"
#include "utilities/colour/KUFilterFactory.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <vector>

namespace {

// Expects width × height × 4 floats. A pixel takes 16 bytes, so a 200-pixel row is 3200 bytes with
// no padding. The byte array makes its own copy of the data, which lets callers pass a temporary
// vector.
std::shared_ptr<KPImage> filtersGalleryImage(const std::vector<float>& rgba, int width, int height)
{
    return KPImage::imageWithBitmap(QByteArray(reinterpret_cast<const char*>(rgba.data()), qsizetype(rgba.size() * 4)),
                                    width, height, qsizetype(width) * 16, KPPixelFormat::RGBAf);
}

// The filter's output as a picture (8-bit), or a grey one when the filter is missing.
QImage filtersGalleryPicture(const std::shared_ptr<KPFilter>& filter, int width, int height)
{
    QImage picture(width, height, QImage::Format_RGBA8888);
    // The grey also stays when the filter exists but returns no output.
    picture.fill(Qt::gray);
    const auto output = filter ? filter->outputImage() : nullptr;
    if (output) {
        KPImageContext context(1);
        // The row stride comes from the picture itself, and the render format must match the
        // picture's RGBA8888 layout.
        context.render(*output, KPRect{0, 0, double(width), double(height)}, picture.bits(), picture.bytesPerLine(),
                       KPPixelFormat::RGBA8);
    }
    return picture;
}

// Stacks the title above the picture. The layout hands both labels to the column as children; the
// column itself has no parent until the caller adds it to a row.
QWidget* filtersGalleryColumn(const QString& title, const QImage& picture)
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* label = new QLabel(title);
    auto* image = new QLabel;
    image->setPixmap(QPixmap::fromImage(picture));
    layout->addWidget(label);
    layout->addWidget(image);
    return column;
}

// A grey ramp whose ends are clipped: 0 for the first tenth, 1 for the last.
std::vector<float> filtersGalleryRamp(int width, int height)
{
    std::vector<float> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // At a width of 200, columns 0 to 19 fall below 0 and clamp to it, and columns 180 to
            // 199 clamp to 1. The width must be at least 2, or the division is by zero.
            const float v = std::clamp((float(x) / float(width - 1) - 0.1f) / 0.8f, 0.0f, 1.0f);
            rgba.insert(rgba.end(), {v, v, v, 1.0f});
        }
    return rgba;
}

// A LogC chart: a ramp over the top half, 18 % grey and six colours below.
std::vector<float> filtersGalleryChart(int width, int height)
{
    // These values are already in LogC and are written to the picture unchanged. The grey comes
    // first, so it is the leftmost patch.
    const float patches[7][3] = {{0.391007f, 0.391007f, 0.391007f},
                                 {0.55f, 0.35f, 0.32f},
                                 {0.33f, 0.52f, 0.34f},
                                 {0.30f, 0.36f, 0.58f},
                                 {0.50f, 0.50f, 0.30f},
                                 {0.52f, 0.32f, 0.52f},
                                 {0.31f, 0.50f, 0.52f}};
    std::vector<float> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (y < height / 2) {
                // Runs over the whole range without clipped ends: the first column is 0 and the
                // last exactly 1.
                const float v = float(x) / float(width - 1);
                rgba.insert(rgba.end(), {v, v, v, 1.0f});
            } else {
                // Seven patches across 200 columns: 28 × 7 / 200 is 0 and 29 × 7 / 200 is 1, so
                // the second patch starts at column 29.
                const float* p = patches[std::min(6, x * 7 / width)];
                rgba.insert(rgba.end(), {p[0], p[1], p[2], 1.0f});
            }
        }
    return rgba;
}

} // namespace

void kvRegisterFiltersGalleryPages(KPGallery& gallery)
{
    gallery.addPage(
        {QStringLiteral("filters.clipping"), QSize(880, 150),
         QStringLiteral("A grey ramp with clipped ends through the clipping aid: clipping, exposure range, false "
                        "colour, legal range"),
         [] {
             const int width = 200, height = 100;
             const auto ramp = filtersGalleryImage(filtersGalleryRamp(width, height), width, height);
             auto* page = new QWidget;
             auto* row = new QHBoxLayout(page);
             const char* titles[4] = {"Clipping", "Exposure range", "False colour", "Legal range"};
             // The index picks the title and is also the value given to the filter, so the titles
             // must stay in the order of the filter's modes.
             for (int mode = 0; mode < 4; ++mode) {
                 const auto filter = KUFilterFactory::filterWithName(QStringLiteral("KorvaneClipping"));
                 if (filter) {
                     filter->setValueForKey(kpObjectValue(ramp), kKPFilterInputImageKey);
                     filter->setValueForKey(mode, QStringLiteral("inputClippingMode"));
                 }
                 row->addWidget(
                     filtersGalleryColumn(QLatin1String(titles[mode]), filtersGalleryPicture(filter, width, height)));
             }
             return page;
         }});
    gallery.addPage({QStringLiteral("filters.alexa-look"), QSize(660, 150),
                     QStringLiteral("A LogC chart through the ALEXA look: defaults, a warm CDL, printer lights +0.5 red"), [] {
                         const int width = 200, height = 100;
                         const auto chart = filtersGalleryImage(filtersGalleryChart(width, height), width, height);
                         auto* page = new QWidget;
                         auto* row = new QHBoxLayout(page);
                         const char* titles[3] = {"Defaults", "Warm CDL", "Printer lights +0.5 red"};
                         for (int look = 0; look < 3; ++look) {
                             // A new filter for each look, so the warm slopes don't carry over
                             // into the printer lights column.
                             const auto filter = KUFilterFactory::filterWithName(QStringLiteral("KorvaneAlexaFennick"));
                             if (filter) {
                                 filter->setValueForKey(kpObjectValue(chart), kKPFilterInputImageKey);
                                 // Look 0 sets nothing but the input image, which leaves the
                                 // filter at its defaults.
                                 if (look == 1) {
                                     // Warmth comes from raising red and lowering blue; green
                                     // isn't touched.
                                     filter->setValueForKey(1.1, QStringLiteral("inputSlopeR"));
                                     filter->setValueForKey(0.92, QStringLiteral("inputSlopeB"));
                                     filter->setValueForKey(0.01, QStringLiteral("inputOffsetR"));
                                 } else if (look == 2) {
                                     filter->setValueForKey(0.5, QStringLiteral("inputPrinterLightsR"));
                                 }
                             }
                             row->addWidget(filtersGalleryColumn(QLatin1String(titles[look]),
                                                                 filtersGalleryPicture(filter, width, height)));
                         }
                         return page;
                     }});
}
