// The effect cores driven directly (no host runs them): the ALEXA look's parameter table, its
// tone-map image, look files loaded and refused, and frames against the filter set by hand, a
// python3 formula and the same chain in OpenColorIO; the log-to-video cores against their
// filters.

#include "grading/model/formats/look/KXAlexaLookXMLFile.h"
#include "grading/model/tests/KGLogCapture.h"
#include "platform/core/KPError.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPLog.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPImage.h"
#include "platform/image/KPImageContext.h"
#include "plugins/filters/tests/KVAlexaLookOracle.h"
#include "plugins/fxplug/KVXAlexaTavrelCore.h"
#include "plugins/fxplug/KVXLumbrelCore.h"
#include "utilities/colour/KUFilterFactory.h"
#include "utilities/colour/KUTriple.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cmath>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#if KORVANE_HAVE_OPENCOLORIO
#include <OpenColorIO/OpenColorIO.h>
namespace OCIO = OCIO_NAMESPACE;
#endif

namespace {

// Wraps interleaved RGBA floats as an image. QByteArray copies the bytes, so the vector need not
// outlive the call. A row takes 16 bytes a pixel (four 4-byte floats), 1040 for a 65-pixel ramp,
// and rgba must hold width × height × 4 values.
std::shared_ptr<KPImage> imageOf(const std::vector<float>& rgba, int width, int height)
{
    const QByteArray data(reinterpret_cast<const char*>(rgba.data()), qsizetype(rgba.size() * sizeof(float)));
    return KPImage::imageWithBitmap(data, width, height, qsizetype(width) * 16, KPPixelFormat::RGBAf);
}

// Reads an image back as RGBA floats over its own extent. A null image or a failed render gives an
// empty vector, so the tests check the size before they index; that check also catches a filter
// that changes the extent.
std::vector<float> render(const std::shared_ptr<KPImage>& image)
{
    if (!image)
        return {};
    const KPRect extent = image->extent();
    std::vector<float> pixels(std::size_t(extent.width) * std::size_t(extent.height) * 4);
    KPImageContext context(2);
    if (!context.render(*image, extent, pixels.data(), qsizetype(extent.width) * 16, KPPixelFormat::RGBAf))
        return {};
    return pixels;
}

// A power curve over 0 … 4095 that keeps both ends and lifts what lies between: 0 gives 0, 2048
// gives 2702, 4095 gives 4095.
int warmToneMapValue(int i)
{
    return int(std::lround(4095.0 * std::pow(i / 4095.0, 0.6)));
}

// The parameters of one test look, each triple in red, green, blue order. The name serves as trace
// label and, with underscores for spaces, as file name.
struct LookRow
{
    const char* name;
    float saturation, lights[3], slope[3], offset[3], power[3];
};

// The first row pushes red and blue to opposite sides of neutral in each triple and leaves green
// there, so swapped channels show. The second isolates the printer lights at ±0.2, the edge of
// their range, where clamping must change nothing.
const LookRow kLookRows[] = {
    {"warm", 0.85f, {0.1f, 0.0f, -0.05f}, {1.2f, 1.0f, 0.9f}, {0.02f, 0.0f, -0.01f}, {0.9f, 1.0f, 1.1f}},
    {"printer lights at the bounds", 1.0f, {0.2f, 0.0f, -0.2f}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}},
};

