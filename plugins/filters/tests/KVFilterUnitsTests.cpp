// The units through the registry by name, as the factory hands them out: inputs, defaults,
// tables of the class operations, the messages and the fallbacks.

#include "platform/core/KPColor.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyedArchiver.h"
#include "platform/image/KPBitmapImageRep.h"
#include "platform/image/KPVideoMaths.h"
#include "plugins/filters/tests/KVFilterUnitTestSupport.h"

#include "platform/core/tests/main/KorvaneTestChild.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <clocale>
#include <cmath>

namespace {

const QString kUnitsDir = QStringLiteral(KORVANE_FILTERS_BUILD_DIR);

// Reads the output by its key, as key-value callers do, instead of calling outputImage(). The
// pointer is null when the filter gives no image, which several tests expect.
std::shared_ptr<KPImage> outputOf(const std::shared_ptr<KPFilter>& filter)
{
    return kpObjectFromValue<KPImage>(filter->valueForKey(kKPFilterOutputImageKey));
}

std::vector<float> greyRamp(int count)
{
    std::vector<float> pixels;
    for (int i = 0; i < count; ++i)
        pixels.insert(pixels.end(),
                      {float(i) / float(count - 1), float(i) / float(count - 1), float(i) / float(count - 1), 1.0f});
    return pixels;
}

TEST(KVFilterUnits, EveryUnitLoadsAndGivesItsFilterWithDefaults)
{
    QString message;
    ASSERT_TRUE(kvtLoadUnits(&message)) << message.toStdString();
    // An invalid value marks an input with no default to compare, such as an image; there the
    // key's presence is enough.
    struct Row
    {
        const char* name;
        const char* input;
        QVariant value;
    };
    const Row rows[] = {
        {"KorvaneAlexaFennick", "inputASA", 800},
        {"KorvaneSLumbrel", "inputGamma", 2.4f},
        {"KorvaneCineStyleLumbrel", "inputImage", QVariant()},
        {"Korvane1DLUT", "inputMode", 0},
        {"KorvaneClipping", "inputPrecisionWhites", 0.05f},
        {"KorvaneDebayerMHC", "inputBayerPattern", 0},
        {"KorvaneDebayer", "inputBayerPattern", 0},
        {"KorvaneChannelSwap", "inputOperationMode", 0},
        {"KorvaneLinearExposure", "inputExposure", 0.5f},
        {"KorvaneAnaglyph", "inputImageR", QVariant()},
    };
    for (const Row& row : rows) {
        const auto filter = kvtFilter(row.name);
        ASSERT_TRUE(filter) << row.name;
        EXPECT_EQ(filter->name(), QLatin1String(row.name));
        EXPECT_TRUE(filter->inputKeys().contains(QLatin1String(row.input))) << row.name;
        // Both sides are compared exactly as doubles, so the type of a default counts: 2.4f widens
        // to about 2.4000001, which a default held as the double 2.4 would not equal.
        if (row.value.isValid())
            EXPECT_EQ(filter->valueForKey(row.input).toDouble(), row.value.toDouble()) << row.name;
    }
    const QVariantMap asa = kvtFilter("KorvaneAlexaFennick")->customAttributes().value("inputASA").toMap();
    EXPECT_EQ(asa.value(kKPFilterAttributeMin).toDouble(), 0);
    EXPECT_EQ(asa.value(kKPFilterAttributeMax).toDouble(), 1600);
    EXPECT_EQ(asa.value(kKPFilterAttributeSliderMin).toDouble(), 160);
    EXPECT_EQ(asa.value(kKPFilterAttributeDefault).toDouble(), 800);
    const QVariantMap lights = kvtFilter("KorvaneAlexaFennick")->customAttributes().value("inputPrinterLightsR").toMap();
    EXPECT_EQ(lights.value(kKPFilterAttributeMin).toDouble(), -1);
    EXPECT_EQ(lights.value(kKPFilterAttributeMax).toDouble(), 1);
    const auto clipping = kvtFilter("KorvaneClipping");
    EXPECT_EQ(clipping->valueForKey("inputColorBlacks").value<KPColor>(), KPColor::calibratedRGB(1, 0, 1));
    EXPECT_EQ(clipping->valueForKey("inputRangePosition").toFloat(), 0.4f);
    EXPECT_TRUE(
        kvtFilter("KorvaneChannelSwap")->customAttributes().value("inputOperationMode").toMap().value(kKPFilterAttributeType) ==
        kKPFilterAttributeTypeInteger);
}

TEST(KVFilterUnits, AlexaClassOperationTables)
{
    // The code changes exactly at 200 and at 1600: 199 still gives 3328 and 200 gives 3416, 1599
    // gives 4052 and 1600 gives 4095. Ratings past the top keep 4095, as 5000 shows.
    const std::pair<int, int> maxCodes[] = {{1599, 4052}, {1600, 4095}, {199, 3328}, {200, 3416},
                                            {800, 3906},  {400, 3673},  {0, 3328},   {5000, 4095}};
    for (const auto& [asa, code] : maxCodes)
        EXPECT_EQ(kvtClassOperation("KorvaneAlexaFennick", "maxCodeValueForASA:", {asa}).toInt(), code) << asa;
    // Rounding goes to the step strictly below: 3201 gives 3200, but 3200 itself gives 2560 and
    // 800 gives 640. The low end differs: 160 stays, 1 is raised to 160, and 0 or a negative gives
    // 0.
    const std::pair<int, int> rounded[] = {{160, 160},   {161, 160}, {0, 0},   {800, 640}, {3200, 2560},
                                           {3201, 3200}, {201, 200}, {1, 160}, {-5, 0}};
    for (const auto& [asa, step] : rounded)
        EXPECT_EQ(kvtClassOperation("KorvaneAlexaFennick", "roundASASetting:", {asa}).toInt(), step) << asa;
    const QByteArray curve = kvtClassOperation("KorvaneAlexaFennick", "defaultToneMapLUTUnsignedShortData").toByteArray();
    // 1024 entries of two bytes make 2048. The entries are 12-bit codes, hence 4095 at the end.
    ASSERT_EQ(curve.size(), 2048);
    const auto* values = reinterpret_cast<const quint16*>(curve.constData());
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[1023], 4095);
    // Equal neighbours are allowed, since a curve rounded to 12-bit codes can have level
    // stretches; a drop is not.
    for (int i = 1; i < 1024; ++i)
        ASSERT_GE(values[i], values[i - 1]) << i;
    EXPECT_EQ(kvtClassOperation("KorvaneSLumbrel", "defaultToneMapLUTUnsignedShortData").toByteArray().size(), 2048);
    EXPECT_FALSE(kvtClassOperation("KorvaneAlexaFennick", "noSuchOperation").isValid());
}

