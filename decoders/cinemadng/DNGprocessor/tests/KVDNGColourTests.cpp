/*
 * Checks the colour arithmetic in three layers: the single-precision conversions and matrices, the
 * temperature and tint class, and the decoder step that derives a camera matrix and white point
 * from DNG tags. Expected values come from hand calculation, published constants, a python version
 * of the temperature search and, when it was built in, OpenColorIO. The decoder tests share
 * colourRecord, and configure() writes its results back into the record it is given. Refusals are
 * compared by their exact text.
 */
#include "decoders/cinemadng/DNGprocessor/KRColorTemperature.h"
#include "decoders/cinemadng/DNGprocessor/cd_DNGTags.h"
#include "decoders/cinemadng/DNGprocessor/cd_DecodeDNGTags.h"
#include "decoders/cinemadng/DNGprocessor/matrixOps.h"
#include "decoders/cinemadng/DNGprocessor/tests/KVDNGTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#ifdef KVDNG_HAVE_OPENCOLORIO
#include <OpenColorIO/OpenColorIO.h>
#endif

using namespace matrixOps;

namespace {

// A tolerance of 0 asks for exact equality after the float is widened to double. On a size
// mismatch the assertion leaves this helper before an element is read, but the calling test goes
// on.
void expectNear(const floatArray& got, const std::vector<double>& expected, double tolerance, const char* what)
{
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(got[i], expected[i], tolerance) << what << " [" << i << "]";
    }
}

// Scales the white to Y = 1, unlike xyToXYZ, whose result sums to 1. For (0.3127, 0.3290) it gives
// about (0.9505, 1, 1.0891). y must not be 0.
floatArray whiteXYZ(double x, double y)
{
    return floatArray{float(x / y), 1.0f, float((1 - x - y) / y)};
}

chromaticities primaries(float rx, float ry, float gx, float gy, float bx, float by, float wx, float wy)
{
    return chromaticities{v2f(rx, ry), v2f(gx, gy), v2f(bx, by), v2f(wx, wy)};
}

}

TEST(KVDNGColourMaths, ConversionsAndTemperatures)
{
    // The third value is 1 - x - y = 0.3583.
    expectNear(xyToXYZ({0.3127f, 0.3290f}), {0.3127, 0.3290, 0.3583}, 1e-6, "xyToXYZ");
    expectNear(uvToxy(xyTouv({0.3127f, 0.3290f})), {0.3127, 0.3290}, 1e-6, "uv round trip");
    // By the CIE 1960 formulas the divisor is -2x + 12y + 3 = 6.3226, so u = 4x / 6.3226 = 0.1978
    // and v = 6y / 6.3226 = 0.3122.
    expectNear(XYZTouv(whiteXYZ(0.3127, 0.3290)), {0.19783, 0.31221}, 1e-5, "XYZTouv");
    expectNear(XYZToxy({1, 2, 1}), {0.25, 0.5}, 1e-7, "XYZToxy");
    EXPECT_NEAR(XYZToColorTemperature(whiteXYZ(0.3127, 0.3290)), 6504, 1);
    EXPECT_NEAR(XYZToColorTemperature(whiteXYZ(0.3457, 0.3585)), 5001, 1);
    EXPECT_NEAR(XYZToColorTemperature(whiteXYZ(0.44757, 0.40745)), 2856, 1);
    // This function limits its answer to 2000 to 50000 K. KRColorTemperature, tested further down
    // with the same two points, gives 1666.67 and 100000 instead.
    EXPECT_EQ(XYZToColorTemperature(whiteXYZ(0.2, 0.2)), 50000.0f) << "beyond the first line";
    EXPECT_EQ(XYZToColorTemperature(whiteXYZ(0.6, 0.35)), 2000.0f) << "warmer than 600 mired, clamped";
    expectNear(ColorTemperatureToXYZ(6500), {0.3135, 0.3235, 0.3629}, 2e-4, "Planckian 6500 K");
    floatArray row30 = uvToXYZ({Robertson_uvtTable[30][0], Robertson_uvtTable[30][1]});
    floatArray row0 = uvToXYZ({Robertson_uvtTable[0][0], Robertson_uvtTable[0][1]});
    // At or beyond 600 mired the last row is returned unchanged: 1666 K is 600.2 mired and 1000 K
    // is 1000. Zero, which has no reciprocal, is expected to end there too.
    for (float kelvin : {1666.0f, 1000.0f, 0.0f}) {
        expectNear(ColorTemperatureToXYZ(kelvin), {row30[0], row30[1], row30[2]}, 0, "row 30");
    }
    // A negative temperature and 1e16 K, which is 1e-10 mired, both end at the first row.
    for (float kelvin : {-100.0f, 1e16f}) {
        expectNear(ColorTemperatureToXYZ(kelvin), {row0[0], row0[1], row0[2]}, 0, "row 0");
    }
    struct Light
    {
        uint16_t code;
        float kelvin;
    };
    // Codes from 32768 up carry the temperature itself in the remaining bits, so 32768 + 4300 is
    // 4300 K. Code 0, an unknown light, is taken as 5500 K.
    for (Light l : std::vector<Light>{{21, 6500}, {17, 2856}, {23, 5500}, {0, 5500}, {32768 + 4300, 4300}, {10, 5550}}) {
        EXPECT_EQ(LightSourceToColorTemperature(l.code), l.kelvin) << l.code;
    }
    struct Code
    {
        float value;
        int code;
    };
    // At 0.0031308 the linear part of the sRGB curve gives 12.92 · 0.0031308 · 255 = 10.3, hence
    // 10. For 0.18 the power part gives 117.6, rounded to 118. Values outside 0 to 1 are clamped.
    for (Code c : std::vector<Code>{{0, 0}, {1, 255}, {0.0031308f, 10}, {0.18f, 118}, {2, 255}, {-1, 0}}) {
        EXPECT_EQ(LuminanceTo8bitsRGB(c.value), c.code) << c.value;
    }
    EXPECT_EQ(toneCurve1(0), 0.0f);
    EXPECT_NEAR(toneCurve1(1), 1.0f, 1e-6);
}