// Saves the row as a look file in the folder and returns its path. A failed write is reported with
// EXPECT, because ASSERT cannot be used in a function that returns a value; the load that follows
// then fails too.
QString writeLook(const LookRow& row, const QString& folder)
{
    KXAlexaLookXMLFile look;
    look.init();
    look.setSaturation(row.saturation);
    look.setPrinterLights(KURGBTriple::tripleWithRed(row.lights[0], row.lights[1], row.lights[2]));
    look.setSlope(KURGBTriple::tripleWithRed(row.slope[0], row.slope[1], row.slope[2]));
    look.setOffset(KURGBTriple::tripleWithRed(row.offset[0], row.offset[1], row.offset[2]));
    look.setPower(KURGBTriple::tripleWithRed(row.power[0], row.power[1], row.power[2]));
    QByteArray data;
    // The tone map is 4096 unsigned 16-bit values in the machine's byte order, 8192 bytes in all,
    // the layout toneMapLutImageFromData is tested with below.
    for (int i = 0; i < 4096; ++i) {
        const quint16 v = quint16(warmToneMapValue(i));
        data.append(reinterpret_cast<const char*>(&v), 2);
    }
    look.setToneMapData(data);
    look.setToneMapChannelCount(1);
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(row.name).replace(' ', '_') + ".xml";
    EXPECT_TRUE(look.writeToFile(path, true));
    return path;
}

// Runs the oracle script and waits up to two minutes. A script that does not finish in time or
// exits with a nonzero code puts its standard error into error and yields a null array, which
// pythonLook tests with isNull.
QByteArray runPython(const QStringList& arguments, QString* error)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"),
                  QStringList{QStringLiteral(KORVANE_EFFECTS_TEST_DIR "/effect_oracles.py")} + arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        *error = QString::fromUtf8(process.readAllStandardError());
        return QByteArray();
    }
    return QByteArray("");
}

// The look through python3's formula, the tone map from the look's values.
std::vector<float> pythonLook(const LookRow& row, const std::vector<float>& chart, QString* error)
{
    // The script gets its inputs as files: raw float pixels, one line of parameters and the tone
    // map with one integer a line. If a file cannot be opened the result is empty and error stays
    // unset, so the caller sees only the size mismatch.
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("oracle"));
    QFile pixels(folder + "/pixels.raw"), params(folder + "/params.txt"), tonemap(folder + "/tonemap.txt");
    if (!pixels.open(QIODevice::WriteOnly) || !params.open(QIODevice::WriteOnly) || !tonemap.open(QIODevice::WriteOnly))
        return {};
    pixels.write(reinterpret_cast<const char*>(chart.data()), qint64(chart.size() * sizeof(float)));
    QStringList values;
    // The script reads parameters by position: slope, offset and power (three each), saturation,
    // three printer lights and a last constant, 14 numbers in all. Nine significant digits are
    // enough to bring a float back unchanged.
    for (const float* group : {row.slope, row.offset, row.power})
        for (int k = 0; k < 3; ++k)
            values << QString::number(double(group[k]), 'g', 9);
    values << QString::number(double(row.saturation), 'g', 9);
    for (int k = 0; k < 3; ++k)
        values << QString::number(double(row.lights[k]), 'g', 9);
    // The same constant ends the look in ocioLook; the two references agree only while both use
    // the same number.
    values << QStringLiteral("3906");
    params.write(values.join(' ').toLatin1());
    for (int i = 0; i < 4096; ++i)
        tonemap.write(QByteArray::number(warmToneMapValue(i)) + '\n');
    // Closing flushes the write buffers. Without it the script could read files that are still
    // short or empty.
    pixels.close(), params.close(), tonemap.close();
    if (runPython({"alexa", tonemap.fileName(), pixels.fileName(), params.fileName(), folder + "/out.raw"}, error).isNull())
        return {};
    QFile out(folder + "/out.raw");
    if (!out.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = out.readAll();
    // The division drops an incomplete last float; output of the wrong length then fails the
    // caller's size check.
    std::vector<float> result(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(result.data(), bytes.constData(), result.size() * sizeof(float));
    return result;
}

#if KORVANE_HAVE_OPENCOLORIO
// The pixels come in by value because the processor works in place: the caller's chart stays as it
// was for the other comparisons.
std::vector<float> ocioLook(const LookRow& row, std::vector<float> pixels)
{
    KVTAlexaLook look{{}, {}, {}, row.saturation, {}, 3906};
    for (int k = 0; k < 3; ++k) {
        look.slope[k] = row.slope[k];
        look.offset[k] = row.offset[k];
        look.power[k] = row.power[k];
        look.lights[k] = row.lights[k];
    }
    auto lut = OCIO::Lut1DTransform::Create(4096, false);
    lut->setInterpolation(OCIO::INTERP_LINEAR);
    for (unsigned long i = 0; i < 4096; ++i) {
        // The table holds fractions of full scale, not codes: entry 2048 is 2702 / 4095, about
        // 0.66.
        const float v = float(warmToneMapValue(int(i))) / 4095.0f;
        lut->setValue(i, v, v, v);
    }
    const auto cpu = kvtAlexaLookProcessor(look, lut);
    // The pixels are described as a single row of four-channel floats, size / 4 pixels wide and
    // one high.
    OCIO::PackedImageDesc image(pixels.data(), long(pixels.size() / 4), 1, 4);
    cpu->apply(image);
    return pixels;
}
#endif

} // namespace

