// Baking filters into LUT data: geometry, the identity lattice, legal ranges, the extended CDL
// chain against ociobakelut and OpenColorIO, ICC output profiles against LittleCMS's transicc,
// and the refusals.
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "grading/model/KXFilter2LUTController.h"
#include "grading/model/formats/lut/KGIridasCubeLUT.h"
#include "grading/model/tests/KGTestSupport.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/image/KPColorSpace.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPImageTypes.h"
#include "utilities/colour/KUColorSpaceController.h"
#include "utilities/colour/KUFilterFactory.h"
#include "utilities/colour/KUTriple.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <random>

#if KORVANE_HAVE_OPENCOLORIO
#include <OpenColorIO/OpenColorIO.h>
#endif

namespace {

// The bake's user defaults for the life of a test, removed afterwards.
struct BakeDefaults
{
    // Both keys are written even for false, so a case sets its own state and doesn't depend on
    // what was stored before it.
    BakeDefaults(bool legalTweak, bool displayCurvesOnly)
    {
        auto& defaults = KPUserDefaults::standardUserDefaults();
        defaults.setBool(legalTweak, KXLegalTweakDefaultsKey);
        defaults.setBool(displayCurvesOnly, KXProfilesUseDisplayCurvesOnlyDefaultsKey);
    }
    ~BakeDefaults()
    {
        // The keys are removed, not set back to earlier values. With two of these alive at once,
        // the first to go would clear the settings of the other, so the loops below build one per
        // pass and let it end with the pass.
        auto& defaults = KPUserDefaults::standardUserDefaults();
        defaults.removeObjectForKey(KXLegalTweakDefaultsKey);
        defaults.removeObjectForKey(KXProfilesUseDisplayCurvesOnlyDefaultsKey);
    }
};

// "CIColorMatrix": out = scale · in + bias on red, green and blue (the identity at its defaults).
std::shared_ptr<KPFilter> bakeMatrix(double scale = 1.0, double bias = 0.0)
{
    // The function returns a value, so it can use EXPECT but not ASSERT, which needs a void
    // function. A missing filter is recorded as a failure and the null pointer goes on to the
    // caller.
    auto filter = KUFilterFactory::filterWithName(QStringLiteral("CIColorMatrix"));
    EXPECT_TRUE(filter);
    if (filter && (scale != 1.0 || bias != 0.0)) {
        // Each vector weighs the input channels for one output channel; scale sits on the
        // diagonal, so channels don't mix. With scale 0.5 and bias 0.25, an input of 0 gives 0.25
        // and 1 gives 0.75. The fourth bias component is 0, which adds nothing to alpha.
        filter->setValueForKey(QVariant::fromValue(KPVector(scale, 0, 0, 0)), QStringLiteral("inputRVector"));
        filter->setValueForKey(QVariant::fromValue(KPVector(0, scale, 0, 0)), QStringLiteral("inputGVector"));
        filter->setValueForKey(QVariant::fromValue(KPVector(0, 0, scale, 0)), QStringLiteral("inputBVector"));
        filter->setValueForKey(QVariant::fromValue(KPVector(bias, bias, bias, 0)), QStringLiteral("inputBiasVector"));
    }
    return filter;
}

// Bakes with a fresh controller, so no state passes from one call to the next. In the calls below,
// range 1 means full and 0 means legal, mode 0 gives a 3D lattice and mode 1 a 1D ramp. The
// controller doesn't keep the filter alive; the caller's pointer has to last through the call,
// which a temporary argument does.
QByteArray bake(const std::shared_ptr<KPFilter>& filter, quint64 size, int rangeIn = 1, int rangeOut = 1,
                const QString& profile = {}, int mode = 0)
{
    KXFilter2LUTController controller;
    controller.setFilter(filter);
    return controller.lutDataForSize(size, rangeIn, rangeOut, profile, mode);
}

// The lattice index of entry i along channel k (red slowest).
int bakeIndex(size_t i, int k, int n)
{
    // Entry i is (r · n + g) · n + b, so dividing by n², n or 1 and taking the remainder by n
    // recovers one digit. For n = 33, entry 1123 = 1 · 1089 + 1 · 33 + 1 gives index 1 on all
    // three channels.
    const int divisor[3] = {n * n, n, 1};
    return int(i / size_t(divisor[k])) % n;
}

// A matrix-shaper RGB profile (D65, primaries wider than Rec. 709, gamma 2.2), with a 'vcgt'
// tag of three gamma curves when gammas is given.
QString bakeWriteProfile(const QTemporaryDir& dir, const char* name, const double* gammas)
{
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    // One curve handle fills all three slots, so it is freed once; cmsFreeToneCurveTriple would
    // free the same handle three times. The profile keeps its own copies, which is why the curve
    // can go before the profile is saved.
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (gammas) {
        // Parametric curves of type 5, which the tag keeps as a formula (other curves it keeps as
        // 256-entry tables): Y = X^gamma.
        cmsToneCurve* display[3];
        for (int k = 0; k < 3; ++k) {
            // The parameters are gamma, a, b, c, d, e and f of (a · X + b)^gamma + e for X ≥ d,
            // with a linear piece below d. With a = 1, d = 0 and the rest 0, inputs from 0 to 1
            // never reach the linear piece.
            const cmsFloat64Number parameters[7] = {gammas[k], 1, 0, 0, 0, 0, 0};
            display[k] = cmsBuildParametricToneCurve(nullptr, 5, parameters);
        }
        // Writing the tag copies the curves, so the three handles still belong to this function
        // and are freed right after. Here they are three separate curves, so the triple call fits.
        EXPECT_TRUE(cmsWriteTag(profile, cmsSigVcgtTag, display));
        cmsFreeToneCurveTriple(display);
    }
    // The file lives in the caller's temporary directory, so the returned path is good only as
    // long as that directory object.
    const QString path = dir.filePath(QString::fromLatin1(name));
    EXPECT_TRUE(cmsSaveProfileToFile(profile, path.toUtf8().constData()));
    cmsCloseProfile(profile);
    return path;
}

} // namespace

