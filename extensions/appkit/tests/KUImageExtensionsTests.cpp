/*
 * Tests image lookup, resizing, tinting and encoding, and the helpers that set up and chain image
 * filters. Lookup tests write small single-colour files into a temporary resource folder and tell
 * from an image's size and colour which source it came from. Registered images are shared state
 * reached through static functions, so tests that register one must mind what later lookups will
 * find. Tinting is compared with the same blend computed by cairo, and encoded files are read back
 * by Qt and by command-line tools where these are installed.
 */
#include "extensions/appkit/KUFilterExtensions.h"
#include "extensions/appkit/KUImageExtensions.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPColor.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPFilterGenerator.h"
#include "platform/image/KPFilterRegistry.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRectF>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cairo.h>
#include <gtest/gtest.h>

namespace {

QImage filled(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// A resource folder of the test program's bundle, searched while the object lives.
class ResourceFolder
{
public:
    // The variable names the parent folder, and the files sit one level down in a folder named
    // after the main bundle. Lifetimes must not overlap: the first object to go unsets the
    // variable for both.
    ResourceFolder()
    {
        mFolder = mDir.filePath(KPBundle::mainBundle().name());
        QDir().mkpath(mFolder);
        qputenv("KORVANE_RESOURCE_PATH", mDir.path().toUtf8());
    }
    ~ResourceFolder() { qunsetenv("KORVANE_RESOURCE_PATH"); }
    void write(const QString& file, QColor color) const
    {
        // The format follows the ending of the whole name, so "exact.png.png" is a PNG and only
        // ".jpg" gives a JPEG.
        filled(4, 4, color).save(path(file), file.endsWith(QStringLiteral(".jpg")) ? "JPEG" : "PNG");
    }
    QString path(const QString& file) const { return mFolder + QLatin1Char('/') + file; }

private:
    QTemporaryDir mDir;
    QString mFolder;
};

} // namespace

TEST(KUImageExtensions, NamedImagesComeFromTheRegistryThenTheBundle)
{
    ResourceFolder resources;
    resources.write(QStringLiteral("shared.png"), Qt::red);
    resources.write(QStringLiteral("icon.png"), Qt::green);
    resources.write(QStringLiteral("icon.jpg"), Qt::blue);
    resources.write(QStringLiteral("photo.jpg"), Qt::blue);
    resources.write(QStringLiteral("exact.png"), Qt::green);
    resources.write(QStringLiteral("exact.png.png"), Qt::red);
    const KPBundle* bundle = &KPBundle::mainBundle();

    // A registered name wins over the bundle's file of that name.
    KUImageExtensions::setRegisteredImage(QStringLiteral("shared"), filled(2, 2, Qt::white));
    // Size tells the two sources apart: the registered image is 2x2, while files in the folder are
    // 4x4.
    EXPECT_EQ(KUImageExtensions::imageNamed(QStringLiteral("shared"), bundle).size(), QSize(2, 2));

    struct Case
    {
        const char* name;
        // Zero can stand for "none" because qRgb sets the alpha to 255, so even black is not 0.
        QRgb colour; // 0: none
    };
    const Case cases[] = {
        {"icon", qRgb(0, 255, 0)},      // "png" before "jpg"
        {"photo", qRgb(0, 0, 255)},     // "jpg" when there is nothing else
        {"exact.png", qRgb(0, 255, 0)}, // the name as given comes first
        {"missing", 0},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const QImage image = KUImageExtensions::imageNamed(name, bundle);
        // A fatal check, because the pixel reads below need an image that is not null.
        ASSERT_EQ(image.isNull(), c.colour == 0) << c.name;
        if (c.colour) {
            // The tolerance of 8 below allows for JPEG, which does not keep colours exactly.
            const QRgb pixel = image.pixel(1, 1);
            EXPECT_NEAR(qRed(pixel), qRed(c.colour), 8) << c.name;
            EXPECT_NEAR(qGreen(pixel), qGreen(c.colour), 8) << c.name;
            EXPECT_NEAR(qBlue(pixel), qBlue(c.colour), 8) << c.name;
            // Registered under the name that was asked for, pixels shared.
            EXPECT_EQ(KUImageExtensions::registeredImageNamed(name).cacheKey(), image.cacheKey()) << c.name;
        } else {
            EXPECT_TRUE(KUImageExtensions::registeredImageNamed(name).isNull());
        }
    }
    EXPECT_TRUE(KUImageExtensions::imageNamed(QStringLiteral("icon2"), nullptr).isNull());
    // Setting a null image drops the registration, so the next lookup goes on to the 4x4 file.
    KUImageExtensions::setRegisteredImage(QStringLiteral("shared"), QImage());
    EXPECT_EQ(KUImageExtensions::imageNamed(QStringLiteral("shared"), bundle).size(), QSize(4, 4));
}

TEST(KUImageExtensions, ImageWithFileNameReadsTheBundlesResourceWithOrWithoutItsExtension)
{
    ResourceFolder resources;
    resources.write(QStringLiteral("arrow.png"), Qt::red);
    resources.write(QStringLiteral("plate.jpg"), Qt::blue);
    resources.write(QStringLiteral("both.png"), Qt::green);
    resources.write(QStringLiteral("both.jpg"), Qt::blue);
    // Named ".png" but a JPEG: read by its content when the PNG read fails.
    resources.write(QStringLiteral("misnamed.jpg"), Qt::blue);
    // After the rename no "misnamed.jpg" is left, so the lookup cannot succeed by simply moving on
    // to the other extension.
    QFile::rename(resources.path(QStringLiteral("misnamed.jpg")), resources.path(QStringLiteral("misnamed.png")));
    const KPBundle* bundle = &KPBundle::mainBundle();
    // A decoy: if the registry were consulted for "plate", the image would be 2x2 and white
    // instead of the 4x4 blue file.
    KUImageExtensions::setRegisteredImage(QStringLiteral("plate"), filled(2, 2, Qt::white));

    struct Case
    {
        const char* name;
        QRgb colour; // 0: none
    };
    // "both" shows that PNG is preferred when no extension is given, and "both.jpg" that an
    // extension in the name decides.
    const Case cases[] = {
        {"arrow", qRgb(255, 0, 0)}, {"arrow.png", qRgb(255, 0, 0)}, {"plate", qRgb(0, 0, 255)},
        {"both", qRgb(0, 255, 0)},  {"both.jpg", qRgb(0, 0, 255)},  {"missing", 0},
        {"missing.png", 0},         {"misnamed", qRgb(0, 0, 255)},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const QImage image = KUImageExtensions::imageWithFileName(bundle, name);
        ASSERT_EQ(image.isNull(), c.colour == 0) << c.name;
        if (c.colour) {
            // The file, never a registered image of the name; nothing is registered.
            EXPECT_EQ(image.size(), QSize(4, 4)) << c.name;
            // Red and blue are enough to tell the three file colours apart, since the green file
            // has neither.
            EXPECT_NEAR(qRed(image.pixel(1, 1)), qRed(c.colour), 8) << c.name;
            EXPECT_NEAR(qBlue(image.pixel(1, 1)), qBlue(c.colour), 8) << c.name;
        }
    }
    EXPECT_TRUE(KUImageExtensions::registeredImageNamed(QStringLiteral("arrow")).isNull());
    EXPECT_TRUE(KUImageExtensions::imageWithFileName(nullptr, QStringLiteral("arrow")).isNull());
    // The registration would outlast this test, so the decoy is removed here.
    KUImageExtensions::setRegisteredImage(QStringLiteral("plate"), QImage());
}

TEST(KUImageExtensions, SizesShareOrRedraw)
{
    const QImage image = filled(16, 16, Qt::red);
    struct Case
    {
        QSizeF size;
        bool alwaysResample;
        bool shared;
    };
    const Case cases[] = {
        {{16, 16}, false, true}, {{16, 16}, true, false}, {{32, 8}, false, false}, // stretched, not fitted
    };
    for (const Case& c : cases) {
        const QImage result = KUImageExtensions::imageWithSize(image, c.size, c.alwaysResample);
        EXPECT_EQ(result.size(), c.size.toSize());
        // constBits does not detach, so equal addresses mean that both images share one pixel
        // buffer. The same size shares it unless resampling is forced.
        EXPECT_EQ(result.constBits() == image.constBits(), c.shared) << c.size.width() << " " << c.alwaysResample;
        // The far corner proves the stretch: a 16x16 image fitted into 32x8 would cover only 8x8
        // and leave this pixel empty.
        EXPECT_EQ(result.pixel(result.width() - 1, result.height() - 1), qRgb(255, 0, 0));
    }
    // The icon is square even for a 2:1 image.
    EXPECT_EQ(KUImageExtensions::miniatureIcon(filled(64, 32, Qt::red)).size(), QSize(16, 16));
    EXPECT_EQ(CGImageGetSize(filled(7, 3, Qt::red)), QSizeF(7, 3));
    EXPECT_EQ(CGImageGetRect(filled(7, 3, Qt::red)), QRectF(0, 0, 7, 3));
    EXPECT_TRUE(KUImageExtensions::printerIcon().isNull());
}

TEST(KUImageExtensions, ProportionalScalingFitsAndCentres)
{
    struct Case
    {
        QSizeF image, target;
        QRectF drawn;
    };
    // The smaller of the two ratios sets the scale. For 100x50 in 50x50 it is min(0.5, 1) = 0.5,
    // giving 50x25, and the spare height is halved into a margin of (50 - 25) / 2 = 12.5. The
    // third case shows that small images are enlarged too, here by 2.
    const Case cases[] = {
        {{100, 50}, {50, 50}, {0, 12.5, 50, 25}},
        {{50, 100}, {50, 50}, {12.5, 0, 25, 50}},
        {{40, 40}, {80, 80}, {0, 0, 80, 80}},
        {{50, 50}, {50, 50}, {0, 0, 50, 50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KUImageExtensions::proportionalScalingRect(c.image, c.target), c.drawn) << c.image.width();

    // The margins stay transparent; an image of the target size is still a new image.
    const QImage wide = KUImageExtensions::imageByScalingProportionallyToSize(filled(100, 50, Qt::blue), QSizeF(50, 50));
    EXPECT_EQ(wide.size(), QSize(50, 50));
    // The image covers y from 12.5 to 37.5, so rows 5 and 45 lie in the margins and row 25 inside
    // it.
    EXPECT_EQ(qAlpha(wide.pixel(25, 5)), 0);
    EXPECT_EQ(wide.pixel(25, 25), qRgb(0, 0, 255));
    EXPECT_EQ(qAlpha(wide.pixel(25, 45)), 0);
    const QImage same = filled(50, 50, Qt::blue);
    EXPECT_NE(KUImageExtensions::imageByScalingProportionallyToSize(same, QSizeF(50, 50)).constBits(), same.constBits());
    EXPECT_TRUE(KUImageExtensions::imageByScalingProportionallyToSize(QImage(), QSizeF(50, 50)).isNull());
}

// The tint equals cairo's luminosity operator over the same steps: the tint filled through the
// icon as a mask, then the icon drawn in that operator through the same mask.
TEST(KUImageExtensions, TintIsTheLuminosityBlendOfCairo)
{
    QImage icon(16, 16, QImage::Format_ARGB32);
    // Two transparent columns, then colours that differ from pixel to pixel, opaque in the upper
    // half and at alpha 96 in the lower. The channels stay in range: x * 16 reaches 240 and 255 -
    // y * 16 falls to 15.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            icon.setPixel(x, y, x < 2 ? qRgba(0, 0, 0, 0) : qRgba(x * 16, 255 - y * 16, (x * y) % 256, y < 8 ? 255 : 96));
    // The last component, 0.2, enters no step of the expected image, so it must not weaken the
    // tint either.
    const KPColor tint = KPColor::calibratedRGB(0.9f, 0.3f, 0.1f, 0.2f);
    const QImage tinted = KUImageExtensions::imageByTintingWithColor(icon, tint);
    ASSERT_EQ(tinted.size(), QSize(32, 32));

    // Cairo's ARGB32 is premultiplied, so the scaled icon must end in that format. Scaling it
    // premultiplied also keeps the colour of transparent pixels from bleeding into the edges.
    QImage source = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                        .scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage expected(32, 32, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    // The surfaces draw straight into the images' memory, so both images must stay alive and keep
    // their buffers until the surfaces are destroyed.
    cairo_surface_t* sourceSurface =
        cairo_image_surface_create_for_data(source.bits(), CAIRO_FORMAT_ARGB32, 32, 32, int(source.bytesPerLine()));
    cairo_surface_t* target =
        cairo_image_surface_create_for_data(expected.bits(), CAIRO_FORMAT_ARGB32, 32, 32, int(expected.bytesPerLine()));
    // The backdrop: the tint in 8 bits, through the icon's alpha.
    const int tintBytes[3] = {int(std::lround(tint.red * 255.0)), int(std::lround(tint.green * 255.0)),
                              int(std::lround(tint.blue * 255.0))};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int a = qAlpha(source.pixel(x, y));
            // setPixel stores the value as it is in a premultiplied image, so the multiplication
            // is done by hand: 200 at alpha 96 becomes 19200 / 255, rounded to 75.
            auto premultiplied = [a](int c) { return int(std::lround(c * a / 255.0)); };
            expected.setPixel(
                x, y, qRgba(premultiplied(tintBytes[0]), premultiplied(tintBytes[1]), premultiplied(tintBytes[2]), a));
        }
    // The loop wrote to the buffer without cairo's knowledge, and cairo has to be told before it
    // draws there again.
    cairo_surface_mark_dirty(target);
    cairo_t* cr = cairo_create(target);
    // This operator takes luminosity from the source, the icon, and hue and saturation from the
    // backdrop, which is why the tint had to be laid down first.
    cairo_set_operator(cr, CAIRO_OPERATOR_HSL_LUMINOSITY);
    cairo_set_source_surface(cr, sourceSurface, 0, 0);
    cairo_mask_surface(cr, sourceSurface, 0, 0);
    cairo_destroy(cr);
    // Finishes any pending drawing, so that the pixels can be read through the QImage.
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
    cairo_surface_destroy(sourceSurface);

    // Colours are compared where the icon is opaque (the backdrop too); pixman's operator takes
    // another path over a translucent backdrop. Coverage is compared everywhere.
    int compared = 0;
    int mismatches = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb ours = tinted.pixel(x, y);
            const QRgb theirs = expected.pixel(x, y);
            // The icon's columns 0 and 1 become 0 to 3 when doubled. Column 3 is left out because
            // smoothing can blend it with its coloured neighbour.
            if (x < 3 && qAlpha(ours) != 0) // transparent pixels of the icon stay transparent
                ++mismatches;
            if (std::abs(qAlpha(ours) - qAlpha(theirs)) > 1)
                ++mismatches;
            // Must come after the alpha checks above, which apply to translucent pixels as well.
            if (qAlpha(source.pixel(x, y)) != 255)
                continue;
            ++compared;
            // The shifts pick blue, green and red in turn. A difference of 1 is allowed for
            // rounding.
            for (int shift : {0, 8, 16})
                if (std::abs(int((ours >> shift) & 0xff) - int((theirs >> shift) & 0xff)) > 1)
                    ++mismatches;
        }
    EXPECT_EQ(mismatches, 0);
    // Guards against passing with nothing compared. The opaque part is roughly 28 columns by 16
    // rows, 448 pixels, less some blended edges.
    EXPECT_GT(compared, 300);
    // Hue and saturation are the tint's: an opaque pixel is reddish whatever its own colour.
    const QRgb opaque = tinted.pixel(20, 4);
    // The icon's own colour here, from its pixel (10, 2), is (160, 223, 20) with green strongest,
    // so red leading green must come from the tint.
    EXPECT_GT(qRed(opaque), qGreen(opaque));
    EXPECT_GT(qGreen(opaque), qBlue(opaque));
}

TEST(KUImageExtensions, DataFormsPassTheReferenceTools)
{
    QImage image(40, 30, QImage::Format_ARGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            image.setPixel(x, y, qRgba(x * 6, y * 8, 128, 200));
    EXPECT_TRUE(KUImageExtensions::pngData(QImage()).isEmpty());
    EXPECT_TRUE(KUImageExtensions::jpegDataWithQuality(QImage(), 0.8f).isEmpty());
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("icon.png"));
    const QString jpeg = dir.filePath(QStringLiteral("thumb.jpg"));
    for (const auto& [path, data] : {std::pair{png, KUImageExtensions::pngData(image)},
                                     std::pair{jpeg, KUImageExtensions::jpegDataWithQuality(image, 0.8f)}}) {
        // Scoped to the loop so that the file is closed, and its data written out, before anything
        // reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    // PNG is lossless, so the pixel (30, 40, 128, 200) must come back exactly, alpha included.
    EXPECT_EQ(QImage(png).pixel(5, 5), image.pixel(5, 5));

    // Placed after the checks that need only Qt, so those run even where the tools are absent.
    if (QStandardPaths::findExecutable(QStringLiteral("pngcheck")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("identify")).isEmpty())
        GTEST_SKIP() << "pngcheck or identify (imagemagick) is not installed";
    QProcess check;
    check.start(QStringLiteral("pngcheck"), {QStringLiteral("-q"), png});
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    QProcess identify;
    identify.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%Q"), jpeg});
    ASSERT_TRUE(identify.waitForFinished(30000));
    // The quality is a fraction: 0.8 is stored as 80 percent.
    EXPECT_EQ(identify.readAllStandardOutput().trimmed(), "80");
}

TEST(KUImageExtensions, FilterParametersAndChains)
{
    std::shared_ptr<KPFilter> controls = KPFilterRegistry::shared().filterWithName(QStringLiteral("CIColorControls"));
    std::shared_ptr<KPFilter> matrix = KPFilterRegistry::shared().filterWithName(QStringLiteral("CIColorMatrix"));
    // Fatal, because both filters are dereferenced or chained below.
    ASSERT_TRUE(controls && matrix);
    KUFilterExtensions::setParametersFromDictionary(
        *controls, {{QStringLiteral("inputSaturation"), 0.25}, {QStringLiteral("inputBrightness"), 0.1}});
    EXPECT_EQ(controls->valueForKey(QStringLiteral("inputSaturation")).toDouble(), 0.25);
    EXPECT_EQ(controls->valueForKey(QStringLiteral("inputBrightness")).toDouble(), 0.1);

    KPFilterGenerator empty;
    KUFilterGeneratorExtensions::concatenateFiltersFromArray(empty, {});
    // With no filters there is nothing to export, so the output lookups give a null filter and an
    // empty key.
    EXPECT_TRUE(empty.exports().isEmpty());
    EXPECT_FALSE(KUFilterGeneratorExtensions::outputFilter(empty));
    EXPECT_TRUE(KUFilterGeneratorExtensions::outputKey(empty).isEmpty());

    // One filter: no connection; its inputs, then "inputImage" and "outputImage", from it.
    KPFilterGenerator single;
    KUFilterGeneratorExtensions::concatenateFiltersFromArray(single, {controls});
    EXPECT_TRUE(single.connections().isEmpty());
    QStringList names;
    for (const KPFilterGenerator::Export& entry : single.exports()) {
        names << entry.exportedName;
        EXPECT_EQ(entry.targetObject, controls);
    }
    const QStringList expectedNames =
        controls->inputKeys() + QStringList{QStringLiteral("inputImage"), QStringLiteral("outputImage")};
    // List equality also checks the order of the exports, not just which names are present.
    EXPECT_EQ(names, expectedNames);
    EXPECT_EQ(KUFilterGeneratorExtensions::outputFilter(single), controls);
    EXPECT_EQ(KUFilterGeneratorExtensions::outputKey(single), QStringLiteral("outputImage"));

    // Two filters: one connection; a name exported twice resolves to its first export.
    KPFilterGenerator chain;
    KUFilterGeneratorExtensions::concatenateFiltersFromArray(chain, {controls, matrix});
    ASSERT_EQ(chain.connections().size(), 1);
    // These compare pointers: the generator must hold the very filters passed in, not copies.
    EXPECT_EQ(chain.connections()[0].source, controls);
    EXPECT_EQ(chain.connections()[0].sourceKey, QStringLiteral("outputImage"));
    EXPECT_EQ(chain.connections()[0].target, matrix);
    EXPECT_EQ(chain.connections()[0].targetKey, QStringLiteral("inputImage"));
    EXPECT_EQ(chain.exportNamed(QStringLiteral("inputImage"))->targetObject, controls);
    // The input resolves to the first filter and the output to the last, so from outside the chain
    // acts as one filter.
    EXPECT_EQ(KUFilterGeneratorExtensions::outputFilter(chain), matrix);
    const QVariantMap table = chain.exportedKeys();
    EXPECT_EQ(table.value(QStringLiteral("outputImage"))
                  .toMap()
                  .value(kKPFilterGeneratorExportedKeyTargetObject)
                  .value<std::shared_ptr<KPFilter>>(),
              matrix);
}