// Pins the whole table in creation order. Row i must have the ID 10 + i, the same offset Values
// uses to index its floats.
TEST(KVXAlexaTavrelCore, ParameterTable)
{
    struct Row
    {
        int id;
        const char* name;
        float value, minimum, maximum;
        const char* key;
    };
    const Row rows[] = {
        {10, "Saturation", 1.0f, 0.0f, 2.0f, "inputSaturation"},
        {11, "Printer Lights (Red)", 0.0f, -0.2f, 0.2f, "inputPrinterLightsR"},
        {12, "Printer Lights (Green)", 0.0f, -0.2f, 0.2f, "inputPrinterLightsG"},
        {13, "Printer Lights (Blue)", 0.0f, -0.2f, 0.2f, "inputPrinterLightsB"},
        {14, "Slope (Red)", 1.0f, 0.5f, 2.0f, "inputSlopeR"},
        {15, "Slope (Green)", 1.0f, 0.5f, 2.0f, "inputSlopeG"},
        {16, "Slope (Blue)", 1.0f, 0.5f, 2.0f, "inputSlopeB"},
        {17, "Offset (Red)", 0.0f, -0.5f, 0.5f, "inputOffsetR"},
        {18, "Offset (Green)", 0.0f, -0.5f, 0.5f, "inputOffsetG"},
        {19, "Offset (Blue)", 0.0f, -0.5f, 0.5f, "inputOffsetB"},
        {20, "Power (Red)", 1.0f, 0.5f, 2.0f, "inputPowerR"},
        {21, "Power (Green)", 1.0f, 0.5f, 2.0f, "inputPowerG"},
        {22, "Power (Blue)", 1.0f, 0.5f, 2.0f, "inputPowerB"},
    };
    const auto& table = KVXAlexaTavrelCore::parameterTable();
    // ASSERT stops the test here, as the fixed indices below would run past the end of a shorter
    // table.
    ASSERT_EQ(table.size(), 15);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        const KVXEffectParameter& p = table[qsizetype(i)];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(p.identifier, row.id);
        EXPECT_EQ(p.name, QString::fromUtf8(row.name));
        EXPECT_EQ(p.kind, KVXEffectParameter::Kind::FloatSlider);
        EXPECT_EQ(p.defaultValue, row.value);
        EXPECT_EQ(p.minimum, row.minimum);
        EXPECT_EQ(p.maximum, row.maximum);
        // The slider range must equal the hard bounds, so the rows carry only one pair of limits.
        EXPECT_EQ(p.sliderMinimum, row.minimum);
        EXPECT_EQ(p.sliderMaximum, row.maximum);
        EXPECT_EQ(p.delta, 1.0f);
        EXPECT_EQ(p.flags, 0);
        EXPECT_EQ(p.filterKey, QString::fromLatin1(row.key));
    }
    // The printer-light bounds are the single-precision values.
    EXPECT_EQ(table[1].minimum, float(-0.2));
    EXPECT_EQ(table[3].maximum, float(0.2));
    EXPECT_EQ(table[13].identifier, 23);
    EXPECT_EQ(table[13].name, QStringLiteral("Tone Map LUT"));
    EXPECT_EQ(table[13].kind, KVXEffectParameter::Kind::Custom);
    EXPECT_EQ(table[13].flags, 96);
    EXPECT_EQ(table[13].filterKey, QStringLiteral("inputToneMapLUTImage"));
    EXPECT_EQ(table[14].identifier, 24);
    EXPECT_EQ(table[14].name, QStringLiteral("Look File"));
    EXPECT_EQ(table[14].flags, 96);
    EXPECT_TRUE(table[14].filterKey.isEmpty());

    KVXAlexaTavrelCore core;
    // True means that the ID belongs to a slider, not that the value was taken as given: 0.5 is
    // accepted and stored as 0.2.
    EXPECT_TRUE(core.setFloatValue(11, 0.5f));
    EXPECT_EQ(core.values().floatValue(11), 0.2f) << "sliders keep to their bounds";
    // ID 23 is the custom tone map. As a float index it would be 13, one past the last of the 13
    // values, so it has to be refused.
    EXPECT_FALSE(core.setFloatValue(23, 1.0f));
}