TEST(KGFilter2LUT, SquareSizesAndResultLengths)
{
    // The side is the smallest power of two whose square holds the pixels, capped at 1024. 35937
    // is more than 128² = 16384 and fits in 256² = 65536; 262144 is exactly 512², so it stays at
    // 512; 2000000 is more than 1024² and still gets 1024.
    const std::pair<quint64, double> squares[] = {{0, 1},       {1, 1},        {2, 2},         {4913, 128},
                                                  {35937, 256}, {262144, 512}, {274625, 1024}, {2000000, 1024}};
    for (const auto& [pixels, side] : squares) {
        EXPECT_EQ(KXFilter2LUTController::squareSizePowerOfTwoForNumberOfPixels(pixels), QSizeF(side, side)) << pixels;
    }
    // The lattice sizes are cubed first: 33³ = 35937 needs 256 and 65³ = 274625 needs 1024. A 1D
    // table of 4096 entries is exactly 64².
    EXPECT_EQ(KXFilter2LUTController::sizeFor3DUTwithSize(33), QSizeF(256, 256));
    EXPECT_EQ(KXFilter2LUTController::sizeFor3DUTwithSize(65), QSizeF(1024, 1024));
    EXPECT_EQ(KXFilter2LUTController::sizeFor1DUTwithSize(4096), QSizeF(64, 64));

    const auto identity = bakeMatrix();
    // Each entry takes 16 bytes, four floats, so 33³ entries take 35937 · 16 = 574992. Size 101 is
    // the largest 3D size accepted: 101³ = 1030301 still fits in 1024² = 1048576 pixels, while
    // 102³ = 1061208 doesn't.
    EXPECT_EQ(bake(identity, 33).size(), 574992);
    EXPECT_EQ(bake(identity, 64).size(), 4194304);
    EXPECT_EQ(bake(identity, 1024, 1, 1, {}, 1).size(), 16384);
    EXPECT_EQ(bake(identity, 101).size(), 101 * 101 * 101 * 16);
    // Size 0 and a mode other than 0 and 1 give data that is empty but not null. The refusals
    // further down give null data, so callers can tell the two apart.
    for (const QByteArray& empty : {bake(identity, 0), bake(identity, 0, 1, 1, {}, 1), bake(identity, 17, 1, 1, {}, 2)}) {
        EXPECT_FALSE(empty.isNull());
        EXPECT_TRUE(empty.isEmpty());
    }
}

