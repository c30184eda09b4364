// The ALEXA look against independent oracles: the formula in python3 on a LogC chart, and the
// same chain built from OpenColorIO's transforms on a 17³ lattice.

#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueCoding.h"
#include "plugins/filters/tests/KVAlexaLookOracle.h"
#include "plugins/filters/tests/KVFilterUnitTestSupport.h"

#include <QFile>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <cmath>

#if KORVANE_HAVE_OPENCOLORIO
#include <OpenColorIO/OpenColorIO.h>
namespace OCIO = OCIO_NAMESPACE;
#endif

namespace {

// The oracles read the curve from the built unit's resources, so the unit has to be built before
// these tests run.
const QString kToneMapFile = QStringLiteral(KORVANE_FILTERS_BUILD_DIR
                                            "/KorvaneAlexaFennick.plugin/Resources/AlexaV3_K1S1_LogC2Video_EE_lustre1d.lut");

// The filter is given asa while the oracles are given maxCode, so a row must pair the two
// correctly: 400 with 3673, 800 with 3906 and 1600 with 4095.
struct LookRow
{
    const char* name;
    double slope[3], offset[3], power[3], saturation, lights[3];
    int asa, maxCode;
};

// Rows after the first change one stage of the look each, so the name in a failure points at the
// stage. The baked lattice test picks the first two rows by position.
const LookRow kLookRows[] = {
    {"defaults", {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, 1.0, {0, 0, 0}, 800, 3906},
    {"cdl", {1.2, 1.0, 0.9}, {0.02, 0.02, 0.02}, {0.9, 0.9, 0.9}, 0.8, {0, 0, 0}, 800, 3906},
    {"printer lights", {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, 1.0, {0.5, 0, -0.2}, 800, 3906},
    {"EI 400", {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, 1.0, {0, 0, 0}, 400, 3673},
    {"EI 1600", {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, 1.0, {0, 0, 0}, 1600, 4095},
};

// Sets the row's values under per-channel keys such as inputSlopeR. maxCode is not passed on, so a
// wrong upper clamp for the given asa shows up as a difference from the oracle.
std::shared_ptr<KPFilter> lookFilter(const LookRow& row, const std::shared_ptr<KPImage>& input)
{
    const auto filter = kvtFilter("KorvaneAlexaFennick");
    const char* channels[3] = {"R", "G", "B"};
    for (int k = 0; k < 3; ++k) {
        filter->setValueForKey(row.slope[k], QStringLiteral("inputSlope") + channels[k]);
        filter->setValueForKey(row.offset[k], QStringLiteral("inputOffset") + channels[k]);
        filter->setValueForKey(row.power[k], QStringLiteral("inputPower") + channels[k]);
        filter->setValueForKey(row.lights[k], QStringLiteral("inputPrinterLights") + channels[k]);
    }
    filter->setValueForKey(row.saturation, "inputSaturation");
    filter->setValueForKey(row.asa, "inputASA");
    filter->setValueForKey(kpObjectValue(input), "inputImage");
    return filter;
}

TEST(KVAlexaLookOracle, ChartAgainstThePython3Formula)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("alexa"));
    const std::vector<float> chart = kvtLogCChart();
    // 33 ramp steps and 7 patches make 40 pixels, or 640 bytes in the raw file.
    const int count = int(chart.size() / 4);
    QFile pixels(folder + "/pixels.raw");
    ASSERT_TRUE(pixels.open(QIODevice::WriteOnly));
    pixels.write(reinterpret_cast<const char*>(chart.data()), qint64(chart.size() * sizeof(float)));
    // Closing flushes the data before the script opens the file.
    pixels.close();
    for (const LookRow& row : kLookRows) {
        QFile params(folder + "/params.txt");
        // The file is reused for each row; without truncation a shorter line would keep the tail
        // of the one before.
        ASSERT_TRUE(params.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QStringList values;
        // The values are told apart by position only: slope, offset, power, saturation, lights and
        // maxCode, 14 numbers in all. Seventeen significant digits bring a double back exactly.
        for (const double* group : {row.slope, row.offset, row.power})
            for (int k = 0; k < 3; ++k)
                values << QString::number(group[k], 'g', 17);
        values << QString::number(row.saturation, 'g', 17);
        for (int k = 0; k < 3; ++k)
            values << QString::number(row.lights[k], 'g', 17);
        values << QString::number(row.maxCode);
        params.write(values.join(' ').toLatin1());
        params.close();
        QString error;
        ASSERT_FALSE(kvtPython("filter_oracles.py",
                               {"alexa", kToneMapFile, pixels.fileName(), params.fileName(), folder + "/expected.raw"}, &error)
                         .isNull())
            << error.toStdString();
        QFile expectedFile(folder + "/expected.raw");
        ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly));
        const QByteArray expectedBytes = expectedFile.readAll();
        // Must hold before the bytes are read as floats, because the loop below indexes expected
        // by the chart's size.
        ASSERT_EQ(expectedBytes.size(), qsizetype(chart.size() * sizeof(float)));
        const auto* expected = reinterpret_cast<const float*>(expectedBytes.constData());
        // The chart is rendered as a single row, so pixel i of the result lines up with pixel i of
        // the raw file whatever the row order.
        const auto rendered = kvtRender(lookFilter(row, kvtImage(chart, count, 1))->outputImage());
        ASSERT_EQ(rendered.size(), chart.size()) << row.name;
        // Covers alpha too. The tolerance is about 0.03 of an 8-bit step.
        for (std::size_t i = 0; i < chart.size(); ++i)
            ASSERT_NEAR(rendered[i], expected[i], 1e-4) << row.name << " pixel " << i / 4 << " channel " << i % 4;
    }
}

#if KORVANE_HAVE_OPENCOLORIO

// The tone map's three columns as an OCIO 1D LUT (red from column 4, blue from column 2), or
// the identity entry i = i / 1023.
OCIO::Lut1DTransformRcPtr oracleToneMap(bool identity)
{
    // The second argument turns the half-float domain off, so the 1024 entries are spaced evenly
    // over 0 to 1.
    auto lut = OCIO::Lut1DTransform::Create(1024, false);
    lut->setInterpolation(OCIO::INTERP_LINEAR);
    QFile file(kToneMapFile);
    // An unreadable file gives no lines, and the missing columns below then read as 0. The test
    // fails on its comparison instead of indexing past the end.
    const QList<QByteArray> lines = file.open(QIODevice::ReadOnly) ? file.readAll().split('\n') : QList<QByteArray>();
    for (unsigned long i = 0; i < 1024; ++i) {
        if (identity) {
            const float v = float(i) / 1023.0f;
            lut->setValue(i, v, v, v);
            continue;
        }
        // simplified() trims the line and folds runs of white space into one space, so that the
        // split yields exactly one item for each column.
        const QList<QByteArray> columns = lines.value(qsizetype(i)).simplified().split(' ');
        lut->setValue(i, float(columns.value(3).toDouble() / 65535.0), float(columns.value(2).toDouble() / 65535.0),
                      float(columns.value(1).toDouble() / 65535.0));
    }
    return lut;
}

OCIO::ConstCPUProcessorRcPtr oracleChain(const LookRow& row, bool identity)
{
    // Arrays cannot be initialised from other arrays, so they start at zero and are copied in the
    // loop. Positions follow the order of KVTAlexaLook's members.
    KVTAlexaLook look{{}, {}, {}, row.saturation, {}, row.maxCode};
    for (int k = 0; k < 3; ++k) {
        look.slope[k] = row.slope[k];
        look.offset[k] = row.offset[k];
        look.power[k] = row.power[k];
        look.lights[k] = row.lights[k];
    }
    return kvtAlexaLookProcessor(look, oracleToneMap(identity));
}

TEST(KVAlexaLookOracle, LatticeAgainstOpenColorIO)
{
    const int n = 17;
    // Steps of 1/16 are exact in binary, so both sides start from identical inputs. The 4913
    // pixels form one row.
    std::vector<float> lattice;
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b)
                lattice.insert(lattice.end(), {float(r) / (n - 1), float(g) / (n - 1), float(b) / (n - 1), 1.0f});
    const int count = n * n * n;
    for (const bool identity : {false, true})
        for (const LookRow& row : kLookRows) {
            const auto filter = lookFilter(row, kvtImage(lattice, count, 1));
            // The second pass replaces the filter's curve with a straight line, as oracleToneMap
            // does for the oracle. A failure in the first pass alone points to the curve, a
            // failure in both to the stages before it.
            if (identity) {
                std::vector<float> entries;
                for (int i = 0; i < 1024; ++i)
                    entries.insert(entries.end(), {float(i) / 1023, float(i) / 1023, float(i) / 1023, 1.0f});
                filter->setValueForKey(kpObjectValue(kvtImage(entries, 32, 32)), "inputToneMapLUTImage");
            }
            const auto rendered = kvtRender(filter->outputImage());
            ASSERT_EQ(rendered.size(), lattice.size());
            // OpenColorIO works in place on this buffer, so it starts as a copy of the inputs.
            std::vector<float> expected = lattice;
            OCIO::PackedImageDesc image(expected.data(), count, 1, 4);
            oracleChain(row, identity)->apply(image);
            // Keeping only the largest difference gives one failure for a row instead of
            // thousands.
            double worst = 0.0;
            for (std::size_t i = 0; i < lattice.size(); ++i)
                worst = std::max(worst, double(std::fabs(rendered[i] - expected[i])));
            EXPECT_LT(worst, 1e-3) << row.name << (identity ? " (identity tone map)" : "");
        }
}

TEST(KVAlexaLookOracle, ToneMapBelowTheKneeAgainstOpenColorIO)
{
    // LogC3 EI 800 decoded by OCIO's camera log, then the BT.709 curve as its inverse exponent.
    auto group = OCIO::GroupTransform::Create();
    // The argument is the linear value at which the logarithm gives way to the straight segment.
    // Above it the code is 0.247190 × log10(5.555556 x + 0.052272) + 0.385537; for x = 0.18 that
    // is 0.391007, the grey patch of the chart.
    auto log = OCIO::LogCameraTransform::Create({0.010591, 0.010591, 0.010591});
    const double slope[3] = {5.555556, 5.555556, 5.555556}, offset[3] = {0.052272, 0.052272, 0.052272};
    const double logSlope[3] = {0.247190, 0.247190, 0.247190}, logOffset[3] = {0.385537, 0.385537, 0.385537};
    log->setLinSideSlopeValue(slope);
    log->setLinSideOffsetValue(offset);
    log->setLogSideSlopeValue(logSlope);
    log->setLogSideOffsetValue(logOffset);
    log->setBase(10.0);
    const double linearSlope[3] = {5.367655, 5.367655, 5.367655};
    log->setLinearSlopeValue(linearSlope);
    // The transform's forward direction encodes linear to log; the inverse is needed to decode the
    // codes.
    log->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
    group->appendTransform(log);
    auto video = OCIO::ExponentWithLinearTransform::Create();
    // Run in the inverse direction, this gives 1.099 × x^0.45 - 0.099 above the linear segment, so
    // linear 0.18 becomes about 0.409. The fourth values leave alpha alone.
    video->setGamma({1 / 0.45, 1 / 0.45, 1 / 0.45, 1.0});
    video->setOffset({0.099, 0.099, 0.099, 0.0});
    video->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
    group->appendTransform(video);
    const auto cpu = OCIO::Config::CreateRaw()->getProcessor(group)->getDefaultCPUProcessor();
    QFile file(kToneMapFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    int compared = 0;
    for (int i = 0; i < 1024; ++i) {
        // Line i of the file holds the output for the LogC value i / 1023.
        float rgb[3] = {float(i) / 1023, float(i) / 1023, float(i) / 1023};
        cpu->applyRGB(rgb);
        // Above the shoulder's knee the curve is ours; in the toe OCIO makes both linear segments
        // continuous from the exponents, where the published constants (4.5 at 0.018, the LogC
        // offset f) are not exactly so.
        if (rgb[0] < 0.1f || rgb[0] >= 0.8f)
            continue;
        // Only column 2 is compared. A missing line reads as 0 and fails wherever the expected
        // value lies in the tested range.
        const double entry = lines.value(i).simplified().split(' ').value(1).toDouble() / 65535.0;
        EXPECT_NEAR(entry, rgb[0], 1e-4) << "entry " << i;
        ++compared;
    }
    // The range test above could skip every entry and let the test pass without comparing
    // anything; this rules that out.
    EXPECT_GT(compared, 300);
}

#endif

} // namespace

namespace {

// The player bakes a chain's pointwise steps into a 33³ lattice over [0, 1] (an identity lattice
// pushed through the kernels, then trilinear); the look baked so differs little from the filter.
TEST(KVAlexaLookOracle, PlayersBakedLatticeStaysCloseToTheFilter)
{
    const int bakeSize = 33;
    std::vector<float> identity;
    // Red varies slowest and blue fastest. The cube data keeps this order, so baking and lookup
    // have to agree on it.
    for (int r = 0; r < bakeSize; ++r)
        for (int g = 0; g < bakeSize; ++g)
            for (int b = 0; b < bakeSize; ++b)
                identity.insert(identity.end(),
                                {float(r) / (bakeSize - 1), float(g) / (bakeSize - 1), float(b) / (bakeSize - 1), 1.0f});
    // Steps of 1/64 against the lattice's 1/32: every second grid point of an axis falls on a node
    // and the others halfway between two, where interpolation has to fill in.
    const int n = 65;
    std::vector<float> grid;
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b)
                grid.insert(grid.end(), {float(r) / (n - 1), float(g) / (n - 1), float(b) / (n - 1), 1.0f});
    const auto gridImage = kvtImage(grid, n * n, n);
    for (const LookRow& row : {kLookRows[0], kLookRows[1]}) {
        // This filter supplies only its chain of steps and is not rendered; the identity colours
        // are pushed through by hand below.
        const auto lattice = lookFilter(row, kvtImage(identity, bakeSize * bakeSize, bakeSize));
        // The filter's steps as the player takes them: pointwise kernels over a bitmap.
        std::shared_ptr<KPImage> source;
        std::vector<KPImageStep> steps;
        ASSERT_TRUE(lattice->outputImage()->chainSteps(source, steps));
        QByteArray cube(qsizetype(identity.size() * sizeof(float)), Qt::Uninitialized);
        std::memcpy(cube.data(), identity.data(), std::size_t(cube.size()));
        // The order matters, as each kernel works on the output of the one before. Steps of other
        // kinds are passed over.
        for (const KPImageStep& step : steps)
            if (step.kind == KPImageStep::Kind::Pointwise)
                step.kernel->apply(reinterpret_cast<float*>(cube.data()), bakeSize * bakeSize * bakeSize);
        const auto baked = kvtFilter("Korvane3DLUT");
        ASSERT_TRUE(baked);
        // The dimension has to match the data: 33³ entries of four floats.
        baked->setValueForKey(bakeSize, "inputCubeDimension");
        baked->setValueForKey(cube, "inputCubeData");
        baked->setValueForKey(kpObjectValue(gridImage), "inputImage");
        const auto fromBake = kvtRender(baked->outputImage());
        const auto fromFilter = kvtRender(lookFilter(row, gridImage)->outputImage());
        ASSERT_EQ(fromBake.size(), fromFilter.size());
        double worst = 0.0;
        for (std::size_t i = 0; i < fromBake.size(); ++i)
            worst = std::max(worst, double(std::fabs(fromBake[i] - fromFilter[i])));
        // The limit is 5 steps of 255, about 0.02, for the worst channel of the whole grid; it is
        // far looser than the oracle tests because interpolation between nodes cannot follow the
        // curve exactly.
        EXPECT_LE(worst * 255, 5.0) << row.name;
        // Printed on success as well, so that a growing difference can be seen before it reaches
        // the limit.
        std::printf("baked %s: largest difference %.2f of 255\n", row.name, worst * 255);
    }
}

} // namespace