TEST(KVDNGColourMaths, MatricesAgainstPublishedValues)
{
    floatArray srgb = matrixRGBtoXYZ(primaries(0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f));
    floatArray fixed = matrixsRGBtoXYZ();
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(srgb[i], fixed[i], 1e-4) << i;
    }
    // The middle row yields Y, and its sum is the Y of RGB (1, 1, 1), which must be 1 for the
    // white.
    EXPECT_NEAR(srgb[3] + srgb[4] + srgb[5], 1.0f, 1e-6);

    // Bradford D65 → D50 with the ICC's whites: the chromatic adaptation of the ICC's v4 sRGB
    // profile (its 'chad' tag, s15Fixed16 values).
    floatArray d65toD50 = matrixChromaticAdaptation({0.9505f, 1.0f, 1.0890f}, {0.9642f, 1.0f, 0.8249f});
    expectNear(d65toD50, {1.047882, 0.022918, -0.050217, 0.029586, 0.990478, -0.017075, -0.009233, 0.015075, 0.751678}, 1e-4,
               "ICC");
    floatArray same = matrixChromaticAdaptation({0.9505f, 1.0f, 1.0890f}, {0.9505f, 1.0f, 1.0890f});
    expectNear(same, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1e-5, "same white");
    // The matrix stands on the left of a column vector, so the source white goes in and the
    // destination white comes out.
    expectNear(multiplyMatrix(d65toD50, floatArray{0.9505f, 1.0f, 1.0890f}, 3), {0.9642, 1.0, 0.8249}, 1e-5,
               "source white to destination white");