// A tone map of side × side (width × height) grey entries.
std::shared_ptr<KPImage> toneMapImage(int width, int height)
{
    std::vector<float> pixels;
    for (int i = 0; i < width * height; ++i) {
        // The divisor is held at 1 or more, because a 1 × 1 map would otherwise divide 0 by 0. A
        // 32 × 32 map runs from 0 to 1 in steps of 1/1023.
        const float v = float(i) / float(std::max(width * height - 1, 1));
        pixels.insert(pixels.end(), {v, v, v, 1.0f});
    }
    return kvtImage(pixels, width, height);
}

// Sets tone maps of five shapes and follows each through three results: the size that the class
// operation reports, the log text, and the image the filter gives.
TEST(KVFilterUnits, AlexaToneMapImagesOfEachShape)
{
    const auto input = kvtImage({0.4f, 0.5f, 0.6f, 1.0f}, 1, 1);
    // A size of 0 stands for a refused map, and a null message means the log must hold no ERROR.
    struct Row
    {
        int width, height;
        int size;
        const char* message;
    };
    const Row rows[] = {{32, 32, 32, nullptr},
                        {64, 64, 64, nullptr},
                        {1, 1, 32, nullptr},
                        {40, 40, 0, "ERROR: inputToneMapLUTImage must be of size 32.0 or 64.0 (is 40.000000)"},
                        {32, 64, 0, "ERROR: inputToneMapLUTImage is not square (width = height)!"}};
    const auto defaults = kvtRender(outputOf([&] {
        auto f = kvtFilter("KorvaneAlexaFennick");
        f->setValueForKey(kpObjectValue(input), "inputImage");
        return f;
    }()));
    ASSERT_EQ(defaults.size(), 4u);
    for (const Row& row : rows) {
        const auto filter = kvtFilter("KorvaneAlexaFennick");
        filter->setValueForKey(kpObjectValue(input), "inputImage");
        // The capture has to begin before the tone map is set, because the size message is written
        // by that call and not at rendering.
        KVTLogCapture log;
        filter->setValueForKey(kpObjectValue(toneMapImage(row.width, row.height)), "inputToneMapLUTImage");
        const QString text = log.text();
        EXPECT_EQ(kvtClassOperation("KorvaneAlexaFennick", "toneMapLUTSize", {kpObjectValue(filter)}).toInt(), row.size)
            << row.width << "x" << row.height;
        if (row.message)
            EXPECT_TRUE(text.contains(QLatin1String(row.message))) << text.toStdString();
        else
            EXPECT_FALSE(text.contains("ERROR")) << text.toStdString();
        const auto output = outputOf(filter);
        ASSERT_TRUE(output) << row.width;
        const auto pixels = kvtRender(output);
        ASSERT_EQ(pixels.size(), 4u);
        // For a refused map the comparison is between pointers, so an equal copy of the input
        // would not pass.
        if (row.size == 0)
            EXPECT_EQ(output, input) << "a refused tone map gives the input unchanged";
        else if (row.width == 1)
            EXPECT_EQ(pixels, defaults) << "the 1 x 1 image is replaced by the empty one: entry 0 of the list";
        else // a linear ramp as tone map gives the clamped, matrixed values
            for (int k = 0; k < 3; ++k)
                EXPECT_GE(pixels[k], 380.0f / 4095.0f - 1e-4f);
    }
    // Back to nil: the size is 32 again.
    const auto filter = kvtFilter("KorvaneAlexaFennick");
    // Setting a 64 × 64 map first gives the size a value other than the default, so the 32
    // afterwards must come from the clearing. An invalid variant serves as nil.
    filter->setValueForKey(kpObjectValue(toneMapImage(64, 64)), "inputToneMapLUTImage");
    filter->setValueForKey(QVariant(), "inputToneMapLUTImage");
    EXPECT_EQ(kvtClassOperation("KorvaneAlexaFennick", "toneMapLUTSize", {kpObjectValue(filter)}).toInt(), 32);
    EXPECT_FALSE(outputOf(filter)) << "no input image, no output";
}

