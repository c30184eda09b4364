/*
 * Checks the camera devices, their colour filters and the option controllers that turn import
 * items into commands. Devices are looked up by identifier in the shared manager and asked for
 * settings, filter names and filter parameters for a version whose clip the test has filled. The
 * development filter is run on small float pictures and compared with its input, with a Python
 * calculation and, where the build has it, with OpenColorIO. Clips and versions live in a library
 * made for each test, whereas the user defaults are shared by the process and have to be put back.
 */
#include "inputdevice/KIDImportItems.h"
#include "inputdevice/KIDInputDevice.h"
#include "inputdevice/KIDInputDeviceManager.h"
#include "inputdevice/KIDOptionsViewControllers.h"
#include "inputdevice/KIDTarnwickDevelopmentFilter.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/image/KPImageContext.h"
#include "platform/image/KPVideoMaths.h"
#include "platform/store/KPFetchRequest.h"
#include "platform/rendering/KRAlexaImportSettings.h"
#include "platform/rendering/KRPlayer.h"
#include "platform/rendering/KRArriRawImportSettings.h"
#include "platform/rendering/KRLumbrelImportSettings.h"
#include "platform/rendering/KRR3DImportSettings.h"
#include "utilities/colour/KUFilterFactory.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cmath>

#ifdef KORVANE_HAVE_OPENCOLORIO
#include <OpenColorIO/OpenColorIO.h>
namespace OCIO = OCIO_NAMESPACE;
#endif

namespace {

// Joined with the suffixes below to form full identifiers.
const QString kDevicePrefix = QStringLiteral("com.korvane.importPlugin.");

struct KIDDeviceRow
{
    const char* suffix;
    const char* name;
    // Expected both from the device itself and as className() of the settings it makes, so the two
    // cannot drift apart.
    const char* settingsClass;
    // Linear devices are the ones that need a development filter, so in the table this flag goes
    // together with the filter name.
    bool linear;
    const char* filter; // for a clip in colour space 1
};

} // namespace

TEST(KIDInputDevices, ManagerKnowsEveryDeviceOnce)
{
    const auto manager = KIDInputDeviceManager::sharedManager();
    const QStringList identifiers = manager->allInputDeviceIdentifiers();
    // The 17 camera devices and the generic one. Adding a device means changing this count and the
    // one below.
    EXPECT_EQ(identifiers.size(), 18);
    EXPECT_EQ(identifiers.last(), kDevicePrefix + QStringLiteral("generic"));
    // A set drops duplicates, so equal sizes mean that no identifier occurs twice.
    EXPECT_EQ(QSet<QString>(identifiers.begin(), identifiers.end()).size(), identifiers.size());
    EXPECT_EQ(manager->allInputDevices().size(), 17);
    // The generic device is reached through its own accessor and by identifier, so code that walks
    // this list does not meet it.
    for (const auto& device : manager->allInputDevices())
        EXPECT_NE(device, manager->genericInputDevice());
    // An unknown identifier gives null, so callers must test the result.
    EXPECT_FALSE(manager->inputDeviceForIdentifier(QStringLiteral("com.korvane.importPlugin.nothing")));
    EXPECT_FALSE(manager->inputDeviceCopyCommandWithIdentifier(QString()));
    EXPECT_TRUE(manager->inputDeviceCopyCommandWithIdentifier(kDevicePrefix + QStringLiteral("r3d")));
    for (const QString& identifier : identifiers) {
        const auto device = manager->inputDeviceForIdentifier(identifier);
        ASSERT_TRUE(device) << identifier.toStdString();
        EXPECT_EQ(device->identifier(), identifier);
        EXPECT_TRUE(device->scannerItem()) << identifier.toStdString();
        // The scanner item has to name the same device, as it is how scanned placeholders are tied
        // back to it.
        EXPECT_EQ(device->scannerItem()->inputDeviceIdentifier(), identifier);
    }
}

