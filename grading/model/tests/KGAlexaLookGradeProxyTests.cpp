// The ALEXA look proxy: defaults, edited and equal, its filter parameters and lookup images,
// and the look filter it makes for itself.
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "grading/model/tests/KGTestSupport.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/image/KPBitmapImageRep.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPImageContext.h"
#include "utilities/colour/KUTriple.h"

#include "platform/core/KPFolders.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <array>
#include <gtest/gtest.h>

namespace {

// Changes one proxy per row and compares it with an untouched one. The two answers are
// independent: a changed saturation makes a proxy edited, yet isEqual still calls it equal to a
// new one, so neither method can stand in for the other.
TEST(KIDAlexaLookGradeProxy, EditedAndEqual)
{
    struct Case
    {
        const char* what;
        std::function<void(KIDAlexaLookGradeProxy&)> change;
        bool edited;
        bool equalToNew;
    };
    // The row with a NaN saturation matters because NaN compares unequal to everything, itself
    // included; it must still count as an edit.
    const QList<Case> cases = {
        {"a new proxy", [](KIDAlexaLookGradeProxy&) {}, false, true},
        {"saturation only", [](KIDAlexaLookGradeProxy& p) { p.setSaturation(0.5f); }, true, true},
        {"saturation not a number", [](KIDAlexaLookGradeProxy& p) { p.setSaturation(std::nanf("")); }, true, true},
        {"printer lights 0.1, 0, 0",
         [](KIDAlexaLookGradeProxy& p) { p.setPrinterLights(KURGBTriple::tripleWithRed(0.1f, 0, 0)); }, true, false},
        {"the linear tone map",
         [](KIDAlexaLookGradeProxy& p) {
             // One channel belongs to the linear data. ParametersAndLookupImages shows that the
             // same data with a count of 3 gives no lookup image.
             p.setToneMapChannelCount(1);
             p.setToneMapData(KIDAlexaLookGradeProxy::linearToneMapData());
         },
         true, false},
        {"slope changed", [](KIDAlexaLookGradeProxy& p) { p.setSlope(KURGBTriple::tripleWithRed(1, 1, 1.1f)); }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both proxies are made anew for each row, so that a change from one row cannot leak into
        // the next.
        KIDAlexaLookGradeProxy proxy, fresh;
        c.change(proxy);
        EXPECT_EQ(proxy.isEdited(), c.edited);
        EXPECT_EQ(proxy.isEqual(&fresh), c.equalToNew);
    }
    EXPECT_TRUE(KIDAlexaLookGradeProxy::linearProxy()->isEdited());
}

TEST(KIDAlexaLookGradeProxy, ParametersAndLookupImages)
{
    KIDAlexaLookGradeProxy plain;
    const QVariantMap neutral = plain.filterParameters();
    // Thirteen is four triples of three channels (slope, offset, power, printer lights) plus
    // saturation: 4 * 3 + 1. A tone map adds its image as a further entry, which a plain proxy
    // must not have.
    EXPECT_EQ(neutral.size(), 13);
    EXPECT_EQ(neutral.value("inputSlopeB").toFloat(), 1.0f);
    EXPECT_EQ(neutral.value("inputPowerG").toFloat(), 1.0f);
    EXPECT_EQ(neutral.value("inputOffsetR").toFloat(), 0.0f);
    EXPECT_EQ(neutral.value("inputPrinterLightsB").toFloat(), 0.0f);
    EXPECT_EQ(neutral.value("inputSaturation").toFloat(), 1.0f);

    const auto linear = KIDAlexaLookGradeProxy::linearProxy();
    const QVariantMap parameters = linear->filterParameters();
    const auto image = kpObjectFromValue<KPImage>(parameters.value("inputToneMapLUTImage"));
    ASSERT_TRUE(image);
    // The 4096 tone map entries are laid out as 64 rows of 64 pixels with four floats each, so a
    // row takes 64 * 4 * 4 = 1024 bytes, the row length given to render.
    std::vector<float> pixels(64 * 64 * 4);
    ASSERT_TRUE(KPImageContext(1).render(*image, KPRect{0, 0, 64, 64}, pixels.data(), 1024, KPPixelFormat::RGBAf));
    // Entry i of the linear map is i / 4095 and its pixel starts at float 4 * i. The ends must be
    // exactly 0 and 1; entry 2048, the first pixel of row 32, is about 0.50012 and may differ by
    // rounding.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(pixels[size_t(k)], 0.0f);
        EXPECT_EQ(pixels[4 * 4095 + size_t(k)], 1.0f);
        EXPECT_FLOAT_EQ(pixels[4 * 2048 + size_t(k)], 2048.0f / 4095.0f);
    }
    // The render parameters hold the same table as a bitmap instead of an image: four 32-bit
    // floats make the 128 bits per pixel.
    const auto bitmap = kpObjectFromValue<KPBitmapImageRep>(linear->renderFilterParameters().value("inputToneMapLUTImage"));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->pixelsWide(), 64);
    EXPECT_EQ(bitmap->bytesPerRow(), 1024);
    EXPECT_EQ(bitmap->bitsPerPixel(), 128);
    EXPECT_TRUE(bitmap->isFloatingPoint());
    EXPECT_FLOAT_EQ(kgEntries(bitmap->pixels())[4 * 2048], 2048.0f / 4095.0f);