TEST(KVFilterUnits, ClippingModes)
{
    // The four pixels are black, near-black 0.02, mid-grey 0.5 and a bright one with red 1 and the
    // others 0.9. In the rendered vector, pixel n starts at index 4n.
    const auto input =
        kvtImage({0.0f, 0.0f, 0.0f, 1.0f, 0.02f, 0.02f, 0.02f, 1.0f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 0.9f, 0.9f, 1.0f}, 4, 1);
    const auto filter = kvtFilter("KorvaneClipping");
    filter->setValueForKey(kpObjectValue(input), "inputImage");
    filter->setValueForKey(0.0, "inputPrecisionBlacks");
    // A white precision of 1.0 is the off state and not a limit of zero. Below that the limit is 1
    // minus the value, so 0.99 marks pixels from 0.01 up and reaches the 0.5 grey.
    filter->setValueForKey(1.0, "inputPrecisionWhites");
    EXPECT_EQ(outputOf(filter), input) << "both off: the very input";
    filter->setValueForKey(0.99, "inputPrecisionWhites");
    const auto wide = outputOf(filter);
    EXPECT_NE(wide, input) << "white threshold 0.99 runs the kernel";
    EXPECT_EQ(kvtRender(wide)[8 + 1], 1.0f) << "max >= 0.01 is marked";
    // Now the limit is 0.99: the fourth pixel turns green because its largest channel is 1, though
    // the other two are at 0.9.
    filter->setValueForKey(0.01, "inputPrecisionWhites");
    auto pixels = kvtRender(outputOf(filter));
    ASSERT_EQ(pixels.size(), 16u);
    EXPECT_EQ((std::vector<float>(pixels.begin() + 12, pixels.begin() + 15)), (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(pixels[0], 0.0f) << "blacks off";
    // A black limit of 0.05 takes in 0 and 0.02, which become magenta, the default colour for
    // blacks.
    filter->setValueForKey(0.05, "inputPrecisionBlacks");
    filter->setValueForKey(1.0, "inputPrecisionWhites");
    pixels = kvtRender(outputOf(filter));
    EXPECT_EQ((std::vector<float>(pixels.begin(), pixels.begin() + 3)), (std::vector<float>{1, 0, 1}));
    EXPECT_EQ((std::vector<float>(pixels.begin() + 4, pixels.begin() + 7)), (std::vector<float>{1, 0, 1}));
    EXPECT_EQ(pixels[12], 1.0f) << "whites off: blacks only";
    // Mode 1 marks a band around a position. The default band runs from 0.35 to 0.45 and leaves
    // 0.5 out; moved to 0.52 it runs from 0.47 to 0.57 and takes 0.5 in.
    filter->setValueForKey(0.0, "inputPrecisionBlacks");
    filter->setValueForKey(1, "inputClippingMode");
    pixels = kvtRender(outputOf(filter));
    EXPECT_EQ((std::vector<float>(pixels.begin() + 8, pixels.begin() + 11)), (std::vector<float>{0.5f, 0.5f, 0.5f}))
        << "outside 0.4 ± 0.05: grey";
    filter->setValueForKey(0.52, "inputRangePosition");
    pixels = kvtRender(outputOf(filter));
    EXPECT_EQ((std::vector<float>(pixels.begin() + 8, pixels.begin() + 11)), (std::vector<float>{0, 1, 0}))
        << "the range runs even with both clipping thresholds off";
    filter->setValueForKey(4, "inputClippingMode");
    EXPECT_FALSE(outputOf(filter));
    // The class operation ignores the name it is given and makes a clipping filter.
    const auto made = kpObjectFromValue<KPFilter>(kvtClassOperation("KorvaneClipping", "filterWithName:", {"anything"}));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name(), QStringLiteral("KorvaneClipping"));
}

TEST(KVFilterUnits, FalseColourAndLegalRangeAgainstTheBandTable)
{
    // With 4096 as divisor the ramp values are exact in binary, and the inclusive end makes 4097
    // entries, so both 0 and 1 are tested. The script gives three channel values for each, 12291
    // numbers.
    const int count = 4096;
    const QByteArray expected = kvtPython("filter_oracles.py", {"falsecolor", QString::number(count)});
    ASSERT_FALSE(expected.isNull());
    const std::vector<double> colours = kvtNumbers(expected);
    ASSERT_EQ(colours.size(), std::size_t(3 * (count + 1)));
    std::vector<float> ramp;
    for (int i = 0; i <= count; ++i)
        ramp.insert(ramp.end(), {float(i) / count, float(i) / count, float(i) / count, 1.0f});
    const auto filter = kvtFilter("KorvaneClipping");
    filter->setValueForKey(kpObjectValue(kvtImage(ramp, count + 1, 1)), "inputImage");
    filter->setValueForKey(2, "inputClippingMode");
    const auto pixels = kvtRender(outputOf(filter));
    ASSERT_EQ(pixels.size(), std::size_t(4 * (count + 1)));
    int wrong = 0;
    // The counter moves on just when the tolerance is exceeded, and a failure is added for the
    // first four mismatches, so a wrong band does not flood the report.
    for (int i = 0; i <= count; ++i)
        for (int k = 0; k < 3; ++k)
            if (std::fabs(pixels[4 * i + k] - colours[3 * i + k]) > 1e-6 && ++wrong < 5)
                ADD_FAILURE() << "luma " << i << "/" << count << " channel " << k << ": " << pixels[4 * i + k] << " vs "
                              << colours[3 * i + k];
    // Mode 3 is tried on the 8-bit codes either side of both limits: 15 turns blue, 16 and 235
    // pass unchanged, 236 turns red. The limits themselves belong to the legal range.
    filter->setValueForKey(3, "inputClippingMode");
    filter->setValueForKey(
        kpObjectValue(kvtImage({15 / 255.f, 15 / 255.f, 15 / 255.f, 1, 16 / 255.f, 16 / 255.f, 16 / 255.f, 1, 235 / 255.f,
                                235 / 255.f, 235 / 255.f, 1, 236 / 255.f, 236 / 255.f, 236 / 255.f, 1},
                               4, 1)),
        "inputImage");
    const auto legal = kvtRender(outputOf(filter));
    ASSERT_EQ(legal.size(), 16u);
    EXPECT_EQ((std::vector<float>(legal.begin(), legal.begin() + 3)), (std::vector<float>{0, 0, 1}));
    EXPECT_NEAR(legal[4], 16 / 255.f, 1e-6);
    EXPECT_NEAR(legal[8], 235 / 255.f, 1e-6);
    EXPECT_EQ((std::vector<float>(legal.begin() + 12, legal.begin() + 15)), (std::vector<float>{1, 0, 0}));
}

TEST(KVFilterUnits, ChannelSwapExposureAndAnaglyph)
{
    const auto input = kvtImage({0.1f, 0.2f, 0.3f, 0.5f}, 1, 1);
    const auto swap = kvtFilter("KorvaneChannelSwap");
    swap->setValueForKey(kpObjectValue(input), "inputImage");
    // Modes between whole numbers are taken too: 0.5 swaps red and blue and keeps the alpha of
    // 0.5, 1.0 keeps the order and sets alpha to 1, and 1.5 gives no output.
    swap->setValueForKey(0.5, "inputOperationMode");
    EXPECT_EQ(kvtRender(outputOf(swap)), (std::vector<float>{0.3f, 0.2f, 0.1f, 0.5f}));
    swap->setValueForKey(1.0, "inputOperationMode");
    EXPECT_EQ(kvtRender(outputOf(swap)), (std::vector<float>{0.1f, 0.2f, 0.3f, 1.0f}));
    swap->setValueForKey(1.5, "inputOperationMode");
    EXPECT_FALSE(outputOf(swap));

    const auto exposure = kvtFilter("KorvaneLinearExposure");
    exposure->setValueForKey(kpObjectValue(input), "inputImage");
    // The default exposure of 0.5 acts as a plain factor on the colours: 0.1 becomes 0.05. Read as
    // stops it would give 0.141. Alpha stays at 0.5.
    const auto halved = kvtRender(outputOf(exposure));
    ASSERT_EQ(halved.size(), 4u);
    EXPECT_FLOAT_EQ(halved[0], 0.05f);
    EXPECT_FLOAT_EQ(halved[2], 0.15f);
    EXPECT_FLOAT_EQ(halved[3], 0.5f);

    const auto anaglyph = kvtFilter("KorvaneAnaglyph");
    {
        KVTLogCapture log;
        anaglyph->setValueForKey(kpObjectValue(input), "inputImageL");
        EXPECT_FALSE(outputOf(anaglyph));
        EXPECT_TRUE(log.text().contains("ERROR: anaglyph needs inputImageL and inputImageR"));
    }
    // Red comes from the left image, green and blue from the right. The alpha is 1 and not the
    // left image's 0.5.
    anaglyph->setValueForKey(kpObjectValue(kvtImage({0.9f, 0.8f, 0.7f, 1.0f}, 1, 1)), "inputImageR");
    EXPECT_EQ(kvtRender(outputOf(anaglyph)), (std::vector<float>{0.1f, 0.8f, 0.7f, 1.0f}));
}

TEST(KVFilterUnits, SLumbrelPathsAndFallbacks)
{
    // 10-bit codes 347, 582 and 1023 as the decoder gives them.
    const auto input = kvtImage({283 / 876.f, 283 / 876.f, 283 / 876.f, 1, 518 / 876.f, 518 / 876.f, 518 / 876.f, 1,
                                 959 / 876.f, 959 / 876.f, 959 / 876.f, 1},
                                3, 1);
    // The inputs are (code - 64) / 876: 347 gives 0.323, 582 gives 0.591 and 1023 gives 1.095,
    // which lies above 1 and shows whether the filter clips.
    const auto filter = kvtFilter("KorvaneSLumbrel");
    filter->setValueForKey(kpObjectValue(input), "inputImage");
    const auto formula = kvtRender(outputOf(filter));
    ASSERT_EQ(formula.size(), 12u);
    // Expected values from the python oracle's constants (S-Log2 and the video curve).
    const std::vector<double> constants = kvtNumbers(kvtPython("filter_oracles.py", {"constants"}).replace("\n", " "));
    EXPECT_NEAR(formula[0], 0.4084073, 1e-5);
    EXPECT_NEAR(formula[8], 0.9904451, 1e-5) << "the top code is no clip";
    filter->setValueForKey(true, "inputUseMatrix");
    const auto matrixed = kvtRender(outputOf(filter));
    EXPECT_NEAR(matrixed[8], 0.9904451, 1e-5) << "neutrals stay neutral through S-Gamut";
    // Here red alone is raised, to code 582, with green and blue at 347. The matrix must lift red
    // more than 0.05 above the plain result for code 582 and push green below 0.4084, the plain
    // result for 347.
    const auto coloured = kvtImage({518 / 876.f, 283 / 876.f, 283 / 876.f, 1}, 1, 1);
    filter->setValueForKey(kpObjectValue(coloured), "inputImage");
    const auto wide = kvtRender(outputOf(filter));
    ASSERT_EQ(wide.size(), 4u);
    EXPECT_GT(wide[0], formula[4] + 0.05f) << "S-Gamut red is more saturated in Rec. 709";
    EXPECT_LT(wide[1], 0.4084073f);
    // The neutral image goes back in before the comparison, because "matrixed" was rendered from
    // it with the matrix on.
    filter->setValueForKey(kpObjectValue(input), "inputImage");
    filter->setValueForKey(1.9f, "inputGamma");
    filter->setValueForKey(3, "inputSLogVersion");
    EXPECT_EQ(kvtRender(outputOf(filter)), matrixed) << "gamma and version change nothing";
    filter->setValueForKey(false, "inputUseMatrix");
    filter->setValueForKey(2, "inputMode");
    EXPECT_EQ(kvtRender(outputOf(filter)), formula) << "any mode but 1 is the formula";

    // Mode 1 looks the values up in curve data, which this filter has not been given yet. The very
    // input object comes back, along with the logged error.
    filter->setValueForKey(1, "inputMode");
    {
        KVTLogCapture log;
        EXPECT_EQ(outputOf(filter), input) << "mode 1 without data: the input, uncropped";
        EXPECT_TRUE(log.text().contains(
            "ERROR: outputImageFor1DLUTLinearization needs a input1DLUTImage, but is nil (slog mode 1)"));
    }
    // The default curve as RGBA data gives the formula's values within the table's steps.
    const QByteArray curve = kvtClassOperation("KorvaneSLumbrel", "defaultToneMapLUTUnsignedShortData").toByteArray();
    ASSERT_EQ(curve.size(), 2048);
    // One entry is four floats, 16 bytes, so 1024 entries take 16384 bytes. The curve's single
    // column is repeated in red, green and blue.
    QByteArray data(16384, Qt::Uninitialized);
    auto* entries = reinterpret_cast<float*>(data.data());
    const auto* codes = reinterpret_cast<const quint16*>(curve.constData());
    for (int i = 0; i < 1024; ++i) {
        entries[4 * i] = entries[4 * i + 1] = entries[4 * i + 2] = float(codes[i]) / 4095.0f;
        entries[4 * i + 3] = 1.0f;
    }
    filter->setValueForKey(data, "input1DLUTData");
    const auto table = kvtRender(outputOf(filter));
    ASSERT_EQ(table.size(), 12u);
    // The tolerance allows for a table of 1024 entries with 12-bit codes. The third pixel is not
    // compared, as its input of 1.095 lies beyond the table.
    EXPECT_NEAR(table[0], formula[0], 2e-3);
    EXPECT_NEAR(table[4], formula[4], 2e-3);
    (void)constants;
}

TEST(KVFilterUnits, OneDLUTModesAndData)
{
    const auto input = kvtImage({0.25f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}, 2, 1);
    const auto filter = kvtFilter("Korvane1DLUT");
    filter->setValueForKey(kpObjectValue(input), "inputImage");
    {
        KVTLogCapture log;
        const auto passed = outputOf(filter);
        ASSERT_TRUE(passed);
        EXPECT_EQ(passed->extent(), input->extent());
        EXPECT_EQ(kvtRender(passed), kvtRender(input));
        EXPECT_TRUE(log.text().contains("WARNING: Korvane 1D LUT filter got no LUT data."));
    }
    {
        KVTLogCapture log;
        // A table must be 1024 floats, 4096 bytes; one byte less and one byte more are both
        // refused with no output image.
        filter->setValueForKey(QByteArray(4095, '\0'), "inputLUTData");
        EXPECT_FALSE(outputOf(filter));
        EXPECT_TRUE(log.text().contains("ERROR: [lutData length] (4095) != 1024*sizeof(float)"));
        filter->setValueForKey(QByteArray(4097, '\0'), "inputLUTData");
        EXPECT_FALSE(outputOf(filter));
    }
    // The square curve.
    QByteArray data(4096, Qt::Uninitialized);
    auto* values = reinterpret_cast<float*>(data.data());
    for (int i = 0; i < 1024; ++i)
        values[i] = float(i) / 1023.0f * float(i) / 1023.0f;
    filter->setValueForKey(data, "inputLUTData");
    auto pixels = kvtRender(outputOf(filter));
    ASSERT_EQ(pixels.size(), 8u);
    EXPECT_NEAR(pixels[0], 0.0625, 1e-4);
    EXPECT_NEAR(pixels[1], 0.25, 1e-4);
    EXPECT_NEAR(pixels[2], 1.0, 1e-4);
    filter->setValueForKey(1, "inputMode");
    pixels = kvtRender(outputOf(filter));
    // Mode 1 applies the curve to the luma and scales the three channels by one factor. The luma y
    // is 0.0532 + 0.3576 + 0.0722 = 0.483 and the factor is y² / y = y, so green becomes 0.5 ×
    // 0.483 = 0.2415. The ratio of green to red stays 2, where mode 0 makes it 4.
    const double y = 0.2126 * 0.25 + 0.7152 * 0.5 + 0.0722;
    EXPECT_NEAR(pixels[1] / pixels[0], 2.0, 1e-4) << "hue kept";
    EXPECT_NEAR(pixels[1], 0.5 * y, 2e-4);
    // Black has a luma of 0, where curve over luma would divide by zero. The result must still be
    // exactly 0, and a NaN would not pass.
    EXPECT_EQ(pixels[4], 0.0f) << "black stays black";
}

TEST(KVFilterUnits, CineStyleCurveAndCurveFiles)
{
    const QString alexa = kUnitsDir + "/KorvaneAlexaFennick.plugin/Resources/AlexaV3_K1S1_LogC2Video_EE_lustre1d.lut";
    const QString slog = kUnitsDir + "/KorvaneSLumbrel.plugin/Resources/slog-1d.lut";
    const QString cine = kUnitsDir + "/KorvaneCineStyleLumbrel.plugin/Resources/S-Curve_for_CineStyle_1024.txt";
    QString error;
    EXPECT_EQ(kvtPython("filter_oracles.py", {"curves", alexa, slog, cine}, &error).trimmed(), QByteArray("ok"))
        << error.toStdString();
    const auto filter = kvtFilter("KorvaneCineStyleLumbrel");
    filter->setValueForKey(kpObjectValue(kvtImage({0.25f, 0.5f, 0.75f, 1.0f}, 1, 1)), "inputImage");
    const auto pixels = kvtRender(outputOf(filter));
    ASSERT_EQ(pixels.size(), 4u);
    // The tolerance is one and a half steps of a 1024-entry table, about 0.0015. The curve is an
    // S: 0.25 sinks to 0.19 while 0.75 rises to 0.84.
    EXPECT_NEAR(pixels[0], 0.19, 1.5 / 1023);
    EXPECT_NEAR(pixels[1], 0.52, 1.5 / 1023);
    EXPECT_NEAR(pixels[2], 0.84, 1.5 / 1023);
}

TEST(KVFilterUnits, ConstantsOfTheCurves)
{
    const std::vector<double> constants = kvtNumbers(kvtPython("filter_oracles.py", {"constants"}));
    ASSERT_FALSE(constants.empty());
    // "name value" pairs: the words that are not numbers read as 0.
    const QByteArray text = kvtPython("filter_oracles.py", {"constants"});
    QMap<QString, double> named;
    // Lines that do not split into exactly two words are passed over, among them the empty piece
    // after a final line feed. A name that is missing reads as 0 later, so its comparison with a
    // non-zero constant fails.
    for (const QByteArray& line : text.split('\n'))
        if (const auto words = line.split(' '); words.size() == 2)
            named.insert(QString::fromLatin1(words[0]), words[1].toDouble());
    // Printer lights +1 on 18 % grey: the tone map's input and what it decodes to.
    const auto filter = kvtFilter("KorvaneAlexaFennick");
    // The pixel starts at the log code of 18 % grey, about 0.391. One stop on each light adds
    // 0.0744, so 0.4654 should reach the tone map.
    const float grey = float(named.value("greyLogC"));
    filter->setValueForKey(kpObjectValue(kvtImage({grey, grey, grey, 1.0f}, 1, 1)), "inputImage");
    filter->setValueForKey(1.0, "inputPrinterLightsR");
    filter->setValueForKey(1.0, "inputPrinterLightsG");
    filter->setValueForKey(1.0, "inputPrinterLightsB");
    // An identity tone map shows what reaches it.
    filter->setValueForKey(kpObjectValue(toneMapImage(32, 32)), "inputToneMapLUTImage");
    const auto pixels = kvtRender(outputOf(filter));
    ASSERT_EQ(pixels.size(), 4u);
    EXPECT_NEAR(pixels[0], named.value("greyPlusOneStop"), 1e-5);
    // The literals hold the script itself to fixed values; without them, a mistake shared by the
    // script and the filter could pass.
    EXPECT_NEAR(named.value("greyPlusOneStop"), 0.465418, 1e-6);
    EXPECT_NEAR(named.value("greyPlusOneStopLinear"), 0.369, 1e-3);
    EXPECT_NEAR(named.value("printerLightStep"), 0.247190 * std::log10(2.0), 1e-7);
    EXPECT_NEAR(named.value("v018"), 0.409008, 1e-6);
    EXPECT_NEAR(named.value("slog582"), 0.9, 1e-3) << "90 % white at code 582";
    // The shared header's constants and curves against the python3 values.
    EXPECT_NEAR(kKPPrinterLightLogCPerStop, named.value("printerLightStep"), 1e-7);
    EXPECT_NEAR(kKPVideoKnee, named.value("knee"), 1e-9);
    EXPECT_NEAR(kKPVideoShoulderK, named.value("k"), 1e-9);
    EXPECT_NEAR(kKPLogC3LinearOfOne, named.value("lmax"), 1e-9);
    EXPECT_NEAR(kpVideoCurve(0.18), named.value("v018"), 1e-9);
    EXPECT_NEAR(kpVideoCurve(1.0), named.value("v1"), 1e-9);
    EXPECT_NEAR(kpLogC3Encode(0.18), named.value("greyLogC"), 1e-9);
    EXPECT_NEAR(kpSLog2Decode(283.0 / 876.0), named.value("slog347"), 1e-9);
    // The matrix is stored row by row: row 2, column 1 is element 7 and is named sgamut21 by the
    // script.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(kKPSGamutTo709[3 * r + k], named.value(QStringLiteral("sgamut%1%2").arg(r).arg(k)), 2e-6);
    EXPECT_NEAR(named.value("sgamut00"), 1.877915, 1e-5);
    EXPECT_NEAR(named.value("sgamut21"), -0.148422, 1e-5);
}

// A LUT file of lines "i v v v".
void writeLUT(const QString& path, int lines, bool finalLineFeed = true)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Values climb by 64 a line, so that 1024 lines end at 65472, just under the 16-bit top of
    // 65535.
    for (int i = 0; i < lines; ++i) {
        file.write(QByteArray::number(i) + " " + QByteArray::number(i * 64) + " " + QByteArray::number(i * 64) + " " +
                   QByteArray::number(i * 64));
        if (i + 1 < lines || finalLineFeed)
            file.write("\n");
    }
}