TEST(KGFilter2LUT, IdentityGivesTheIdentityLatticeAndRamp)
{
    const auto identity = bakeMatrix();
    // In power-of-two squares, 17³ = 4913 entries leave part of a 128 square unused, while 64³ =
    // 262144 fill a 512 square to the last pixel.
    for (int n : {17, 33, 64}) {
        SCOPED_TRACE(n);
        const QByteArray baked = bake(identity, quint64(n));
        const QByteArray expected = kgIdentityLattice(n);
        // The loop below reads both arrays up to the expected length, so a shorter bake has to
        // stop the test here.
        ASSERT_EQ(baked.size(), expected.size());
        const float *e = kgEntries(baked), *x = kgEntries(expected);
        float largest = 0.0f;
        // The count is in floats, not entries, so alpha is compared along with the colours.
        for (qsizetype i = 0; i < expected.size() / 4; ++i)
            largest = std::max(largest, std::fabs(e[i] - x[i]));
        EXPECT_LE(largest, 1e-7f);
    }
    const QByteArray ramp = bake(identity, 1024, 1, 1, {}, 1);
    ASSERT_EQ(ramp.size(), 16384);
    const float* e = kgEntries(ramp);
    // Dividing by 1023 and not 1024 puts both ends on the ramp: entry 0 is 0 and entry 1023 is
    // exactly 1.
    for (int i = 0; i < 1024; ++i)
        for (int k = 0; k < 4; ++k)
            ASSERT_NEAR(e[4 * i + k], k == 3 ? 1.0 : double(i) / 1023.0, 1e-7) << i;
    // The lattice image stays the filter's input.
    EXPECT_TRUE(kpObjectFromValue<KPImage>(identity->valueForKey(QStringLiteral("inputImage"))));
}

TEST(KGFilter2LUT, LegalRangeInAndOut)
{
    const int n = 17;
    // The tweak moves only the legal white, from code 940 to 960 on the 10-bit scale; black stays
    // at 64 in both passes.
    for (bool tweak : {false, true}) {
        SCOPED_TRACE(tweak ? "LegalTweak" : "default white");
        BakeDefaults defaults(tweak, false);
        const double white = tweak ? 960.0 : 940.0;
        // Legal in, full out, through 0.5 · x + 0.25: every output stays inside 0 … 1, so the
        // value the filter saw is 2 · (out − 0.25).
        const QByteArray seen = bake(bakeMatrix(0.5, 0.25), n, 0, 1);
        ASSERT_EQ(seen.size(), n * n * n * 16);
        const float* e = kgEntries(seen);
        for (size_t i = 0; i < size_t(n * n * n); ++i)
            for (int k = 0; k < 3; ++k) {
                // A lattice value times 1023 is a 10-bit code, and legal input maps 64 to 0 and
                // white to 1. With white at 940, code 0 becomes −64 / 876, about −0.073, and code
                // 1023 becomes 959 / 876, about 1.095.
                const double k01 = double(bakeIndex(i, k, n)) / (n - 1);
                ASSERT_NEAR(2.0 * (e[4 * i + k] - 0.25), (k01 - 64.0 / 1023.0) * 1023.0 / (white - 64.0), 2e-6) << i;
            }
        // The first entry is black and the last is white on all channels. Values beyond the legal
        // levels must reach the filter unclamped, below 0 and above 1.
        EXPECT_LT(2.0 * (e[0] - 0.25), 0.0);
        EXPECT_GT(2.0 * (e[4 * (n * n * n - 1)] - 0.25), 1.0);

        // Legal in and out through the identity: the lattice clamped to the legal levels.
        const QByteArray legal = bake(bakeMatrix(), n, 0, 0);
        e = kgEntries(legal);
        for (size_t i = 0; i < size_t(n * n * n); ++i) {
            for (int k = 0; k < 3; ++k) {
                // Between the legal levels the two conversions cancel. At index 15 of 17 the value
                // is 0.9375: the default white clamps it to 940 / 1023, about 0.919, while the
                // tweaked white at 960 / 1023, about 0.938, lets it through.
                const double k01 = double(bakeIndex(i, k, n)) / (n - 1);
                ASSERT_NEAR(e[4 * i + k], std::clamp(k01, 64.0 / 1023.0, white / 1023.0), 1e-6) << i;
            }
            // Legal output scales alpha as well as the colours, so an opaque entry ends at the
            // legal white and not at 1.
            ASSERT_NEAR(e[4 * i + 3], white / 1023.0, 1e-6);
        }
    }
}