TEST(KVXAlexaTavrelCore, ToneMapImageFromData)
{
    QByteArray data;
    // The ramp falls, so pixel 0 must be 1.0 and pixel 4095 must be 0.0; a rising one could not
    // tell the data from an image that merely counts its pixels.
    for (int i = 0; i < 4096; ++i) {
        const quint16 v = quint16(4095 - i);
        data.append(reinterpret_cast<const char*>(&v), 2);
    }
    const auto image = KVXAlexaTavrelCore::toneMapLutImageFromData(data);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->extent().width, 64);
    EXPECT_EQ(image->extent().height, 64);
    const auto pixels = render(image);
    ASSERT_EQ(pixels.size(), std::size_t(4096 * 4));
    for (int i = 0; i < 4096; ++i) {
        ASSERT_FLOAT_EQ(pixels[4 * i], float(4095 - i) / 4095.0f) << "pixel " << i;
        // Green and blue are copies of red, so they are compared exactly.
        ASSERT_EQ(pixels[4 * i + 1], pixels[4 * i]);
        ASSERT_EQ(pixels[4 * i + 2], pixels[4 * i]);
        ASSERT_EQ(pixels[4 * i + 3], 1.0f);
    }
    KGLogCapture log;
    // One byte short of the 8192 that 4096 values need, the smallest shortfall there is.
    EXPECT_FALSE(KVXAlexaTavrelCore::toneMapLutImageFromData(data.left(8191)));
    EXPECT_TRUE(log.text().contains(QStringLiteral("ERROR: couldn't create tone map lut image")));
    EXPECT_FALSE(KVXAlexaTavrelCore::toneMapLutImageFromData(std::nullopt));
}