#ifdef KVDNG_HAVE_OPENCOLORIO
    namespace OCIO = OCIO_NAMESPACE;
    // ACES AP0 to XYZ, adapted from the ACES white to D65 by Bradford, against OpenColorIO.
    floatArray ap0 = matrixRGBtoXYZ(primaries(0.7347f, 0.2653f, 0.0f, 1.0f, 0.0001f, -0.0770f, 0.32168f, 0.33767f));
    floatArray adapted =
        multiplyMatrix(matrixChromaticAdaptation(whiteXYZ(0.32168, 0.33767), whiteXYZ(0.3127, 0.3290)), ap0, 3);
    OCIO::BuiltinTransformRcPtr builtin = OCIO::BuiltinTransform::Create();
    builtin->setStyle("UTILITY - ACES-AP0_to_CIE-XYZ-D65_BFD");
    OCIO::ConstCPUProcessorRcPtr cpu = OCIO::Config::CreateRaw()->getProcessor(builtin)->getDefaultCPUProcessor();
    for (int column = 0; column < 3; ++column) {
        float rgb[3] = {0, 0, 0};
        // A unit vector in one channel returns that column of the library's matrix, which is
        // compared with elements 3 · row + column of ours.
        rgb[column] = 1;
        cpu->applyRGB(rgb);
        for (int row = 0; row < 3; ++row) {
            EXPECT_NEAR(adapted[size_t(3 * row + column)], rgb[row], 1e-4) << row << "," << column;
        }
    }
#else
    std::cerr << "OpenColorIO is not installed: the ACES comparison is left out\n";
#endif
}

TEST(KVDNGColourMaths, ArithmeticAndItsRefusals)
{
    floatArray m{2, 0, 0, 0, 4, 0, 0, 0, 8};
    expectNear(invertMatrix(m), {0.5, 0, 0, 0, 0.25, 0, 0, 0, 0.125}, 0, "inverse");
    expectNear(multiplyMatrix(m, floatArray{1, 1, 1}, 3), {2, 4, 8}, 0, "column product");
    // n is the dimension the factors share. With n = 1 a 2 × 1 column meets a 1 × 2 row: 1 · 3, 1
    // · 4, 2 · 3, 2 · 4.
    expectNear(multiplyMatrix(floatList{1, 2}, floatList{3, 4}, 1), {3, 4, 6, 8}, 0, "outer product");
    floatList v{1, 2, 3};
    // Treats v as a row on the left of the matrix, unlike the column product above: 1 · 1 + 2 · 4
    // + 3 · 7 = 30. As a column on the right it would give 14 first.
    multiplyByMatrix(v, floatArray{1, 2, 3, 4, 5, 6, 7, 8, 9}, 3);
    EXPECT_EQ(v, (floatList{30, 36, 42}));
    // n is the number of rows of the source, here 2 rows of 3, so the result has 3 rows of 2.
    expectNear(transpose(floatArray{1, 2, 3, 4, 5, 6}, 2), {1, 4, 2, 5, 3, 6}, 0, "transpose");
    expectNear(identityMatrix(2), {1, 0, 0, 1}, 0, "identity");
    // Two-dimensional cross product: 1 · 4 - 2 · 3 = -2.
    EXPECT_EQ(cross({1, 2}, {3, 4}), -2.0f);
    floatArray target{1};
    // The target takes the size of the source, growing from 1 to 3 here and shrinking back to 1
    // below.
    valarrayassign(target, floatList{1, 2, 3});
    EXPECT_EQ(target.size(), 3u);
    valarrayassign(target, floatArray{5});
    EXPECT_EQ(target.size(), 1u);

    EXPECT_EQ(kvdngThrownText([] {
                  // The row of zeros makes the determinant exactly 0, with no rounding to blur the
                  // case.
                  invertMatrix({1, 2, 3, 0, 0, 0, 4, 5, 6});
              }),
              "matrixOps::invertMatrix - determinant may not be zero");
    EXPECT_EQ(kvdngThrownText([] { invertMatrix({1, 2, 3, 4}); }), "mtx.size() == 9");
    // Four values cannot be split into rows of three. The next case checks that a shared dimension
    // of 0 is refused with the same text.
    EXPECT_EQ(kvdngThrownText([] { multiplyMatrix(floatArray(9), floatArray(4), 3); }),
              "matrixOps::multiplyMatrix - matrix size mismatch");
    EXPECT_EQ(kvdngThrownText([] { multiplyMatrix(floatArray(9), floatArray(3), 0); }),
              "matrixOps::multiplyMatrix - matrix size mismatch");
    EXPECT_EQ(kvdngThrownText([] {
                  // A named list is needed because multiplyByMatrix changes its first argument in
                  // place and does not accept a temporary.
                  floatList four{1, 2, 3, 4};
                  multiplyByMatrix(four, floatArray(9), 3);
              }),
              "matrixOps::multiplyByMatrix - matrix size mismatch");
    EXPECT_EQ(kvdngThrownText([] { transpose(floatArray(5), 2); }), "matrixOps::transpose - matrix size mismatch");
    EXPECT_EQ(kvdngThrownText([] { cross({1, 2, 3}, {1, 2}); }), "matrixOps::cross - matrix size mismatch");
}