TEST(KGFilter2LUT, RefusalsLogAndGiveNoData)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.icc"));
    const QString garbage = kgWriteFile(dir, QStringLiteral("garbage.icc"), QByteArray(512, 'x'));
    const QString cmyk = dir.filePath(QStringLiteral("cmyk.icc"));
    {
        // Only the header fields are filled in: output class, CMYK data and Lab connection space,
        // with no tags. The file is a real profile with a colour space that RGB lattice entries
        // can't go to.
        cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
        cmsSetDeviceClass(profile, cmsSigOutputClass);
        cmsSetColorSpace(profile, cmsSigCmykData);
        cmsSetPCS(profile, cmsSigLabData);
        ASSERT_TRUE(cmsSaveProfileToFile(profile, cmyk.toUtf8().constData()));
        cmsCloseProfile(profile);
    }
    // A filter with an input image and no output image.
    struct Hollow : KPFilter
    {
        Hollow() : KPFilter(QStringLiteral("Hollow")) { declareInput(kKPFilterInputImageKey, {}); }
    };
    const auto identity = bakeMatrix();
    const QString noFilter = QStringLiteral("no filter to bake");
    const QString unsupported = QStringLiteral(" is not supported (2 to 101 for 3D LUTs, 2 to 1048576 for 1D tables)");
    const QString refused = QStringLiteral("Can't use ICC profile at %1, corrupt or incompatible profile?");
    struct Case
    {
        const char* what;
        // The bake is held as a function so that it runs inside the loop, after that case's log
        // has been opened, and not while the table is built.
        std::function<QByteArray()> run;
        QString message;
    };
    const Case cases[] = {
        {"no filter", [] { return KXFilter2LUTController().lutDataForSize(17); }, noFilter},
        {"no output image", [] { return bake(std::make_shared<Hollow>(), 17); }, noFilter},
        {"filter released",
         [] {
             KXFilter2LUTController controller;
             auto filter = bakeMatrix();
             controller.setFilter(filter);
             // This drops the last owner before the bake. The controller has to find the filter
             // gone and answer as if none had been set.
             filter.reset();
             return controller.lutDataForSize(17);
         },
         noFilter},
        {"size 1", [&] { return bake(identity, 1); }, QStringLiteral("lut size 1") + unsupported},
        {"3D size 102", [&] { return bake(identity, 102); }, QStringLiteral("lut size 102") + unsupported},
        {"1D size 1048577", [&] { return bake(identity, 1048577, 1, 1, {}, 1); },
         QStringLiteral("lut size 1048577") + unsupported},
        {"missing profile", [&] { return bake(identity, 17, 1, 1, missing); }, refused.arg(missing)},
        {"no profile", [&] { return bake(identity, 17, 1, 1, garbage); }, refused.arg(garbage)},
        {"CMYK profile", [&] { return bake(identity, 17, 1, 1, cmyk); }, refused.arg(cmyk)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own log, so a message from an earlier case can't satisfy a later one.
        KGScopedTestLog log;
        EXPECT_TRUE(c.run().isNull());
        // The search matches part of a message; the equality check after it makes sure that
        // nothing else stands around the text. The assertion between them guards the dereference
        // and prints what was logged instead.
        const KULogItemRef item = log->itemContaining(c.message);
        ASSERT_TRUE(item) << log->messages().join('\n').toStdString();
        EXPECT_EQ(item->message(), c.message);
    }
}