TEST(KVFilterUnits, ToneMapLUTLoaderFilesAndFolders)
{
    // The test creates and deletes a LUT folder under this directory, so it must not run against a
    // user's real data.
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    ASSERT_FALSE(data.isEmpty()) << "tests run with a private XDG_DATA_HOME";
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("luts"));
    ASSERT_FALSE(folder.isEmpty());
    writeLUT(folder + "/ok.lut", 1024);
    writeLUT(folder + "/long.lut", 1025);
    {
        QFile file(folder + "/line.lut");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The three values differ so that the column order shows: the image has to give red 300,
        // green 200 and blue 100, the reverse of the file.
        file.write("0 100 200 300\n");
        for (int i = 1; i < 1024; ++i)
            file.write("1 2 3\n"); // unscannable: repeats the line before
    }
    const QVariant image = kvtClassOperation("KVLUTLoaderFennick", "imageFor1DLut12bitFromPath:", {folder + "/ok.lut"});
    ASSERT_TRUE(kpObjectFromValue<KPImage>(image));
    EXPECT_EQ(kpObjectFromValue<KPImage>(image)->extent(), (KPRect{0, 0, 32, 32}));
    {
        KVTLogCapture log;
        EXPECT_FALSE(kvtClassOperation("KVLUTLoaderFennick", "imageFor1DLut12bitFromPath:", {folder + "/long.lut"}).isValid());
        EXPECT_TRUE(log.text().contains("ERROR: LUT file must have 1024 (10bit LUT) or 65536 (16bit LUT) lines!!"));
    }
    {
        KVTLogCapture log;
        const auto line = kpObjectFromValue<KPImage>(
            kvtClassOperation("KVLUTLoaderFennick", "imageFor1DLut12bitFromPath:", {folder + "/line.lut"}));
        ASSERT_TRUE(line);
        const auto pixels = kvtRender(line);
        ASSERT_EQ(pixels.size(), 4096u);
        EXPECT_FLOAT_EQ(pixels[0], 300 / 65535.f);
        EXPECT_FLOAT_EQ(pixels[1], 200 / 65535.f);
        EXPECT_FLOAT_EQ(pixels[2], 100 / 65535.f);
        EXPECT_FLOAT_EQ(pixels[4 * 1023], 300 / 65535.f) << "unscannable lines repeat the one before";
        EXPECT_TRUE(log.text().contains("ERROR: scan err"));
        const QByteArray shorts =
            kvtClassOperation("KVLUTLoaderFennick", "unsignedShortDataFor1DLut12bitFromPath:", {folder + "/line.lut"})
                .toByteArray();
        ASSERT_EQ(shorts.size(), 2048);
        // The short table takes its entry from the first column and not from the image's red: 100
        // × 0.0625 = 6.25, stored as 6, where 300 would give about 18.
        EXPECT_EQ(reinterpret_cast<const quint16*>(shorts.constData())[0], 6);
    }
    // 4096 lines: a 64 × 64 image, every fourth entry in the 16-bit data.
    writeLUT(folder + "/big.lut", 4096);
    const auto big = kpObjectFromValue<KPImage>(
        kvtClassOperation("KVLUTLoaderFennick", "imageFor1DLut12bitFromPath:", {folder + "/big.lut"}));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->extent(), (KPRect{0, 0, 64, 64}));
    const QByteArray bigShorts =
        kvtClassOperation("KVLUTLoaderFennick", "unsignedShortDataFor1DLut12bitFromPath:", {folder + "/big.lut"}).toByteArray();
    ASSERT_EQ(bigShorts.size(), 2048);
    EXPECT_EQ(reinterpret_cast<const quint16*>(bigShorts.constData())[1], 16) << "entry 4: 256 × 0.0625";

    // The lists: entry 0, then the system folders, then the user's, with " (User)".
    const QString user = data + "/Korvane/LUTs/AlexaToneMapping";
    // The subfolder and the .DS_Store file are there to be left out: neither may appear in the
    // list of names.
    QDir().mkpath(user + "/Sub");
    writeLUT(user + "/Warm.lut", 1024);
    writeLUT(user + "/.DS_Store", 1024);
    kvtClassOperation("KVLUTLoaderFennick", "reloadLUTs");
    QStringList names = kvtClassOperation("KVLUTLoaderFennick", "LUTNames").toStringList();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.first(), QStringLiteral("Alexa v4.0 Default ToneMap LUT"));
    EXPECT_EQ(names.last(), QStringLiteral("Warm (User)"));
    EXPECT_FALSE(names.contains(".DS_Store (User)"));
    EXPECT_FALSE(names.contains("Sub (User)"));
    // Valid indexes run from 0 to count - 1, so count is the first one past the end.
    const qint64 count = names.size();
    {
        KVTLogCapture log;
        EXPECT_FALSE(kvtClassOperation("KVLUTLoaderFennick", "lut1DImageForPathIndex:", {count}).isValid());
        EXPECT_TRUE(
            log.text().contains(QStringLiteral("ERROR: can't find tone mapping LUT at index %1 (only have %1)").arg(count)));
    }
    // Loading the last LUT now gives a cache the chance to keep its image under this index, which
    // the folder change below must not bring back.
    const auto warm =
        kpObjectFromValue<KPImage>(kvtClassOperation("KVLUTLoaderFennick", "lut1DImageForPathIndex:", {count - 1}));
    ASSERT_TRUE(warm);
    // A folder change: after reloadLUTs the new file is listed and served at its index, not the old image.
    QFile::rename(user + "/Warm.lut", user + "/Zcold.lut");
    writeLUT(user + "/Aaa.lut", 1024);
    {
        QFile file(user + "/Aaa.lut");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < 1024; ++i)
            file.write("0 65535 65535 65535\n");
    }
    kvtClassOperation("KVLUTLoaderFennick", "reloadLUTs");
    names = kvtClassOperation("KVLUTLoaderFennick", "LUTNames").toStringList();
    EXPECT_EQ(names.mid(names.size() - 2), (QStringList{"Aaa (User)", "Zcold (User)"}));
    const auto fresh = kpObjectFromValue<KPImage>(
        kvtClassOperation("KVLUTLoaderFennick", "lut1DImageForPathIndex:", {qint64(names.size() - 2)}));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(kvtRender(fresh)[0], 1.0f) << "the index serves the new file";
    // Index 0 and the fixed key: the same file, two cache entries.
    const auto zero = kpObjectFromValue<KPImage>(kvtClassOperation("KVLUTLoaderFennick", "lut1DImageForPathIndex:", {0}));
    const auto fixed =
        kpObjectFromValue<KPImage>(kvtClassOperation("KVLUTLoaderFennick", "lut1DImageForFennickPhotometric"));
    ASSERT_TRUE(zero && fixed);
    EXPECT_NE(zero, fixed);
    EXPECT_EQ(kvtRender(zero), kvtRender(fixed));
    // The lists are reloaded after the folders are gone, so that later tests in the same process
    // do not see the removed files.
    QDir(user).removeRecursively();
    QDir(folder).removeRecursively();
    kvtClassOperation("KVLUTLoaderFennick", "reloadLUTs");

    // A one-channel table is 1024 floats, so 4096 bytes are accepted while one byte less or more
    // is refused.
    const QVariant floats =
        kvtClassOperation("KVLUTLoader1DLUT", "imageForOneChannel10BitFloatLUTData:", {QByteArray(4095, 0)});
    EXPECT_FALSE(floats.isValid());
    EXPECT_FALSE(
        kvtClassOperation("KVLUTLoader1DLUT", "imageForOneChannel10BitFloatLUTData:", {QByteArray(4097, 0)}).isValid());
    EXPECT_TRUE(kvtClassOperation("KVLUTLoader1DLUT", "imageForOneChannel10BitFloatLUTData:", {QByteArray(4096, 0)}).isValid());
}