TEST(KVXAlexaTavrelCore, LoadsALookFileClampedToTheBounds)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("looks"));
    KVXAlexaTavrelCore core;
    const auto values = core.loadLookFile(writeLook(kLookRows[0], folder));
    ASSERT_TRUE(values);
    EXPECT_FLOAT_EQ(values->floatValue(10), 0.85f);
    EXPECT_FLOAT_EQ(values->floatValue(11), 0.1f);
    EXPECT_FLOAT_EQ(values->floatValue(13), -0.05f);
    EXPECT_FLOAT_EQ(values->floatValue(14), 1.2f);
    EXPECT_FLOAT_EQ(values->floatValue(19), -0.01f);
    EXPECT_FLOAT_EQ(values->floatValue(22), 1.1f);
    ASSERT_TRUE(values->toneMapData);
    EXPECT_EQ(values->toneMapData->size(), 8192);
    // The returned values and those the core keeps must agree, since renderFrame without values
    // uses the kept ones.
    EXPECT_EQ(core.values().floats, values->floats);

    // Out of bounds: clamped, logged once; a file without triples or tone map keeps the current
    // triples and goes back to the filter's default tone map.
    QFile file(folder + "/wide.xml");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Saturation 3 becomes 2, the lights 0.5 and −1 become 0.2 and −0.2, and the 0 stays: three
    // values clamped, yet one log line expected for the file.
    file.write("<adicam><Saturation>3</Saturation><PrinterLight>0.5 -1 0</PrinterLight></adicam>");
    file.close();
    // The capture starts after the first load, so the count below covers this file alone.
    KGLogCapture log;
    const auto wide = core.loadLookFile(file.fileName());
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->floatValue(10), 2.0f);
    EXPECT_EQ(wide->floatValue(11), 0.2f);
    EXPECT_EQ(wide->floatValue(12), -0.2f);
    EXPECT_FLOAT_EQ(wide->floatValue(14), 1.2f) << "the slope the file does not hold stays";
    EXPECT_FALSE(wide->toneMapData);
    EXPECT_EQ(log.text().count(QStringLiteral("were clamped")), 1);
}

TEST(KVXAlexaTavrelCore, RefusedLookFilesLeaveEveryParameter)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("looks"));
    KVXAlexaTavrelCore core;
    // A look with values other than the defaults goes in first; otherwise a refused load that
    // reset everything to defaults would go unnoticed.
    ASSERT_TRUE(core.loadLookFile(writeLook(kLookRows[0], folder)));
    const KVXAlexaTavrelCore::Values before = core.values();
    QFile malformed(folder + "/Broken.xml");
    ASSERT_TRUE(malformed.open(QIODevice::WriteOnly));
    // The root and SOPNode are left open, so parsing fails only after usable elements. Their zeros
    // differ from the loaded 0.85 and 1.2, so a partly applied file would show.
    malformed.write("<adicam><Saturation>0</Saturation><SOPNode><Slope>0 0 0</Slope>");
    malformed.close();
    struct Row
    {
        QString path;
        QString message;
    };
    // The three refusals are a path that does not exist, a path that is a folder and a file that
    // is not well-formed.
    const Row rows[] = {{folder + "/missing.xml", "ERROR: Couldn't read " + folder + "/missing.xml"},
                        {folder, "ERROR: Couldn't read " + folder},
                        {malformed.fileName(), "ERROR: Couldn't parse file: " + malformed.fileName()}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        // Each row needs its own capture: the folder row's message is the beginning of the
        // missing.xml row's, so a shared log would already contain it.
        KGLogCapture log;
        KPError error;
        EXPECT_FALSE(core.loadLookFile(row.path, &error));
        EXPECT_TRUE(log.text().contains(row.message)) << log.text().toStdString();
        // The reason has no "ERROR: " prefix, so it is added for the comparison. Twenty characters
        // reach to the end of "ERROR: Couldn't read" or to "ERROR: Couldn't pars", which tells the
        // two failures apart without comparing the path.
        EXPECT_TRUE(("ERROR: " + error.localizedFailureReason()).startsWith(row.message.left(20)));
        EXPECT_EQ(core.values().floats, before.floats);
        EXPECT_EQ(core.values().toneMapData, before.toneMapData);
    }
}

TEST(KVXAlexaTavrelCore, LooksDirectoryUserDefault)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("defaults"));
    // A store in a temporary folder starts without the key, which gives the Documents fallback,
    // and keeps the test out of the user's own defaults.
    KPUserDefaults defaults(folder + "/defaults.plist");
    EXPECT_EQ(KVXAlexaTavrelCore::lookFileStartFolder(defaults), QDir::home().filePath("Documents"));
    // The test creates neither Looks nor Warm.xml: the folder is taken from the path and handed
    // back without having to exist.
    KVXAlexaTavrelCore::rememberLookFileFolder(defaults, folder + "/Looks/Warm.xml");
    // The key is spelled out rather than taken from the core's constant, so renaming it, which
    // would lose folders already stored, fails here.
    EXPECT_EQ(defaults.stringForKey("korvaneAlexaTavrelLooksDirectory"), folder + "/Looks");
    EXPECT_EQ(KVXAlexaTavrelCore::lookFileStartFolder(defaults), folder + "/Looks");
}