TEST(KVDNGColourTemperature, RobertsonWithItsOwnTable)
{
    struct Case
    {
        double x, y, kelvin, tint, kelvinTolerance, tintTolerance;
    };
    // The tint tolerance of 1e9 in the last two rows leaves the tint unchecked, since those points
    // lie beyond the table's ends. Their temperatures are those of the end rows: 1e6 / 600 =
    // 1666.67 and 1e6 / 10 = 100000.
    const std::vector<Case> cases = {{0.3127, 0.3290, 6503.7, 9.77, 0.05, 0.005},
                                     {0.44757, 0.40745, 2855.8, 0.008, 0.05, 0.0005},
                                     {0.3457, 0.3585, 5000.7, 9.56, 0.05, 0.005},
                                     {0.6, 0.35, 1666.67, 0, 0.005, 1e9},
                                     {0.2, 0.2, 100000, 0, 1e-6, 1e9}};
    for (const Case& c : cases) {
        KRColorTemperature t(KRXYCoordinateMake(c.x, c.y));
        EXPECT_NEAR(t.temperature(), c.kelvin, c.kelvinTolerance) << c.x << ", " << c.y;
        EXPECT_NEAR(t.tint(), c.tint, c.tintTolerance) << c.x << ", " << c.y;
    }
    // On the locus point of the 325-mired row (u = 0.24702): that row's temperature, no tint.
    const double u = 0.24702, v = 0.34655, d = 2 * u - 8 * v + 4;
    KRColorTemperature onRow(KRXYCoordinateMake(3 * u / d, 2 * v / d));
    EXPECT_NEAR(onRow.temperature(), 1e6 / 325, 0.01);
    EXPECT_NEAR(onRow.tint(), 0, 1e-9);
    KRColorTemperature stored(3200, -4.5);
    EXPECT_EQ(stored.temperature(), 3200);
    EXPECT_EQ(stored.tint(), -4.5);

    // Against the same algorithm written in python, over a grid of chromaticities.
    int status = 0;
    // The script walks the rows until the signed distance to a line is no longer positive, then
    // mixes that row with the one before. With distances 0.003 and -0.001 the earlier row gets f =
    // 0.001 / 0.004 = 0.25. Mireds are mixed, not kelvins, and the tint is the offset along the
    // mixed line times -3000. It prints with %r, which keeps full double precision, and avoids
    // single quotes because the shell command wraps it in them.
    std::string out = kvdngRun(R"(/usr/bin/python3 -c '
import math
T = [(0,0.18006,0.26352,-0.24341),(10,0.18066,0.26589,-0.25479),(20,0.18133,0.26846,-0.26876),
(30,0.18208,0.27119,-0.28539),(40,0.18293,0.27407,-0.3047),(50,0.18388,0.27709,-0.32675),
(60,0.18494,0.28021,-0.35156),(70,0.18611,0.28342,-0.37915),(80,0.1874,0.28668,-0.40955),
(90,0.1888,0.28997,-0.44278),(100,0.19032,0.29326,-0.47888),(125,0.19462,0.30141,-0.58204),
(150,0.19962,0.30921,-0.70471),(175,0.20525,0.31647,-0.84901),(200,0.21142,0.32312,-1.0182),
(225,0.21807,0.32909,-1.2168),(250,0.22511,0.33439,-1.4512),(275,0.23247,0.33904,-1.7298),
(300,0.2401,0.34308,-2.0637),(325,0.24702,0.34655,-2.4681),(350,0.25591,0.34951,-2.9641),
(375,0.264,0.352,-3.5814),(400,0.27218,0.35407,-4.3633),(425,0.28039,0.35577,-5.3762),
(450,0.28863,0.35714,-6.7262),(475,0.29685,0.35823,-8.5955),(500,0.30505,0.35907,-11.324),
(525,0.3132,0.35968,-15.628),(550,0.32129,0.36011,-23.325),(575,0.32931,0.36038,-40.77),
(600,0.33724,0.36051,-116.45)]
def cct(x, y):
    e = 1.5 - x + 6 * y; u = 2 * x / e; v = 3 * y / e
    ldt = ldu = ldv = 0.0
    for i in range(1, 31):
        du = 1 / math.sqrt(1 + T[i][3] ** 2); dv = T[i][3] / math.sqrt(1 + T[i][3] ** 2)
        dt = -(u - T[i][1]) * dv + (v - T[i][2]) * du
        if dt <= 0 or i == 30: break
        ldt, ldu, ldv = dt, du, dv
    if dt > 0: dt = 0
    dt = -dt
    f = 0 if i == 1 else dt / (ldt + dt)
    k = 1e6 / (T[i-1][0] * f + T[i][0] * (1 - f))
    uu = u - (T[i-1][1] * f + T[i][1] * (1 - f)); vv = v - (T[i-1][2] * f + T[i][2] * (1 - f))
    du = du * (1 - f) + ldu * f; dv = dv * (1 - f) + ldv * f
    n = math.sqrt(du * du + dv * dv)
    return k, (uu * du / n + vv * dv / n) * -3000
for ix in range(20, 60, 2):
    for iy in range(25, 45, 2):
        x, y = ix / 100, iy / 100
        k, t = cct(x, y)
        print("%r %r %r %r" % (x, y, k, t))
')",
                               &status);
    // The fixed cases above have already run by now, so without python only the grid comparison is
    // left out.
    if (status != 0 || out.empty()) {
        GTEST_SKIP() << "python3 is not available";
    }
    std::istringstream in(out);
    double x, y, kelvin, tint;
    int points = 0;
    while (in >> x >> y >> kelvin >> tint) {
        KRColorTemperature t(KRXYCoordinateMake(x, y));
        EXPECT_NEAR(t.temperature(), kelvin, 1e-9 * kelvin) << x << ", " << y;
        // Relative for large tints but never tighter than 1e-9, since a tint near 0 would
        // otherwise allow almost no rounding.
        EXPECT_NEAR(t.tint(), tint, 1e-9 * std::max(1.0, std::fabs(tint))) << x << ", " << y;
        ++points;
    }
    // 20 values of x times 10 of y. A script that stopped early, or a line that did not parse,
    // would otherwise pass with fewer points.
    EXPECT_EQ(points, 200);
}