// Render bundles carry their filters archived: the grade's curve data and numbers come back, and
// a tone map given as a bitmap (as grades pass it to renders) is taken like an image.
TEST(KVFilterUnits, ArchivedFiltersKeepTheirCurvesAndBitmapsServeAsToneMaps)
{
    QByteArray data(16384, Qt::Uninitialized);
    auto* entries = reinterpret_cast<float*>(data.data());
    // The flat curve maps an input to 0.25 whatever its value, so the output shows whether the
    // restored filter used it. The 4096 floats are 1024 RGBA entries, with alpha in every fourth
    // place.
    for (int i = 0; i < 4096; ++i)
        entries[i] = i % 4 == 3 ? 1.0f : 0.25f;
    const auto slog = kvtFilter("KorvaneSLumbrel");
    // The mode has to come back from the archive as well: in another mode the filter would use the
    // formula and not give 0.25.
    slog->setValueForKey(1, "inputMode");
    slog->setValueForKey(data, "input1DLUTData");
    KPError error;
    const QByteArray archive = KPKeyedArchiver::archivedDataWithRootObject(kpObjectValue(slog), &error);
    ASSERT_FALSE(archive.isEmpty()) << error.localizedFailureReason().toStdString();
    const auto copy = kpObjectFromValue<KPFilter>(KPKeyedUnarchiver::unarchiveObjectWithData(archive, &error));
    ASSERT_TRUE(copy) << error.localizedFailureReason().toStdString();
    EXPECT_EQ(copy->valueForKey("input1DLUTData").toByteArray(), data);
    copy->setValueForKey(kpObjectValue(kvtImage({0.5f, 0.5f, 0.5f, 1.0f}, 1, 1)), "inputImage");
    const auto pixels = kvtRender(copy->outputImage());
    ASSERT_EQ(pixels.size(), 4u);
    EXPECT_FLOAT_EQ(pixels[0], 0.25f);

    // A 64 × 64 bitmap of the grade's curve: accepted without a message, and used.
    std::vector<float> flat(64 * 64 * 4, 1.0f);
    for (std::size_t i = 0; i < flat.size(); ++i)
        if (i % 4 != 3)
            flat[i] = 0.5f;
    // A row is 64 pixels of four 4-byte floats, 1024 bytes, and the whole bitmap holds 65536.
    const auto bitmap =
        KPBitmapImageRep::bitmapWithPixels(QByteArray(reinterpret_cast<const char*>(flat.data()), qsizetype(flat.size() * 4)),
                                           64, 64, 1024, 4, true, QStringLiteral("NSCalibratedRGBColorSpace"));
    ASSERT_TRUE(bitmap);
    const auto look = kvtFilter("KorvaneAlexaFennick");
    look->setValueForKey(kpObjectValue(kvtImage({0.4f, 0.4f, 0.4f, 1.0f}, 1, 1)), "inputImage");
    KVTLogCapture log;
    look->setValueForKey(kpObjectValue(bitmap), "inputToneMapLUTImage");
    EXPECT_EQ(kvtClassOperation("KorvaneAlexaFennick", "toneMapLUTSize", {kpObjectValue(look)}).toInt(), 64);
    // With a level tone map the result is 0.5 whatever the earlier stages do to 0.4, so the
    // comparison can be exact.
    EXPECT_EQ(kvtRender(look->outputImage()), (std::vector<float>{0.5f, 0.5f, 0.5f, 1.0f}));
    EXPECT_FALSE(log.text().contains("ERROR"));
}