    KIDAlexaLookGradeProxy threeChannels;
    threeChannels.setToneMapChannelCount(3);
    threeChannels.setToneMapData(KIDAlexaLookGradeProxy::linearToneMapData());
    // When no image can be made, both maps leave the key out instead of holding a null value under
    // it, hence contains and not a look at the value.
    EXPECT_FALSE(threeChannels.toneMapLutImage());
    EXPECT_FALSE(threeChannels.filterParameters().contains("inputToneMapLUTImage"));
    EXPECT_FALSE(threeChannels.renderFilterParameters().contains("inputToneMapLUTImage"));
}

TEST(KIDAlexaLookGradeProxy, ClassValues)
{
    // Class values are looked up by class name and key path, both given as text, so a renamed
    // class or property shows up here and not at compile time.
    const auto value = [](const char* path) { return XBGradeProxy::classValueForKeyPath("KIDAlexaLookGradeProxy", path); };
    EXPECT_FLOAT_EQ(value("minPrinterLights.red").toFloat(), -1.0f);
    EXPECT_FLOAT_EQ(value("defaultPrinterLights.green").toFloat(), 0.0f);
    EXPECT_FLOAT_EQ(value("maxPrinterLights.blue").toFloat(), 1.0f);
    EXPECT_EQ(value("entityName").toString(), QStringLiteral("AlexaLookGrade"));
    EXPECT_EQ(value("gradeClassName").toString(), QStringLiteral("KXAlexaLookGrade"));
    EXPECT_FLOAT_EQ(value("maxSecondChannelRGB.green").toFloat(), 2.0f);
    // A key without a value for this class must give an invalid QVariant, which differs from a
    // valid but empty string.
    EXPECT_FALSE(value("defaultOrderString").isValid());
    KIDAlexaLookGradeProxy proxy;
    // The triple is stored boxed and one component is read back through a longer path; slope.green
    // stays 1 to show that the other triples are untouched.
    proxy.setValueForKeyPath(kpObjectValue(KURGBTriple::tripleWithRed(0.5f, 0, 0)), "printerLights");
    EXPECT_FLOAT_EQ(proxy.valueForKeyPath("printerLights.red").toFloat(), 0.5f);
    EXPECT_FLOAT_EQ(proxy.valueForKeyPath("slope.green").toFloat(), 1.0f);
    for (const char* key : {"printerLights", "toneMapData", "toneMapChannelCount", "toneMapEditElements", "slope"})
        EXPECT_TRUE(proxy.transactionObservableKeyPaths().contains(key)) << key;
}

