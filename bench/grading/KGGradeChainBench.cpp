// The extended CDL grade on a 3840 × 2160 float RGBA frame, all cores: per frame the proxy's
// filter parameters (a 33-point LUT) set on one "KorvaneExtendedCDL" chain and rendered by the
// image context, against a hand-written loop doing the same CDL and 32-point trilinear LUT over
// the same bands and threads, and against OpenColorIO's optimised CPU processor over the same
// bands; then the same with a slope changed before every frame, and the cost of the filter
// parameters with the LUT unchanged. Exits 1 when a goal is over.

#include "bench/KorvaneBenchGoal.h"
#include "bench/KorvaneBenchGrade.h"
#include "bench/grading/KGBenchGradeSetup.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "grading/model/formats/lut/KGIridasCubeLUT.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPImageContext.h"
#include "utilities/colour/KUFilterFactory.h"
#include "utilities/colour/KUTriple.h"

#if KORVANE_HAVE_OPENCOLORIO
#include "bench/KorvaneBenchOCIOGrade.h"
#endif
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kGradeWidth = 3840;
constexpr int kGradeHeight = 2160;
// The rows of a band in both baselines; the chain's own render is not given this number.
constexpr int kGradeBand = 16;
constexpr int kGradeCube = 32;
const float kGradeSlope[3] = {1.1f, 0.95f, 1.05f}, kGradeOffset[3] = {0.02f, -0.01f, 0.0f},
            kGradePower[3] = {0.9f, 1.1f, 1.0f};
constexpr float kGradeSaturation = 0.9f;

} // namespace