// A CinemaDNG clip's frames are scene-linear: its device develops them and shows them at video
// levels, and the player's bake of that chain (over log2(L) behind a shaper) agrees with the chain
// run per pixel on a ramp from 2^-12 to 32, neutral and tinted, with no step clipped below 32.
TEST(KIDInputDevices, LinearFramesShowAtVideoLevelsThroughThePlayersBake)
{
    KXLibraryFixture library;
    auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    auto version = library.insert<KXVideoVersion>(QStringLiteral("VideoVersion"));
    version->setVideoClip(clip);
    clip->setAsa(800);
    const auto device =
        KIDInputDeviceManager::sharedManager()->inputDeviceForIdentifier(kDevicePrefix + QStringLiteral("dng.blackmagic"));
    ASSERT_TRUE(device);
    const auto filter = device->colorFilterForVideoVersion(version, true);
    ASSERT_TRUE(filter);
    const QVariantMap parameters = device->colorFilterParametersForVideoVersion(version);
    // The device hands out name and value pairs, and the filter takes them by key. The input image
    // is set later in the same way, once per ramp.
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        filter->setValueForKey(it.value(), it.key());

    // 18 stops in sixteenths are 288 intervals, hence 289 samples. They run from 2^-12 up to 2^6,
    // and the monotonic check further down uses the part below 32.
    const int steps = 18 * 16 + 1; // sixteenths of a stop
    const struct
    {
        const char* name;
        // Factors per channel. In the tinted row green lies one stop and blue two stops below red,
        // so the three channels hit different cells of the bake at the same pixel.
        float tint[3];
    } rows[] = {{"neutral", {1.0f, 1.0f, 1.0f}}, {"tinted", {1.0f, 0.5f, 0.25f}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<float> ramp(size_t(steps) * 4);
        for (int i = 0; i < steps; ++i) {
            // Equal steps in stops, not in light: i = 192 gives 2^0 = 1.
            const float linear = std::exp2(-12.0f + float(i) / 16.0f);
            for (int k = 0; k < 3; ++k)
                ramp[size_t(i) * 4 + size_t(k)] = linear * row.tint[k];
            // Alpha stays at 1, and the comparisons below leave it out.
            ramp[size_t(i) * 4 + 3] = 1.0f;
        }
        // This constructor copies the bytes, so the image does not depend on the vector's memory.
        // The vector itself is still needed as the reference for the curve.
        const QByteArray bytes(reinterpret_cast<const char*>(ramp.data()), qsizetype(ramp.size() * sizeof(float)));
        filter->setValueForKey(kpObjectValue(KPImage::imageWithBitmap(bytes, steps, 1, steps * 4 * qsizetype(sizeof(float)),
                                                                      KPPixelFormat::RGBAf)),
                               QStringLiteral("inputImage"));
        const auto chained = filter->outputImage();
        ASSERT_TRUE(chained);
        std::shared_ptr<KPImage> source;
        std::vector<KPImageStep> chainSteps;
        // Takes the lazy chain apart into its source image and the steps applied to it, both
        // returned through the arguments.
        ASSERT_TRUE(chained->chainSteps(source, chainSteps));
        // Only the pointwise steps are collected, in chain order, because a table over colour can
        // stand in for nothing else. The order matters, as the bake runs them one after another.
        std::vector<std::shared_ptr<const KPPointwiseKernel>> kernels;
        for (const KPImageStep& step : chainSteps)
            if (step.kind == KPImageStep::Kind::Pointwise)
                kernels.push_back(step.kernel);
        // With no kernels the bake would have nothing to reproduce and the comparison would prove
        // nothing.
        ASSERT_FALSE(kernels.empty());
        const auto baked = KRPlayer::imageWithBakedSteps(source, kernels, true);
        ASSERT_TRUE(baked);

        std::vector<float> perPixel(ramp.size()), fromBake(ramp.size());
        KPImageContext context(1);
        // The chain and the bake are rendered over the same rectangle in the same float format, so
        // index i means the same sample in both results.
        ASSERT_TRUE(context.render(*chained, KPRect{0, 0, double(steps), 1}, perPixel.data(),
                                   steps * 4 * qsizetype(sizeof(float)), KPPixelFormat::RGBAf));
        ASSERT_TRUE(context.render(*baked, KPRect{0, 0, double(steps), 1}, fromBake.data(),
                                   steps * 4 * qsizetype(sizeof(float)), KPPixelFormat::RGBAf));
        double worst = 0.0;
        for (int i = 0; i < steps; ++i)
            for (int k = 0; k < 3; ++k) {
                // Four floats per pixel, so at - 4 is the same channel of the previous sample.
                const size_t at = size_t(i) * 4 + size_t(k);
                // The development at its defaults leaves the values: the chain is V(L).
                ASSERT_NEAR(perPixel[at], kpVideoCurve(ramp[at]), 1e-5) << i << " " << k;
                // Gathered over all samples and checked once after the loop, so a failure reports
                // the largest error and not the first one.
                worst = std::max(worst, std::abs(double(fromBake[at]) - double(perPixel[at])));
                // Looks only at samples inside the range. The tinted ramp starts lower, with blue
                // at 2^-14, and its first samples are left out until the previous one reaches
                // 2^-12.
                if (i > 0 && ramp[at - 4] >= 1.0f / 4096.0f && ramp[at] < 32.0f) {
                    EXPECT_LT(fromBake[at], 1.0f) << i << " " << k;
                    // Strictly rising values show that no two neighbouring steps were merged by
                    // the table.
                    EXPECT_GT(fromBake[at], fromBake[at - 4]) << i << " " << k;
                }
            }
        // 33 points over 18 stops are 0.5625 stops apart; in the cell from 0.59 to 0.88, which
        // holds the knee (0.64), the shoulder bends enough that interpolation errs by 3.6 of 255
        // at L = 0.71 (the same in python3 from the curve alone); every other cell stays within 2.
        EXPECT_LE(worst, 4.0 / 255.0);
        // Printed in the same unit as the limit above, so a growing error can be seen in the
        // output before it reaches 4 of 255.
        std::printf("%s ramp baked: largest difference %.2f of 255\n", row.name, worst * 255.0);
    }
}

// Per device: name, settings class, settings per output mode with and without a base, the
// linear flag and the colour filter with its parameters.
TEST(KIDInputDevices, DeviceTable)
{
    KXLibraryFixture library;
    auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    auto version = library.insert<KXVideoVersion>(QStringLiteral("VideoVersion"));
    version->setVideoClip(clip);
    // Must be set before the loop, because the ALEXA filter depends on it: the end of this test
    // shows that 0 gives none.
    clip->setColorSpace(1);
    clip->setAsa(800);
    clip->setWhitepointKelvin(5600);
    clip->setWhitepointCCShift(2);
    // The width decides the R3D decode mode that is expected further down.
    clip->setPixelWidth(4096);
    clip->setPixelHeight(2160);

    // Not the full set of devices, but at least one for each settings class and each kind of
    // filter named here.
    const QList<KIDDeviceRow> rows = {
        {"arri.alexa", "ARRI ALEXA", "KRAlexaImportSettings", false, "KorvaneAlexaFennick"},
        {"arri.amira", "ARRI AMIRA", "KRAlexaImportSettings", false, "KorvaneAlexaFennick"},
        {"arri.arriraw", "ARRIRAW", "KRArriRawImportSettings", false, "KorvaneAlexaFennick"},
        {"r3d", "RED", "KRR3DImportSettings", false, ""},
        {"canon.c300", "Canon C300", "KRLumbrelImportSettings", false, ""},
        {"sony.f55", "Sony F55", "KRLumbrelImportSettings", false, ""},
        {"canon", "Canon DSLR", "KRImportSettings", false, ""},
        {"gopro.hero", "GoPro HERO", "KRImportSettings", false, ""},
        {"qtake", "QTake", "KRImportSettings", false, ""},
        {"dng.blackmagic", "Blackmagic", "KRImportSettings", true, "KorvaneTarnwickDevelopment"},
        {"canon.magicLantern.raw", "Magic Lantern RAW", "KRImportSettings", true, "KorvaneTarnwickDevelopment"},
        {"generic", "Generic", "KRImportSettings", false, ""},
    };
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // These stored values differ from what the other output modes are expected to give, so the
    // loop can tell that mode 0 follows them and modes 1 to 3 do not.
    defaults.setBool(true, QStringLiteral("playbackBypassFiltering"));
    defaults.setBool(true, QStringLiteral("playbackBypassLinearization"));
    defaults.setInteger(4, QStringLiteral("arriRawVideoDecodeMode"));
    defaults.setInteger(12345, QStringLiteral("r3dVideoDecodeMode")); // no mode: full premium
    for (const KIDDeviceRow& row : rows) {
        SCOPED_TRACE(row.suffix);
        // The shared manager returns the same device set for all tests, so nothing is changed on
        // the device here.
        const auto device =
            KIDInputDeviceManager::sharedManager()->inputDeviceForIdentifier(kDevicePrefix + QLatin1String(row.suffix));
        ASSERT_TRUE(device);
        EXPECT_EQ(device->name(), QLatin1String(row.name));
        EXPECT_EQ(device->importSettingsClass(), QLatin1String(row.settingsClass));
        EXPECT_EQ(device->inputIsInLinearColorSpace(), row.linear);
        // The null base makes the device build the settings from nothing. Bases are tried after
        // the table.
        for (int mode = 0; mode <= 3; ++mode) {
            const auto settings = device->importSettingsForVersion(version, mode, nullptr);
            ASSERT_TRUE(settings);
            EXPECT_EQ(settings->className(), QLatin1String(row.settingsClass));
            // With the switch stored as true, mode 0 bypasses filtering and the other three modes
            // do not.
            EXPECT_EQ(settings->bypassFiltering(), mode == 0);
            // The casts pick the checks that fit the class, so a row with plain KRImportSettings
            // is tested for the class name and the filtering switch alone.
            if (auto alexa = std::dynamic_pointer_cast<KRAlexaImportSettings>(settings)) {
                EXPECT_EQ(alexa->colorSpace(), 1);
                EXPECT_EQ(alexa->bypassLinearization(), mode == 0);
            }
            // Mode 0 takes the stored 4, mode 2 has the fixed value 2, and modes 1 and 3 use 0.
            if (auto arri = std::dynamic_pointer_cast<KRArriRawImportSettings>(settings))
                EXPECT_EQ(arri->videoDecodeMode(), mode == 0 ? 4 : mode == 2 ? 2 : 0);
            if (auto r3d = std::dynamic_pointer_cast<KRR3DImportSettings>(settings))
                // 4096 wide: an eighth is 512, the smallest decode at 512 or more.
                EXPECT_EQ(r3d->videoDecodeMode(), mode == 2 ? KRR3DImportSettings::kDecodeModeEighthGood
                                                            : KRR3DImportSettings::kDecodeModeFullPremium);
        }
        // For rows with an empty filter this also accepts a null string, as Qt compares the two as
        // equal.
        EXPECT_EQ(device->colorFilterNameForVideoVersion(version), QLatin1String(row.filter));
        const QVariantMap parameters = device->colorFilterParametersForVideoVersion(version);
        // The order of these branches matters: dng.blackmagic is linear as well, so its suffix has
        // to be tested before the general linear branch, which expects white balance parameters.
        if (QLatin1String(row.filter) == QLatin1String("KorvaneAlexaFennick")) {
            // The clip's white point is set but must not appear here. The maps are compared whole,
            // so an extra key fails too.
            EXPECT_EQ(parameters, (QVariantMap{{"inputASA", 800.0}}));
            EXPECT_TRUE(device->colorFilterForVideoVersion(version, true)); // the unit of the build's Filters folder
        } else if (QLatin1String(row.suffix).startsWith(QLatin1String("dng."))) {
            // White balanced in the CinemaDNG frame source already.
            EXPECT_EQ(parameters, (QVariantMap{{"inputCameraASA", 800.0}}));
            EXPECT_TRUE(device->colorFilterForVideoVersion(version, true));
        } else if (row.linear) {
            // The white point of the clip is passed on as 5600 and 2, since for this device the
            // filter does the balancing.
            EXPECT_EQ(parameters,
                      (QVariantMap{{"inputCameraASA", 800.0}, {"inputCameraWhiteBalance", 5600.0}, {"inputCameraTint", 2.0}}));
            EXPECT_TRUE(device->colorFilterForVideoVersion(version, true));
        } else {
            EXPECT_TRUE(parameters.isEmpty());
            // Without a filter name there is no filter object, and callers have to accept null.
            EXPECT_FALSE(device->colorFilterForVideoVersion(version, true));
        }
    }
    // A LogC base keeps the Rec. 709 clip's colour space; a base of another class is not used.
    const auto alexa =
        KIDInputDeviceManager::sharedManager()->inputDeviceForIdentifier(kDevicePrefix + QStringLiteral("arri.alexa"));
    // Both values differ from what the device gives without a base in mode 1, which makes it
    // visible which of them is taken over.
    auto base = std::make_shared<KRAlexaImportSettings>();
    base->setColorSpace(0);
    base->setBypassLinearization(true);
    auto fromBase = std::dynamic_pointer_cast<KRAlexaImportSettings>(alexa->importSettingsForVersion(version, 1, base));
    // The colour space comes from the clip (1) and not from the base (0), while the linearization
    // switch on the next line is kept from the base.
    EXPECT_EQ(fromBase->colorSpace(), 1);
    EXPECT_TRUE(fromBase->bypassLinearization());
    auto fromOther = std::dynamic_pointer_cast<KRAlexaImportSettings>(
        alexa->importSettingsForVersion(version, 1, std::make_shared<KRR3DImportSettings>()));
    // False is also the result for mode 1 with no base at all, so a base of the wrong class is
    // treated as if none were given.
    EXPECT_FALSE(fromOther->bypassLinearization());
    // ALEXA colour space 0: no filter.
    clip->setColorSpace(0);
    EXPECT_TRUE(alexa->colorFilterNameForVideoVersion(version).isEmpty());
    // Removes the keys instead of writing false or 0, so that later tests in the process see the
    // built-in defaults again.
    for (const char* key :
         {"playbackBypassFiltering", "playbackBypassLinearization", "arriRawVideoDecodeMode", "r3dVideoDecodeMode"})
        defaults.removeObjectForKey(QLatin1String(key));
}

TEST(KIDInputDevices, OptionControllersMakeOneCommandPerItem)
{
    const auto device =
        KIDInputDeviceManager::sharedManager()->inputDeviceForIdentifier(kDevicePrefix + QStringLiteral("gopro.hero"));
    const auto import = device->newImportOptionsController();
    const auto copy = device->newCopyOptionsController();
    // A new controller starts from the static default configuration.
    EXPECT_EQ(copy->options()->dictionaryRepresentation(), KIDCopyOptionsViewController::defaultConfiguration());
    // Default-constructed items are enough, because only the number of commands and their options
    // are examined.
    QList<KIDClipImportItemRef> items = {std::make_shared<KIDClipImportItem>(), std::make_shared<KIDClipImportItem>(),
                                         std::make_shared<KIDClipImportItem>()};
    import->setImportItems(items);
    copy->setImportItems(items);
    EXPECT_EQ(import->commands().size(), 3);
    EXPECT_EQ(copy->commands().size(), 3);
    // Changed after the items were set and after commands() was called once, so the commands have
    // to be made from the options as they are at the time of the call.
    copy->options()->setDictionaryRepresentation({{"copySidecarFiles", false}, {"kept", 3}});
    // Keys the options do not know are kept, so a stored dictionary does not lose entries by
    // passing through here.
    EXPECT_EQ(copy->options()->dictionaryRepresentation().value("kept"), 3);
    // value(1) gives null when the list is too short, and the ASSERT below turns that into a clean
    // failure.
    auto command = std::dynamic_pointer_cast<KIDLayoutCopyCommand>(copy->commands().value(1));
    ASSERT_TRUE(command);
    EXPECT_FALSE(command->copySidecarFiles());
}

namespace {

// Runs the development filter on a 16 × 16 RGBA float picture and returns the result in the same
// layout. The input must hold 16 × 16 × 4 = 1024 floats, as the size is fixed in the calls below.
std::vector<float> kidDevelop(const QVariantMap& parameters, const std::vector<float>& pixels)
{
    auto filter = KUFilterFactory::filterWithName(QStringLiteral("KorvaneTarnwickDevelopment"));
    EXPECT_TRUE(filter);
    // ASSERT is not available in a function that returns a value, so an empty vector signals the
    // failure and the callers compare sizes before they index.
    if (!filter)
        return {};
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        filter->setValueForKey(it.value(), it.key());
    QByteArray bytes(reinterpret_cast<const char*>(pixels.data()), qsizetype(pixels.size() * sizeof(float)));
    // A row takes 16 pixels of 4 floats with 4 bytes each, which is 256 bytes or 16 * 16.
    filter->setValueForKey(kpObjectValue(KPImage::imageWithBitmap(bytes, 16, 16, 16 * 16, KPPixelFormat::RGBAf)),
                           QStringLiteral("inputImage"));
    std::vector<float> out(pixels.size());
    KPImageContext context(1);
    EXPECT_TRUE(context.render(*filter->outputImage(), KPRect{0, 0, 16, 16}, out.data(), 16 * 16, KPPixelFormat::RGBAf));
    return out;
}

// Makes 256 different colours between 0 and 1. Pixel 17, for example, is column 1 of row 1 and
// gets about 0.07, 0.073 and 0.283.
std::vector<float> kidLinearRamp()
{
    std::vector<float> pixels(16 * 16 * 4);
    for (int i = 0; i < 256; ++i) {
        pixels[size_t(i) * 4 + 0] = 0.01f + 0.9f * float(i % 16) / 15.0f;
        pixels[size_t(i) * 4 + 1] = 0.02f + 0.8f * float(i / 16) / 15.0f;
        // Multiplying by 7 shuffles the sixteen blue levels along a row, so that blue does not
        // simply rise with red: columns 0, 1, 2 and 3 take levels 0, 7, 14 and 5.
        pixels[size_t(i) * 4 + 2] = 0.05f + 0.5f * float((i * 7) % 16) / 15.0f;
        pixels[size_t(i) * 4 + 3] = 1.0f;
    }
    return pixels;
}

} // namespace

TEST(KIDDevelopmentFilter, DefaultsLeaveThePictureUnchanged)
{
    const std::vector<float> pixels = kidLinearRamp();
    // Two ways of asking for no exposure change are covered: 0, which counts as not set, and 800,
    // which equals the camera's value and gives a gain of 800 / 800 = 1. The blur, haze and
    // dissolve values in the last map must not alter the picture either.
    for (const QVariantMap& parameters : {QVariantMap{}, QVariantMap{{"inputCameraASA", 800}, {"inputExposure", 0}},
                                          QVariantMap{{"inputCameraASA", 800},
                                                      {"inputExposure", 800},
                                                      {"inputShadowsBlur", 3},
                                                      {"inputHazeIntensity2", 1},
                                                      {"inputDissolveTime", 2}}}) {
        const std::vector<float> out = kidDevelop(parameters, pixels);
        // Stops here when the filter is missing and the result is empty.
        ASSERT_EQ(out.size(), pixels.size());
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], pixels[i], 1e-6) << i;
    }
}