namespace {

// A record with the geometry a decoder needs and the colour tags given.
cd_DNGTags colourRecord(std::vector<float> cm1, std::vector<float> cm2, uint16_t ill1, uint16_t ill2,
                        std::vector<float> neutral)
{
    cd_DNGTags t;
    t.imageWidth = 64;
    t.imageHeight = 32;
    // Top, left, bottom, right, so height comes before width here, while the crop size below has
    // width first.
    t.activeArea = {0, 0, 32, 64};
    t.defaultCropOrigin = {0, 0};
    t.defaultCropSize = {64, 32};
    t.xyz2rgbMatrix1 = std::move(cm1);
    t.xyz2rgbMatrix2 = std::move(cm2);
    t.calibrationIlluminant1 = ill1;
    // An illuminant of 0 in the arguments stands for an absent tag, so both the value and its flag
    // have to follow it.
    t.hasCalibrationIlluminant1 = ill1 != 0;
    t.calibrationIlluminant2 = ill2;
    t.hasCalibrationIlluminant2 = ill2 != 0;
    t.asShotNeutral = std::move(neutral);
    return t;
}

std::vector<float> toList(const floatArray& a)
{
    return std::vector<float>(std::begin(a), std::end(a));
}

const std::vector<float> xyzToRec709 = {3.2406f, -1.5372f, -0.4986f, -0.9689f, 1.8758f, 0.0415f, 0.0557f, -0.2040f, 1.0570f};

}