TEST(KGFilter2LUT, OutputProfilesAgainstTransicc)
{
    QTemporaryDir dir;
    // The gammas differ per channel and lie on both sides of 1, so swapped channels or inverted
    // curves can't pass unnoticed.
    const double gammas[3] = {1.2, 0.8, 1.5};
    const QString plain = bakeWriteProfile(dir, "plain.icc", nullptr);
    const QString display = bakeWriteProfile(dir, "display.icc", gammas);
    const auto rec709 = KUColorSpaceController::sharedRec709ColorSpace();
    ASSERT_TRUE(rec709);
    const QString source = kgWriteFile(dir, QStringLiteral("rec709.icc"), rec709->iccData());

    // 35,937 entries: the profile step shares them out to more than one thread.
    const int n = 33, entries = n * n * n;
    QByteArray input;
    // The rows are written in lattice order, red slowest, so the numbers for entry i come back at
    // 3 · i + k.
    for (int i = 0; i < entries; ++i)
        input += kgPrintf("%.6f %.6f %.6f\n", bakeIndex(size_t(i), 0, n) * 255.0 / (n - 1),
                          bakeIndex(size_t(i), 1, n) * 255.0 / (n - 1), bakeIndex(size_t(i), 2, n) * 255.0 / (n - 1))
                     .toLatin1();
    // transicc reads and prints on a 0 … 255 scale.
    auto transicc = [&](const QString& target) {
        // The result is a pair: the values scaled to 0 … 1, or an empty list with the reason when
        // the program couldn't be run. Intent 0 is perceptual, and -n asks for terse output that
        // holds just the numbers.
        QString failure;
        QByteArray output;
        std::vector<double> values;
        if (!kgRunProgram(
                QStringLiteral("transicc"),
                {QStringLiteral("-t0"), QStringLiteral("-n"), QStringLiteral("-i") + source, QStringLiteral("-o") + target},
                &failure, input, &output))
            return std::make_pair(values, failure);
        // simplified() turns line breaks and runs of blanks into single spaces, so one split
        // yields all numbers in sequence.
        for (const QByteArray& field : output.simplified().split(' '))
            values.push_back(field.toDouble() / 255.0);
        return std::make_pair(values, failure);
    };
    const auto [toPlain, plainFailure] = transicc(plain);
    // An empty first result skips the test before anything is baked. The second run gets no such
    // way out: if it yields nothing, its size check fails.
    if (toPlain.empty())
        GTEST_SKIP() << plainFailure.toStdString();
    const auto [toDisplay, displayFailure] = transicc(display);
    ASSERT_EQ(toPlain.size(), size_t(entries) * 3);
    ASSERT_EQ(toDisplay.size(), size_t(entries) * 3);

    const auto identity = bakeMatrix();
    // The same lattice baked without a profile is the reference for the byte comparison at the end
    // of the loop.
    const QByteArray unprofiled = bake(identity, n);
    struct Case
    {
        const char* what;
        bool curvesOnly;
        QString profile;
        std::function<double(int entry, int channel)> expected;
        double tolerance;
    };
    const auto lattice = [&](int i, int k) { return double(bakeIndex(size_t(i), k, n)) / (n - 1); };
    // The transform itself ignores the 'vcgt' curves, so the expected value adds them as a power
    // after clamping to 0 … 1. A transformed 0.5 becomes about 0.435 on red, 0.574 on green and
    // 0.354 on blue. Cases with only curves skip the transform and start from the lattice, which
    // allows tighter tolerances.
    const Case cases[] = {
        {"transform", false, plain, [&](int i, int k) { return std::clamp(toPlain[size_t(3 * i + k)], 0.0, 1.0); }, 1e-4},
        {"transform and curves", false, display,
         [&](int i, int k) { return std::pow(std::clamp(toDisplay[size_t(3 * i + k)], 0.0, 1.0), gammas[k]); }, 1e-4},
        {"curves only, none there", true, plain, lattice, 1e-7},
        {"curves only", true, display, [&](int i, int k) { return std::pow(lattice(i, k), gammas[k]); }, 1e-5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The defaults must be in place before the bake below and last until it returns.
        BakeDefaults defaults(false, c.curvesOnly);
        const QByteArray baked = bake(identity, n, 1, 1, c.profile);
        ASSERT_EQ(baked.size(), entries * 16);
        const float* e = kgEntries(baked);
        for (int i = 0; i < entries; ++i) {
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(e[4 * i + k], c.expected(i, k), c.tolerance) << i << " channel " << k;
            ASSERT_EQ(e[4 * i + 3], 1.0f) << "alpha is never touched by the profile";
        }
        // With only curves asked for and none in the profile, the profile must change nothing at
        // all, so the bytes are compared and not just the values within a tolerance.
        if (c.curvesOnly && c.profile == plain)
            EXPECT_EQ(baked, unprofiled);
    }
}

#if KORVANE_HAVE_OPENCOLORIO
namespace {

namespace OCIO = OCIO_NAMESPACE;

// On lattice inputs from 0 to 1, slope and offset keep each channel inside that range before the
// power: red runs from 0.05 to 0.95, green from 0.1 to 0.9 and blue from 0.02 to 0.97.
const float kBakeSlope[3] = {0.9f, 0.8f, 0.95f}, kBakeOffset[3] = {0.05f, 0.1f, 0.02f}, kBakePower[3] = {0.8f, 1.2f, 1.1f};
constexpr float kBakeSaturation = 0.9f;

// Inputs from 0 to 1 give outputs from 0 to 1; (1, 1, 1) gives 1.0, 0.9 and 1.0. The products of
// channels make the table truly three-dimensional, so separate curves per channel couldn't stand
// in for it.
void bakeQuadratic(float r, float g, float b, float* out)
{
    out[0] = 0.5f * r * r + 0.3f * g + 0.2f * b * r;
    out[1] = 0.4f * g * g + 0.25f * r + 0.3f * b - 0.1f * r * b + 0.05f;
    out[2] = 0.5f * b * b + 0.2f * g * r + 0.2f * r + 0.1f;
}

// Nine significant digits are enough to bring a float back exactly, so the command line carries
// the same numbers that the proxy is given.
QStringList bakeCDLArguments()
{
    QStringList arguments;
    const auto triple = [&](const char* option, const float* v) {
        arguments << QString::fromLatin1(option) << kgPrintf("%.9g", double(v[0])) << kgPrintf("%.9g", double(v[1]))
                  << kgPrintf("%.9g", double(v[2]));
    };
    triple("--slope", kBakeSlope);
    triple("--offset", kBakeOffset);
    triple("--power", kBakePower);
    arguments << QStringLiteral("--sat") << kgPrintf("%.9g", double(kBakeSaturation));
    return arguments;
}

// Data of different lengths counts as a huge difference, so an upper limit fails without reading
// past the shorter array. Every fourth float is alpha and is left out.
float bakeLargestDifference(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return 1e9f;
    const float *x = kgEntries(a), *y = kgEntries(b);
    float largest = 0.0f;
    for (qsizetype i = 0; i < a.size() / 4; ++i)
        if (i % 4 != 3)
            largest = std::max(largest, std::fabs(x[i] - y[i]));
    return largest;
}

// OpenColorIO works in place, so the pixels are taken by value and the caller's stay as they were.
// They form one row of four-channel pixels, and the raw config is there only to build a processor
// from the transform.
std::vector<float> bakeOCIOApply(const OCIO::ConstTransformRcPtr& transform, std::vector<float> pixels)
{
    OCIO::PackedImageDesc image(pixels.data(), long(pixels.size() / 4), 1, 4);
    OCIO::Config::CreateRaw()->getProcessor(transform)->getDefaultCPUProcessor()->apply(image);
    return pixels;
}

} // namespace

TEST(KGFilter2LUT, ExtendedCDLChainAgainstOciobakelut)
{
    QTemporaryDir dir;
    KGIridasCubeLUT written;
    ASSERT_TRUE(written.initWithLutData(kgLattice(33, bakeQuadratic), 33));
    const QString lutPath = kgWriteFile(dir, QStringLiteral("look.cube"), written.lutString().toUtf8());
    // The look is read back from the file just written, so both sides start from the same decimal
    // text and not from the floats in memory.
    auto look = std::make_shared<KGIridasCubeLUT>();
    ASSERT_TRUE(look->initWithPath(lutPath));

    for (bool withLUT : {false, true}) {
        SCOPED_TRACE(withLUT ? "CDL and LUT" : "CDL");
        KIDExtendedCDLGradeProxy proxy;
        proxy.setSlope(KURGBTriple::tripleWithRed(kBakeSlope[0], kBakeSlope[1], kBakeSlope[2]));
        proxy.setOffset(KURGBTriple::tripleWithRed(kBakeOffset[0], kBakeOffset[1], kBakeOffset[2]));
        proxy.setPower(KURGBTriple::tripleWithRed(kBakePower[0], kBakePower[1], kBakePower[2]));
        proxy.setSaturation(kBakeSaturation);
        if (withLUT)
            proxy.lookupTables()->setObservableObjectForKey(kpObjectValue(look), QStringLiteral("10"));
        const auto filter = KXFilter2LUTController::extendedCDLFilter();
        ASSERT_TRUE(filter);
        const QVariantMap parameters = proxy.filterParameters();
        for (auto it = parameters.begin(); it != parameters.end(); ++it)
            filter->setValueForKey(it.value(), it.key());
        const QByteArray baked = bake(filter, 33);

        const QString theirsPath = dir.filePath(withLUT ? QStringLiteral("both.cube") : QStringLiteral("cdl.cube"));
        QStringList arguments = bakeCDLArguments();
        if (withLUT)
            arguments << QStringLiteral("--lut") << lutPath;
        arguments << QStringLiteral("--format") << QStringLiteral("iridas_cube") << QStringLiteral("--cubesize")
                  << QStringLiteral("33") << theirsPath;
        QString failure;
        // The skip leaves the whole test, not just this pass, so without the program the
        // OpenColorIO check below doesn't run either.
        if (!kgRunProgram(QStringLiteral("ociobakelut"), arguments, &failure))
            GTEST_SKIP() << failure.toStdString();
        KGIridasCubeLUT theirs;
        ASSERT_TRUE(theirs.initWithPath(theirsPath));
        ASSERT_EQ(theirs.lutSize(), 33u);
        // Without a LUT only float rounding differs; with one, our chain uses its 32-point resample.
        EXPECT_LE(bakeLargestDifference(baked, theirs.lutData()), withLUT ? 2e-3f : 2e-6f);
        EXPECT_GT(bakeLargestDifference(baked, kgIdentityLattice(33)), 0.05f) << "the grade changes the lattice";

        if (!withLUT)
            continue;
        // What the LUT writer makes of the bake reads back in OpenColorIO as the same colours.
        KGIridasCubeLUT result;
        ASSERT_TRUE(result.initWithLutData(baked, 33));
        const QString resultPath = kgWriteFile(dir, QStringLiteral("result.cube"), result.lutString().toUtf8());
        auto file = OCIO::FileTransform::Create();
        file->setSrc(resultPath.toStdString().c_str());
        file->setInterpolation(OCIO::INTERP_LINEAR);
        auto memory = OCIO::Lut3DTransform::Create(33);
        memory->setInterpolation(OCIO::INTERP_LINEAR);
        const float* e = kgEntries(baked);
        for (unsigned r = 0; r < 33; ++r)
            for (unsigned g = 0; g < 33; ++g)
                for (unsigned b = 0; b < 33; ++b) {
                    // Red is slowest here too: r = 1, g = 2, b = 3 is entry (33 + 2) · 33 + 3 =
                    // 1158, which starts at float 4632.
                    const float* p = e + 4 * ((r * 33 + g) * 33 + b);
                    memory->setValue(r, g, b, p[0], p[1], p[2]);
                }
        // The fixed seed repeats the same sequence on each run. Random points mostly fall between
        // lattice nodes, so interpolation is compared and not just the stored values.
        std::mt19937 random(66);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<float> pixels(4096 * 4);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = i % 4 == 3 ? 1.0f : unit(random);
        // Both transforms interpolate linearly over 33 points, so what is left between them comes
        // from writing the bake as text and reading it back.
        const std::vector<float> fromFile = bakeOCIOApply(file, pixels), fromMemory = bakeOCIOApply(memory, pixels);
        float largest = 0.0f;
        for (size_t i = 0; i < pixels.size(); ++i)
            largest = std::max(largest, std::fabs(fromFile[i] - fromMemory[i]));
        EXPECT_LE(largest, 1e-5f);
    }
}
#endif