// The Bradford matrix as python3 computes it from the published cone matrix, the same white
// and the Rec. 709 primaries; below 4000 K the daylight locus holds at 4000 K.
TEST(KIDDevelopmentFilter, WhiteAdaptationMatchesPython)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is missing";
    // Turns the temperature into a daylight chromaticity, moves it along v by a thousandth per
    // unit of tint, and scales the cone responses of that white to those of the target white. The
    // nine matrix entries are printed row by row with twelve decimals, enough for the tolerance of
    // 1e-9 below.
    const char* script = R"(
import sys
T, tint = min(max(float(sys.argv[1]), 4000.0), 25000.0), float(sys.argv[2])
x = (-4.6070e9/T**3 + 2.9678e6/T**2 + 0.09911e3/T + 0.244063) if T <= 7000 else (-2.0064e9/T**3 + 1.9018e6/T**2 + 0.24748e3/T + 0.237040)
y = -3*x*x + 2.870*x - 0.275
d = -2*x + 12*y + 3
u, v = 4*x/d, 6*y/d + tint/1000
e = 2*u - 8*v + 4
wx, wy = 3*u/e, 2*v/e
def mul(a, b): return [[sum(a[i][k]*b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]
def vec(a, v): return [sum(a[i][k]*v[k] for k in range(3)) for i in range(3)]
def inv(m):
    a,b,c,d,e_,f,g,h,i = m[0]+m[1]+m[2]
    det = a*(e_*i-f*h) - b*(d*i-f*g) + c*(d*h-e_*g)
    return [[(e_*i-f*h)/det, (c*h-b*i)/det, (b*f-c*e_)/det], [(f*g-d*i)/det, (a*i-c*g)/det, (c*d-a*f)/det], [(d*h-e_*g)/det, (b*g-a*h)/det, (a*e_-b*d)/det]]
B = [[0.8951, 0.2664, -0.1614], [-0.7502, 1.7135, 0.0367], [0.0389, -0.0685, 1.0296]]
M = [[0.4124564, 0.3575761, 0.1804375], [0.2126729, 0.7151522, 0.0721750], [0.0193339, 0.1191920, 0.9503041]]
src, dst = vec(B, [wx/wy, 1, (1-wx-wy)/wy]), vec(B, [0.95047, 1.0, 1.08883])
S = [[dst[0]/src[0], 0, 0], [0, dst[1]/src[1], 0], [0, 0, dst[2]/src[2]]]
R = mul(inv(M), mul(mul(inv(B), mul(S, B)), M))
print(' '.join('%.12f' % R[i][j] for i in range(3) for j in range(3)))
)";
    // The first temperature lies below the limit and is raised to 4000, the second uses the
    // formula up to 7000 and the third the one above it. The tints cover zero and both signs.
    for (const auto& [kelvin, tint] : {std::pair{3200.0, 0.0}, std::pair{5600.0, 3.0}, std::pair{9000.0, -2.0}}) {
        QProcess process;
        // Arguments after the script of -c arrive as sys.argv[1] and sys.argv[2].
        process.start(python,
                      {QStringLiteral("-c"), QString::fromLatin1(script), QString::number(kelvin), QString::number(tint)});
        // Also false when the process could not be started, so both cases end here.
        ASSERT_TRUE(process.waitForFinished(30000));
        const QStringList numbers =
            QString::fromLatin1(process.readAllStandardOutput()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A script that stopped with an error prints no numbers to standard output and is caught
        // by this count.
        ASSERT_EQ(numbers.size(), 9);
        // Indexed as row × 3 + column, the same order in which the script prints.
        const auto matrix = KIDTarnwickDevelopmentFilter::whiteAdaptationMatrix(kelvin, tint);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(matrix[size_t(i)], numbers[i].toDouble(), 1e-9) << kelvin << " " << i;
    }
}

#ifdef KORVANE_HAVE_OPENCOLORIO
// Gain, slopes and offsets, contrast about 0.18 and saturation against OpenColorIO's
// transforms on a linear 16 × 16 picture.
TEST(KIDDevelopmentFilter, AgreesWithOpenColorIO)
{
    // Exposure 1600 at a camera value of 800 is a gain of 2. The three contrast factors differ
    // from each other, so leaving one out would be noticed.
    const double asa = 800, exposure = 1600, contrast2 = 1.2, soft = 0.9, soft2 = 1.1, saturation = 0.7;
    const double kelvin = 5000, tint = 1.5;
    const QVariantMap parameters = {{"inputCameraASA", asa},
                                    {"inputExposure", exposure},
                                    {"inputContrast2", contrast2},
                                    {"inputSoftContrast", soft},
                                    {"inputSoftContrast2", soft2},
                                    {"inputSaturation", saturation},
                                    {"inputSaturation2", saturation},
                                    {"inputCameraWhiteBalance", kelvin},
                                    {"inputCameraTint", tint},
                                    {"inputSlopeR", 1.1},
                                    {"inputSlopeG", 0.95},
                                    {"inputSlopeB", 1.0},
                                    {"inputOffsetR", 0.01},
                                    {"inputOffsetG", 0.0},
                                    {"inputOffsetB", 0.02}};
    std::vector<float> pixels = kidLinearRamp();
    // Has to run before the reference, which overwrites the pixels vector in place.
    const std::vector<float> ours = kidDevelop(parameters, pixels);

    auto group = OCIO::GroupTransform::Create();
    // Comes from the filter's own function, so this test says nothing about the matrix itself. The
    // Python comparison covers that, and here it only brings both sides to the same white.
    const auto white = KIDTarnwickDevelopmentFilter::whiteAdaptationMatrix(kelvin, tint);
    // The nine values are placed row by row in a 4 × 4 matrix whose last row and column leave
    // alpha alone.
    double m44[16] = {white[0], white[1], white[2], 0, white[3], white[4], white[5], 0,
                      white[6], white[7], white[8], 0, 0,        0,        0,        1};
    auto adapt = OCIO::MatrixTransform::Create();
    adapt->setMatrix(m44);
    // Transforms run in the order they are appended: white, gain, slope and offset, contrast,
    // saturation. The order is part of what is tested, as offset and contrast do not commute with
    // the others.
    group->appendTransform(adapt);
    auto gain = OCIO::ExposureContrastTransform::Create();
    gain->setStyle(OCIO::EXPOSURE_CONTRAST_LINEAR);
    // The transform takes stops, so the gain of 2 becomes log2(1600 / 800) = 1.
    gain->setExposure(std::log2(exposure / asa));
    group->appendTransform(gain);
    auto slopeOffset = OCIO::MatrixTransform::Create();
    const double so[16] = {1.1, 0, 0, 0, 0, 0.95, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1};
    const double offset[4] = {0.01, 0.0, 0.02, 0};
    slopeOffset->setMatrix(so);
    // Added after the matrix, so red becomes 1.1 × R + 0.01.
    slopeOffset->setOffset(offset);
    group->appendTransform(slopeOffset);
    auto contrast = OCIO::ExposureContrastTransform::Create();
    contrast->setStyle(OCIO::EXPOSURE_CONTRAST_LINEAR);
    // 1.2 × 0.9 × 1.1 = 1.188, used as a power about the pivot below: 0.18 stays, and 0.36 becomes
    // 0.18 × 2^1.188, about 0.41.
    contrast->setContrast(contrast2 * soft * soft2);
    contrast->setPivot(0.18);
    group->appendTransform(contrast);
    double sat[16];
    double satOffset[4];
    const double luma[3] = {0.2126, 0.7152, 0.0722};
    // Fills both arrays. Each output mixes 70 percent of its channel with 30 percent of the luma,
    // so the red entry for red is 0.3 × 0.2126 + 0.7, about 0.764.
    OCIO::MatrixTransform::Sat(sat, satOffset, saturation, luma);
    auto saturate = OCIO::MatrixTransform::Create();
    saturate->setMatrix(sat);
    saturate->setOffset(satOffset);
    group->appendTransform(saturate);
    // Describes the vector's own memory without copying it, so apply() leaves the reference result
    // in pixels.
    OCIO::PackedImageDesc image(pixels.data(), 16, 16, 4);
    OCIO::Config::CreateRaw()->getProcessor(group)->getDefaultCPUProcessor()->apply(image);
    // Checked first, since a missing filter gives an empty result.
    ASSERT_EQ(ours.size(), pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_NEAR(ours[i], pixels[i], 1e-4) << i;
}
#endif

// Import switches: a version stamped under an import option that is off loses that part of
// its clip's general information in the saved library; the defaults keep everything.
TEST(KIDInputDevices, ImportSwitchesClearTheClipsCameraOrSceneFields)
{
    struct Case
    {
        // An option that is absent from the map counts as on: the second case names the camera
        // option alone and still keeps the scene fields.
        QVariantMap options;
        bool keepsCamera;
        bool keepsScene;
    };
    const Case cases[] = {{KIDImportOptionsViewController::defaultConfiguration(), true, true},
                          {{{kKIDImportCameraMetadataOption, false}}, false, true},
                          {{{kKIDImportSceneShotTakeOption, false}}, true, false}};
    for (const Case& entry : cases) {
        // A library for each case, so that the fetch below finds exactly one clip.
        KXLibraryFixture library;
        auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        auto version = library.insert<KXVideoVersion>(QStringLiteral("VideoVersion"));
        version->setVideoClip(clip);
        // Both groups are filled completely before stamping, so a field that is empty afterwards
        // was cleared by the command. Camera to white point form the camera group, and scene, shot
        // and take the other.
        clip->setCamera(QStringLiteral("A-cam"));
        clip->setLens(QStringLiteral("32mm"));
        clip->setFStop(2.8);
        clip->setShutter(172.8);
        clip->setAsa(800);
        clip->setWhitepointKelvin(5600);
        clip->setScene(QStringLiteral("12"));
        clip->setShot(QStringLiteral("B"));
        clip->setTake(QStringLiteral("3"));
        KIDImportOptionsViewController options(QStringLiteral("com.korvane.importPlugin.test"));
        options.options()->setDictionaryRepresentation(entry.options);
        // One item yields one command, which makes first() below valid.
        options.setImportItems({std::make_shared<KIDClipImportItem>()});
        // Takes the version but clears fields on the clip it belongs to, so the link set above is
        // required.
        options.commands().first()->stampVideoVersion(version);
        // Reopening makes the checks read what was saved and not what is still in memory. The clip
        // is fetched again, because the earlier references belong to the library as it was before.
        library.reopen();

        const QList<KPManagedObjectRef> clips =
            library.context->executeFetchRequest(KPFetchRequest(QStringLiteral("VideoClip")));
        ASSERT_EQ(clips.size(), 1);
        const auto saved = std::dynamic_pointer_cast<KXVideoClip>(clips.first());
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->camera().isEmpty(), !entry.keepsCamera);
        EXPECT_EQ(saved->lens().isEmpty(), !entry.keepsCamera);
        // A cleared number has no value at all, which keeps it apart from a camera that recorded
        // 0.
        EXPECT_EQ(saved->fStop().has_value(), entry.keepsCamera);
        EXPECT_EQ(saved->shutter().has_value(), entry.keepsCamera);
        EXPECT_EQ(saved->asa().has_value(), entry.keepsCamera);
        EXPECT_EQ(saved->whitepointKelvin().has_value(), entry.keepsCamera);
        EXPECT_EQ(saved->scene(), entry.keepsScene ? QStringLiteral("12") : QString());
        EXPECT_EQ(saved->shot().isEmpty(), !entry.keepsScene);
        EXPECT_EQ(saved->take().isEmpty(), !entry.keepsScene);
    }
}