// Loads each look from a file, renders a log chart through the core and compares every channel
// with up to three references: the same filter set by hand, the script's formula and, where built
// in, OpenColorIO. The first shows that the core passes its values on correctly, the others that
// the filter's arithmetic is right.
TEST(KVXAlexaTavrelCore, RendersTheLookAsTheFilterThePython3FormulaAndOpenColorIO)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("looks"));
    const std::vector<float> chart = kvtLogCChart();
    const int count = int(chart.size() / 4);
    KVXAlexaTavrelCore core;
    ASSERT_TRUE(core.hasFilter()) << "the ALEXA look unit loads from " << KUFilterFactory::filtersFolder().toStdString();
    for (const LookRow& row : kLookRows) {
        SCOPED_TRACE(row.name);
        // One core serves both looks. writeLook sets every group, so nothing of the first look
        // should remain in the second.
        ASSERT_TRUE(core.loadLookFile(writeLook(row, folder)));
        const auto input = imageOf(chart, count, 1);
        const auto rendered = render(core.renderFrame(input));
        ASSERT_EQ(rendered.size(), chart.size());

        // The filter set by hand to the look's values.
        const auto filter = KUFilterFactory::filterWithName("KorvaneAlexaFennick");
        ASSERT_TRUE(filter);
        const char* channels[3] = {"R", "G", "B"};
        for (int k = 0; k < 3; ++k) {
            filter->setValueForKey(double(row.slope[k]), QStringLiteral("inputSlope") + channels[k]);
            filter->setValueForKey(double(row.offset[k]), QStringLiteral("inputOffset") + channels[k]);
            filter->setValueForKey(double(row.power[k]), QStringLiteral("inputPower") + channels[k]);
            filter->setValueForKey(double(row.lights[k]), QStringLiteral("inputPrinterLights") + channels[k]);
        }
        filter->setValueForKey(double(row.saturation), "inputSaturation");
        // This image comes from the core's own conversion, so a mistake there would appear on both
        // sides of the exact comparison. The other references take their tables straight from
        // warmToneMapValue and would expose it.
        filter->setValueForKey(kpObjectValue(KVXAlexaTavrelCore::toneMapLutImageFromData(core.values().toneMapData)),
                               "inputToneMapLUTImage");
        filter->setValueForKey(kpObjectValue(input), "inputImage");
        const auto byHand = render(filter->outputImage());
        ASSERT_EQ(byHand.size(), chart.size());

        QString error;
        const auto formula = pythonLook(row, chart, &error);
        ASSERT_EQ(formula.size(), chart.size()) << error.toStdString();
#if KORVANE_HAVE_OPENCOLORIO
        const auto ocio = ocioLook(row, chart);
#endif
        for (std::size_t i = 0; i < chart.size(); ++i) {
            // Checked first so that a NaN is reported as such; it would fail the comparisons below
            // as a plain mismatch.
            ASSERT_FALSE(std::isnan(rendered[i])) << "value " << i;
            // Both sides run the same filter with the same inputs, so they must match exactly. The
            // references below do their own arithmetic and get a tolerance of 0.001.
            ASSERT_EQ(rendered[i], byHand[i]) << "pixel " << i / 4 << " channel " << i % 4;
            ASSERT_NEAR(rendered[i], formula[i], 1e-3) << "pixel " << i / 4 << " channel " << i % 4;
#if KORVANE_HAVE_OPENCOLORIO
            ASSERT_NEAR(rendered[i], ocio[i], 1e-3) << "pixel " << i / 4 << " channel " << i % 4;
#endif
        }
    }
    EXPECT_FALSE(core.renderFrame(nullptr));
}