// The lookup image goes to a new private folder, never a fixed name in the shared /tmp; an
// outside reader (OpenImageIO) reads the floats back.
TEST(KIDAlexaLookGradeProxy, TestImageInAPrivateFolder)
{
    EXPECT_TRUE(KIDAlexaLookGradeProxy().writeTestImageLutImage().isEmpty()) << "no tone map, no image";
    const auto proxy = KIDAlexaLookGradeProxy::linearProxy();
    // Two writes in a row must give two paths. As both end in the same file name, the folder has
    // to be a new one per call.
    const QString first = proxy->writeTestImageLutImage(), second = proxy->writeTestImageLutImage();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_NE(first, QStringLiteral("/tmp/lut.tiff"));
    EXPECT_TRUE(first.endsWith(QStringLiteral("/lut.tiff")));
    EXPECT_TRUE(first.startsWith(KPFolders::temporaryDirectory()));
    // path() of the file's info is its folder, so it is the folder's permissions that must deny
    // reading and writing to other users.
    EXPECT_EQ(QFileInfo(QFileInfo(first).path()).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
    // The skip stands after the path and permission checks, so those still run on a machine
    // without the tool.
    if (QStandardPaths::findExecutable("oiiotool").isEmpty())
        GTEST_SKIP() << "oiiotool is not installed";
    QProcess oiiotool;
    oiiotool.setProcessChannelMode(QProcess::MergedChannels);
    oiiotool.start("oiiotool", {first, "--printstats"});
    ASSERT_TRUE(oiiotool.waitForFinished(60000));
    const QString report = QString::fromUtf8(oiiotool.readAll());
    EXPECT_TRUE(report.contains("64 x   64, 4 channel, float")) << report.toStdString();
    EXPECT_TRUE(report.contains("Stats Min: 0.000000 0.000000 0.000000 1.000000")) << report.toStdString();
    EXPECT_TRUE(report.contains("Stats Max: 1.000000 1.000000 1.000000 1.000000")) << report.toStdString();
    // The mean of i / 4095 over i = 0 … 4095 is exactly 0.5, so a missing or repeated part of the
    // ramp would move it. Alpha stays 1 throughout.
    EXPECT_TRUE(report.contains("Stats Avg: 0.500000 0.500000 0.500000 1.000000")) << report.toStdString();
}

// The look filter is the unit of the build's Filters folder: made once, and it renders the
// proxy's printer lights.
TEST(KIDAlexaLookGradeProxy, TheLookFilterIsMadeOnceAndRenders)
{
    KIDAlexaLookGradeProxy proxy;
    const auto filter = proxy.filter();
    ASSERT_TRUE(filter) << "the KorvaneAlexaFennick unit is built beside the libraries";
    EXPECT_EQ(filter->name(), QStringLiteral("KorvaneAlexaFennick"));
    EXPECT_EQ(proxy.filter(), filter);
    EXPECT_EQ(proxy.cachedFilter(), filter);

    const float grey[4] = {0.391007f, 0.391007f, 0.391007f, 1.0f};
    const auto image =
        KPImage::imageWithBitmap(QByteArray(reinterpret_cast<const char*>(grey), 16), 1, 1, 16, KPPixelFormat::RGBAf);
    // Both renders share the one cached filter, so the lambda sets the whole parameter map again
    // on each run. The input image is set after the loop, so that no entry of the map can replace
    // it.
    auto render = [&](const QVariantMap& parameters) {
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
            filter->setValueForKey(it.value(), it.key());
        filter->setValueForKey(kpObjectValue(image), kKPFilterInputImageKey);
        std::array<float, 4> out{};
        KPImageContext context(1);
        EXPECT_TRUE(context.render(*filter->outputImage(), KPRect{0, 0, 1, 1}, out.data(), 16, KPPixelFormat::RGBAf));
        return out;
    };
    const auto plain = render(proxy.filterParameters());
    EXPECT_NEAR(plain[0], plain[1], 1e-4) << "18 % grey stays neutral";
    EXPECT_GT(plain[0], 0.3f);
    proxy.setPrinterLights(KURGBTriple::tripleWithRed(0.5f, 0.0f, 0.0f));
    const auto warm = render(proxy.filterParameters());
    // Only the direction is pinned down: a red light of 0.5 must lift red by more than 0.02, while
    // green may drift by at most 0.02.
    EXPECT_GT(warm[0], plain[0] + 0.02f);
    EXPECT_NEAR(warm[1], plain[1], 0.02f);
}

} // namespace