TEST(KVDNGDecodeColour, CameraToXYZAndWhitePoint)
{
    // One illuminant: the inverse of CameraCalibration1 · ColorMatrix1, whatever the neutral says.
    cd_DNGTags single = colourRecord(xyzToRec709, {}, 21, 0, {0.5f, 1.0f, 0.7f});
    single.cameraCalibration1 = {1.1f, 0, 0, 0, 1, 0, 0, 0, 0.9f};
    cd_DecodeDNGTags decoder;
    ASSERT_EQ(decoder.configure(single, false), 0);
    // The calibration goes on the left because it corrects camera values that the colour matrix
    // has already produced.
    floatArray expected = invertMatrix(multiplyMatrix(single.cameraCalibration1, xyzToRec709, 3));
    expectNear(single.CameraToXYZMtx, std::vector<double>(std::begin(expected), std::end(expected)), 1e-6, "single");
    EXPECT_EQ(single.CameraXYZWhitePoint.size(), 3u);
    // The white point is scaled so that its largest component is 1, rather than to Y = 1.
    EXPECT_FLOAT_EQ(single.CameraXYZWhitePoint.max(), 1.0f);

    struct White
    {
        uint16_t illuminant;
        std::vector<double> point;
    };
    // Without AsShotNeutral the white is the Planckian point of CalibrationIlluminant1.
    for (const White& w :
         std::vector<White>{{21, {0.8639, 0.8914, 1.0}}, {17, {1.0, 0.9104, 0.3240}}, {0, {0.9752, 1.0, 0.9586}}}) {
        // With illuminant 0 the record has no such tag, and the expected white is the point of the
        // 5500 K fallback.
        cd_DNGTags t = colourRecord(xyzToRec709, {}, w.illuminant, 0, {});
        cd_DecodeDNGTags d;
        d.configure(t, false);
        expectNear(t.CameraXYZWhitePoint, w.point, 2e-4, "white of an illuminant");
    }

    // Equal illuminants: no search step, the (calibrated) ColorMatrix2.
    std::vector<float> cm2 = {3.0f, -1.4f, -0.5f, -1.0f, 1.9f, 0.04f, 0.05f, -0.2f, 1.1f};
    cd_DNGTags equal = colourRecord(xyzToRec709, cm2, 21, 21, {0.5f, 1.0f, 0.7f});
    cd_DecodeDNGTags d;
    d.configure(equal, false);
    floatArray inverse2 = invertMatrix(floatArray(cm2.data(), 9));
    expectNear(equal.CameraToXYZMtx, std::vector<double>(std::begin(inverse2), std::end(inverse2)), 1e-6, "equal");

    // Illuminants A and D65: the neutral of a 3200 K white is found at 3200 K.
    const std::vector<float> cmA = {2.6f, -1.0f, -0.45f, -1.1f, 2.0f, 0.05f, 0.1f, -0.3f, 1.6f};
    cd_DNGTags both = colourRecord(cmA, xyzToRec709, 17, 21, {});
    cd_DecodeDNGTags probe;
    // This first pass loads the two colour matrices into the probe, which the weighting below
    // needs. The neutral is still empty here.
    probe.configure(both, false);
    const float m3200 = cd_DecodeDNGTags::cctToMired(3200);
    // All three arguments are mireds: 312.5 for 3200 K lies between 350.1 for 2856 K and 153.8 for
    // 6500 K, so the result is a mixture of both matrices.
    floatArray weighted =
        probe.XYZtoCameraWeightedMatrix(m3200, cd_DecodeDNGTags::cctToMired(2856), cd_DecodeDNGTags::cctToMired(6500));
    floatArray neutral = multiplyMatrix(weighted, ColorTemperatureToXYZ(3200), 3);
    both.asShotNeutral = toList(neutral / neutral.max());
    // Drops the matrix that the probe's pass stored in the same record, so that the search starts
    // without it.
    both.CameraToXYZMtx = floatArray();
    cd_DecodeDNGTags search;
    KVDNGCapturedLines lines;
    search.configure(both, true);
    // Closes the loop: the neutral was computed from 3200 K, and the white point found from it
    // must lead back there within 50 K.
    EXPECT_NEAR(XYZToColorTemperature(both.CameraXYZWhitePoint), 3200, 50);
    EXPECT_NE(lines.joined().find("- XYZ to Camera RGB matrix, white-balanced betweeen cct1: 2856 & cct2: 6500"), std::string::npos)
        << lines.joined();
    // The weighting: ColorMatrix1 at illuminant 1's mired and beyond, ColorMatrix2 at 2's.
    floatArray atA = search.XYZtoCameraWeightedMatrix(400, 350.1f, 153.8f);
    floatArray atD65 = search.XYZtoCameraWeightedMatrix(100, 350.1f, 153.8f);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_FLOAT_EQ(atA[i], cmA[i]);
        EXPECT_FLOAT_EQ(atD65[i], xyzToRec709[i]);
    }
}