namespace {

// The base constructor is protected, so a subclass is needed to ask for a filter name that has no
// unit.
class MissingLumbrelCore : public KVXLumbrelCore
{
public:
    MissingLumbrelCore() : KVXLumbrelCore("KorvaneNoSuchLumbrel", "ERROR: Unable to create korvaneNoSuch2Lin!\n") {}
};

} // namespace

TEST(KVXLumbrelCore, TheLogToVideoCoresEqualTheirFiltersWithDefaults)
{
    // Red rises, green falls and blue rises at half the rate, so swapped channels show: pixel 16
    // is 0.25, 0.75, 0.125 with alpha 1.
    std::vector<float> ramp;
    for (int i = 0; i <= 64; ++i)
        ramp.insert(ramp.end(), {float(i) / 64, float(64 - i) / 64, 0.5f * float(i) / 64, 1.0f});
    const auto input = imageOf(ramp, 65, 1);
    const KVXDSLRLumbrelCore dslr;
    const KVXSLumbrelCore slog;
    // The casts give both pointers the base type, which the braced list needs to have a single
    // element type.
    for (const KVXLumbrelCore* core : {static_cast<const KVXLumbrelCore*>(&dslr), static_cast<const KVXLumbrelCore*>(&slog)}) {
        SCOPED_TRACE(core->filterName().toStdString());
        ASSERT_TRUE(core->hasFilter());
        const auto filter = KUFilterFactory::filterWithName(core->filterName());
        ASSERT_TRUE(filter);
        // Only the input is set, so this filter stays at its defaults, just as renderFrame leaves
        // the core's.
        filter->setValueForKey(kpObjectValue(input), "inputImage");
        const auto expected = render(filter->outputImage());
        const auto rendered = render(core->renderFrame(input));
        ASSERT_EQ(rendered.size(), ramp.size());
        EXPECT_EQ(rendered, expected);
        for (float v : rendered)
            ASSERT_FALSE(std::isnan(v));
        // Without this check, a filter that passed its input through would satisfy the equality
        // above.
        EXPECT_NE(rendered, ramp) << "the filter changed the picture";
    }
    EXPECT_EQ(dslr.filterName(), QStringLiteral("KorvaneCineStyleLumbrel"));
    EXPECT_EQ(slog.filterName(), QStringLiteral("KorvaneSLumbrel"));
    // The S-Log2 core renders the formula (mode 0), never a LUT.
    const auto filter = KUFilterFactory::filterWithName("KorvaneSLumbrel");
    // This reads a filter from the factory, not the core's own. It holds for the core because
    // renderFrame sets nothing but the defaults and the input image.
    EXPECT_EQ(filter->valueForKey("inputMode").toInt(), 0);
}

TEST(KVXLumbrelCore, AMissingFilterUnitIsLoggedAtCreationAndRender)
{
    // The capture has to exist before the core, as the first two messages are logged during its
    // construction.
    KGLogCapture log;
    const MissingLumbrelCore core;
    EXPECT_FALSE(core.hasFilter());
    EXPECT_TRUE(log.text().contains("ERROR: filter not available at path: ")) << log.text().toStdString();
    EXPECT_TRUE(log.text().contains("KorvaneNoSuchLumbrel.plugin."));
    EXPECT_TRUE(log.text().contains("ERROR: loading _CIFilter KorvaneNoSuchLumbrel failed."));
    // A real one-pixel image is needed: renderFrame returns on a null input before it looks at the
    // filter, and the message would not be logged.
    EXPECT_FALSE(core.renderFrame(imageOf({0.5f, 0.5f, 0.5f, 1.0f}, 1, 1)));
    EXPECT_TRUE(log.text().contains("ERROR: Unable to create korvaneNoSuch2Lin!"));
}