// LUT files are read in the C locale: a decimal point stays one under a German locale.
TEST(KVFilterUnits, LUTFilesReadTheSameInAnyLocale)
{
    if (!korvaneLocaleAvailable("de_DE.UTF-8"))
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("locale"));
    QFile file(folder + "/decimal.lut");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 6553.5 / 65535 is 0.1. Under the German locale, a scan that follows the locale expects a
    // comma as the decimal mark and stops after 6553.
    for (int i = 0; i < 1024; ++i)
        file.write("0 6553.5 6553.5 6553.5\n");
    file.close();
    // The name is copied into a string because the next setlocale call may overwrite the storage
    // it points to.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const auto image =
        kpObjectFromValue<KPImage>(kvtClassOperation("KVLUTLoaderFennick", "imageFor1DLut12bitFromPath:", {file.fileName()}));
    // The old locale returns before the assertion, since a failing ASSERT leaves the test at once
    // and later tests would run with the German one.
    std::setlocale(LC_NUMERIC, previous.c_str());
    ASSERT_TRUE(image);
    EXPECT_NEAR(kvtRender(image)[0], 0.1f, 1e-6);
    QDir(folder).removeRecursively();
}

TEST(KVFilterUnits, DebayerPatternOffsets)
{
    // The two filters count from different corners of the cell: the MHC pairs equal the place of
    // red, (1, 0) for pattern 0, and the other filter's pairs equal the place of blue, (1, 1) for
    // pattern 1.
    auto offsets = [](const char* filter, const QVariant& pattern) {
        return kvtClassOperation(filter, "patternOffsetsForPattern:", {pattern}).toList();
    };
    EXPECT_EQ(offsets("KorvaneDebayerMHC", 1), (QVariantList{0, 0}));
    EXPECT_EQ(offsets("KorvaneDebayer", 1), (QVariantList{1, 1}));
    EXPECT_EQ(offsets("KorvaneDebayerMHC", 0), (QVariantList{1, 0}));
    EXPECT_EQ(offsets("KorvaneDebayer", 2), (QVariantList{1, 0}));
    KVTLogCapture log;
    // An unknown pattern falls back on pattern 0 in both filters: (1, 0) is its red place and (0,
    // 1) its blue one. The logged error carries the number that was asked for.
    EXPECT_EQ(offsets("KorvaneDebayerMHC", 3), (QVariantList{1, 0}));
    EXPECT_EQ(offsets("KorvaneDebayer", 3), (QVariantList{0, 1}));
    EXPECT_TRUE(log.text().contains("ERROR: unknown bayer pattern: 3"));
}

} // namespace