TEST(KVDNGDecodeColour, Refusals)
{
    struct Case
    {
        const char* name;
        std::function<void(cd_DNGTags&)> change;
        std::string thrown;
    };
    // Each entry changes one thing in a record that is otherwise accepted. The last changes
    // nothing and expects no exception, which shows that the other refusals come from their
    // change.
    const std::vector<Case> cases = {
        {"ColorMatrix1 of 10 values", [](cd_DNGTags& t) { t.xyz2rgbMatrix1.push_back(0); },
         "cd_DecodeDNGTags - colorPlanes must be 3"},
        {"ColorMatrix1 of 6 values", [](cd_DNGTags& t) { t.xyz2rgbMatrix1.resize(6); },
         "cd_DecodeDNGTags - colorPlanes must be 3"},
        {"no ColorMatrix1", [](cd_DNGTags& t) { t.xyz2rgbMatrix1.clear(); }, "cd_DecodeDNGTags - colorPlanes must be 3"},
        {"calibration of 6 values", [](cd_DNGTags& t) { t.cameraCalibration1 = {1, 0, 0, 0, 1, 0}; },
         "cd_DecodeDNGTags - invalid camera calibration matrix"},
        {"calibration of 4 values",
         [](cd_DNGTags& t) {
             // Four values do not divide into rows of three, so the matrix product refuses first.
             // The six values above do form rows of three and are caught by the decoder's own
             // check.
             t.cameraCalibration1 = {1, 0, 0, 1};
         },
         "matrixOps::multiplyMatrix - matrix size mismatch"},
        {"singular ColorMatrix1", [](cd_DNGTags& t) { t.xyz2rgbMatrix1 = {1, 2, 3, 0, 0, 0, 4, 5, 6}; },
         "matrixOps::invertMatrix - determinant may not be zero"},
        {"all-zero AsShotNeutral",
         [](cd_DNGTags& t) {
             t.asShotNeutral = {0, 0, 0};
         },
         "cd_DecodeDNGTags - AsShotNeutral unusable"},
        {"AsShotNeutral of 6 values", [](cd_DNGTags& t) { t.asShotNeutral = {0.5f, 1, 0.7f, 0.5f, 1, 0.7f}; },
         "cd_DecodeDNGTags - AsShotNeutral unusable"},
        {"negative crop origin",
         [](cd_DNGTags& t) {
             t.defaultCropOrigin = {-1, 0};
         },
         "cd_DecodeDNGTags - crop origin outside the active area"},
        {"as given", [](cd_DNGTags&) {}, ""},
    };
    for (const Case& c : cases) {
        // Built anew for each case, because both the change and configure() write into the record.
        cd_DNGTags t = colourRecord(xyzToRec709, {}, 21, 0, {0.5f, 1.0f, 0.7f});
        c.change(t);
        cd_DecodeDNGTags decoder;
        EXPECT_EQ(kvdngThrownText([&] { decoder.configure(t, false); }), c.thrown) << c.name;
    }
}