int main()
{
    // 3840 × 2160 × 4 = 33,177,600 floats, or 132,710,400 bytes for each of the two buffers. The
    // cast to size_t comes first, so the product is formed in that type.
    const size_t floats = size_t(kGradeWidth) * kGradeHeight * 4;
    QByteArray sourceData = kgBenchSourceFrame(kGradeWidth, kGradeHeight);
    // The baselines read the frame through this pointer, so sourceData must stay alive and
    // unchanged until they are done.
    const auto* source = reinterpret_cast<const float*>(sourceData.constData());
    std::vector<float> output(floats), expected(floats);
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    // A row is 3840 pixels of 16 bytes, 61,440 bytes without padding, which matches the offsets
    // the baselines compute by hand.
    const auto frame = KPImage::imageWithBitmap(sourceData, kGradeWidth, kGradeHeight, kGradeWidth * 16, KPPixelFormat::RGBAf);
    const KPRect rect{0, 0, double(kGradeWidth), double(kGradeHeight)};
    // The context gets the same number of threads as the baselines' bands, so the ratios compare
    // the work and not the core count.
    KPImageContext context(cores);

    KIDExtendedCDLGradeProxy proxy;
    const auto lut = kgBenchSetGrade(proxy, kGradeSlope, kGradeOffset, kGradePower, kGradeSaturation);
    if (!lut)
        return 2;
    const auto chain = KUFilterFactory::filterWithName(QStringLiteral("KorvaneExtendedCDL"));
    if (!chain)
        return 2;
    // The input image is set once, outside the timing; renderFrame changes only the grade's
    // parameters on the chain.
    chain->setValueForKey(kpObjectValue(frame), QStringLiteral("inputImage"));
    // The parameters are asked for and set again on every frame, so their cost is part of the
    // chain's figure. The chain is set up before outputImage() is asked for, as the render has to
    // see the current grade.
    auto renderFrame = [&] {
        const QVariantMap parameters = proxy.filterParameters();
        for (auto it = parameters.begin(); it != parameters.end(); ++it)
            chain->setValueForKey(it.value(), it.key());
        context.render(*chain->outputImage(), rect, output.data(), kGradeWidth * 16, KPPixelFormat::RGBAf);
    };
    const int runs = 5;
    // One untimed frame first, so that one-time work, such as the first touch of the output pages,
    // stays out of the measurement.
    renderFrame();
    const double ours = korvaneBenchFastest(runs, renderFrame);
    int frameNumber = 0;
    const double dragged = korvaneBenchFastest(runs, [&] {
        // The number goes up before it is used, so the red slope is 1.101, 1.102 and so on and a
        // run never repeats the grade of the one before. The proxy keeps the last slope
        // afterwards; the baselines read the constants and are not affected.
        const float slope = 1.1f + 0.001f * float(++frameNumber);
        proxy.setSlope(KURGBTriple::tripleWithRed(slope, kGradeSlope[1], kGradeSlope[2]));
        renderFrame();
    });

    const QByteArray cube = lut->lutDataOfSize(kGradeCube);
    const auto* cubeFloats = reinterpret_cast<const float*>(cube.constData());
    const double hand = korvaneBenchFastest(runs, [&] {
        const KorvaneBenchGrade grade{kGradeSlope, kGradeOffset, kGradePower, kGradeSaturation, false,
                                      1.0f,        0.0f,         1.0f,        cubeFloats,       kGradeCube};
        // Each band writes its own rows of the expected buffer, so the threads need no lock
        // between them.
        korvaneBenchBands(kGradeHeight, kGradeBand, cores, [&](int first, int rows) {
            korvaneBenchGradeLoop(source + size_t(first) * kGradeWidth * 4,
                                  expected.data() + size_t(first) * kGradeWidth * 4, size_t(rows) * kGradeWidth, grade);
        });
    });

    std::printf("frame %dx%d float RGBA, %d threads, bands of %d rows\n", kGradeWidth, kGradeHeight, cores, kGradeBand);
    std::printf("grade chain (filterParameters, KorvaneExtendedCDL, context): %.2f ms per frame\n", ours * 1e3);
    std::printf("grade chain with a slope changed before every frame: %.2f ms per frame\n", dragged * 1e3);
    std::printf("hand-written CDL + 32-point LUT loop: %.2f ms per frame\n", hand * 1e3);
    // The goals hold the unchanged grade's time; the figure with the moving slope is printed but
    // has no limit.
    bool ok = korvaneBenchGoal("grade chain / hand-written loop", ours / hand, "<=", 1.3);

#if KORVANE_HAVE_OPENCOLORIO
    namespace OCIO = OCIO_NAMESPACE;
    const auto group = korvaneBenchOCIOGrade(kGradeSlope, kGradeOffset, kGradePower, kGradeSaturation, cubeFloats, kGradeCube);
    // The processor is made once, before the timing, so the optimisation it does is not charged to
    // the frames.
    const auto cpu = OCIO::Config::CreateRaw()->getProcessor(group)->getOptimizedCPUProcessor(OCIO::OPTIMIZATION_DEFAULT);
    const double ocio = korvaneBenchFastest(runs, [&] {
        korvaneBenchBands(kGradeHeight, kGradeBand, cores, [&](int first, int rows) {
            // The apply below overwrites its input, so the source band is copied first. The source
            // frame stays intact for the next run, and the copy counts as part of the frame's
            // time.
            std::memcpy(expected.data() + size_t(first) * kGradeWidth * 4, source + size_t(first) * kGradeWidth * 4,
                        size_t(rows) * kGradeWidth * 16);
            OCIO::PackedImageDesc band(expected.data() + size_t(first) * kGradeWidth * 4, kGradeWidth, rows, 4);
            cpu->apply(band);
        });
    });
    std::printf("OpenColorIO optimised CPU processor (CDL + 32-point LUT): %.2f ms per frame\n", ocio * 1e3);
    ok &= korvaneBenchGoal("grade chain / OpenColorIO", ours / ocio, "<=", 1.6);
#else
    std::printf("OpenColorIO is not installed: its goal is not measured\n");
#endif

    // The filter parameters alone, with the LUT unchanged, against a proxy without a LUT.
    KIDExtendedCDLGradeProxy plain;
    // One call is too short to time well, so 2000 are timed together and divided out for the
    // printed microseconds: 4 ms for the loop would be 2 us a call.
    const int calls = 2000;
    const double withLUT = korvaneBenchFastest(runs, [&] {
        // Testing the result uses it, so the call cannot be dropped as dead code, and an empty map
        // stops the bench instead of yielding a fast time.
        for (int i = 0; i < calls; ++i)
            if (proxy.filterParameters().isEmpty())
                std::abort();
    });
    const double withoutLUT = korvaneBenchFastest(runs, [&] {
        for (int i = 0; i < calls; ++i)
            if (plain.filterParameters().isEmpty())
                std::abort();
    });
    std::printf("filterParameters: %.2f us with the LUT, %.2f us without\n", withLUT / calls * 1e6, withoutLUT / calls * 1e6);
    // The LUT does not change between these calls. Converting its table anew on each one would
    // make this ratio large, so the limit of 2 guards against that.
    ok &= korvaneBenchGoal("filterParameters with the LUT / without", withLUT / withoutLUT, "<=", 2.0);
    return ok ? 0 : 1;
}
