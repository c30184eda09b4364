// A render item's chain from the filter factory on a 3840 × 2160 float RGBA frame, all cores:
// the colour stand-in's extended CDL grade (a 32-point LUT), the render flip, the crop and the
// clip's horizontal flip, rendered by the image context, against a hand-written loop doing the
// same CDL, LUT, crop and mirror over the same bands of rows and threads.
#include "bench/media/KXRenderBench.h"

#include "bench/KorvaneBenchGoal.h"
#include "bench/KorvaneBenchGrade.h"
#include "bench/grading/KGBenchGradeSetup.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPImage.h"
#include "platform/image/KPImageContext.h"
#include "platform/rendering/KRExportSettings.h"
#include "platform/rendering/KRImportSettings.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRTimelineItem.h"
#include "shared/media/KXColorFilterProvider.h"
#include "shared/media/KXFilterFactory.h"
#include "utilities/colour/KUFilterFactory.h"
#include "utilities/values/KUExtensionRegistry.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Times one frame through a filter chain and through a plain loop that should give the same
// pixels, then passes only if the two agree closely and the chain's time stays within a set ratio.
// The chain is obtained from the shared filter factory, whose colour step is answered by a
// provider class declared in a bundle. That provider, the grade setup and the parameters all meet
// in one static proxy and one flag, so the flag and the grade are set before the factory is asked
// for anything. Both sides read one source buffer and write separate outputs, compared after the
// last round.
constexpr int kChainWidth = 3840;
constexpr int kChainHeight = 2160;
// Only the hand-written loop takes this value; the image context is not given it. If the two
// differ, the work is split differently on each side. 2160 rows make 135 bands.
constexpr int kChainBand = 16; // the image context's default
constexpr int kChainCube = 32;
// Both sides take their grade from these arrays and the saturation below, so a change here moves
// both alike.
const float kChainSlope[3] = {1.1f, 0.95f, 1.05f}, kChainOffset[3] = {0.02f, -0.01f, 0.0f},
            kChainPower[3] = {0.9f, 1.1f, 1.0f};
constexpr float kChainSaturation = 0.9f;

// Built on first use and shared: the bench writes the grade into it and the provider reads its
// parameters back.
KIDExtendedCDLGradeProxy& kxChainProxy()
{
    static KIDExtendedCDLGradeProxy proxy;
    return proxy;
}

// While the chain is measured, the colour provider's stand-in: the extended CDL chain with the
// proxy's parameters. Otherwise the library's colour provider.
bool kxChainStandIn = false;

// Both overrides test the same flag, so the filter and its parameters always come from the same
// source.
class KXRenderBenchColorProvider : public KXColorFilterProvider
{
    KP_OBJECT(KXRenderBenchColorProvider)
public:
    std::shared_ptr<KPFilter> filterForTimelineItem(const KRTimelineItem& item) override
    {
        return kxChainStandIn ? KUFilterFactory::filterWithName(QStringLiteral("KorvaneExtendedCDL"))
                              : KXColorFilterProvider::filterForTimelineItem(item);
    }
    QVariantMap filterParametersForTimelineItem(const KRTimelineItem& item) override
    {
        return kxChainStandIn ? kxChainProxy().filterParameters()
                              : KXColorFilterProvider::filterParametersForTimelineItem(item);
    }
};
KP_REGISTER_CLASS(KXRenderBenchColorProvider, KXColorFilterProvider);

// One source row graded into an output row read backwards (the clip's flip).
void kxHandRow(const float* source, float* output, const KorvaneBenchGrade& grade, float* scratch)
{
    // Grading goes to scratch first because the copy below reverses whole pixels: output pixel 0
    // takes graded pixel 3839, with its four channels still in order. Scratch must hold 3840 × 4 =
    // 15,360 floats.
    korvaneBenchGradeLoop(source, scratch, size_t(kChainWidth), grade);
    for (int x = 0; x < kChainWidth; ++x)
        std::copy_n(scratch + size_t(kChainWidth - 1 - x) * 4, 4, output + size_t(x) * 4);
}

} // namespace

// The class name in the bundle is a plain string and has to match the class registered above. The
// bench function does not call this itself.
void kxDeclareRenderBenchColorProvider()
{
    KPBundle::registerBundle(
        QStringLiteral("XandorackRenderBench"), QStringLiteral("com.korvane.bench.XandorackRenderBench"), QStringLiteral("1"),
        {{KUExtensionsKey,
          QVariantMap{{KXColorFilterProviderRole,
                       QVariantMap{{KUExtensionClassNameKey, QStringLiteral("KXRenderBenchColorProvider")}}}}}},
        true);
}

bool kxRenderChainBench()
{
    kxChainStandIn = true;
    const size_t floats = size_t(kChainWidth) * kChainHeight * 4;
    QByteArray sourceData = kgBenchSourceFrame(kChainWidth, kChainHeight);
    const auto* source = reinterpret_cast<const float*>(sourceData.constData());
    std::vector<float> output(floats), expected(floats);
    // A row is 3840 × 16 = 61,440 bytes, four 4-byte floats a pixel with no padding; the render
    // below uses the same stride.
    const auto frame = KPImage::imageWithBitmap(sourceData, kChainWidth, kChainHeight, kChainWidth * 16, KPPixelFormat::RGBAf);
    const KPRect rect{0, 0, double(kChainWidth), double(kChainHeight)};
    const KPImageContext context;
    // The hand-written loop gets the context's own thread count, so neither side has more workers.
    const int threads = context.numberOfThreads();

    const auto lut = kgBenchSetGrade(kxChainProxy(), kChainSlope, kChainOffset, kChainPower, kChainSaturation);
    if (!lut) {
        std::printf("no look lattice\n");
        return false;
    }
    // A render item of a clip flipped horizontally.
    auto playable = std::make_shared<KRPlayable>();
    playable->pixelWidth = kChainWidth;
    playable->pixelHeight = kChainHeight;
    const auto item = KRTimelineItem::initWithPlayable(playable);
    item->setImportSettings(std::make_shared<KRImportSettings>());
    auto settings = std::make_shared<KRExportSettings>();
    settings->setOutputMode(1);
    settings->setFlipMode(1);
    item->setExportSettings(settings);
    const auto factory = KXFilterFactory::sharedFactory();
    const std::shared_ptr<KPFilter> chain = factory->filterForTimelineItem(*item);
    // Without the flip's parameter the chain would lack the mirroring that the hand-written loop
    // does, and the pixels could not be compared.
    if (!chain || !factory->filterParametersForTimelineItem(*item).contains(QStringLiteral("flipTransform"))) {
        std::printf("no render chain\n");
        return false;
    }
    chain->setValueForKey(kpObjectValue(frame), kKRFilterInputKey_inputImage);
    // Parameters are fetched and set again on each call, so their cost is part of the chain's
    // time. A failed render aborts, since it would otherwise leave a meaninglessly short time.
    auto renderFrame = [&] {
        const QVariantMap parameters = factory->filterParametersForTimelineItem(*item);
        for (auto it = parameters.begin(); it != parameters.end(); ++it)
            chain->setValueForKey(it.value(), it.key());
        const auto image = kpObjectFromValue<KPImage>(chain->valueForKey(kKRFilterOutputKey_outputImage));
        if (!image || !context.render(*image, rect, output.data(), kChainWidth * 16, KPPixelFormat::RGBAf))
            std::abort();
    };

    // The grade below keeps a raw pointer into these bytes, so they must outlive each call of
    // handFrame.
    const QByteArray cube = lut->lutDataOfSize(kChainCube);
    const KorvaneBenchGrade grade{kChainSlope,
                                  kChainOffset,
                                  kChainPower,
                                  kChainSaturation,
                                  false,
                                  1.0f,
                                  0.0f,
                                  1.0f,
                                  reinterpret_cast<const float*>(cube.constData()),
                                  kChainCube};
    // Output row 0 comes from source row 2159. Bands write separate rows, so no lock is needed.
    auto handFrame = [&] {
        // Output row y (top first) is source row H − 1 − y (the render flip), read backwards.
        korvaneBenchBands(kChainHeight, kChainBand, threads, [&](int first, int rows) {
            // One row buffer per thread, so bands running at once do not overwrite each other's
            // graded pixels.
            thread_local std::vector<float> scratch;
            scratch.resize(size_t(kChainWidth) * 4);
            for (int y = first; y < first + rows; ++y)
                kxHandRow(source + size_t(kChainHeight - 1 - y) * kChainWidth * 4,
                          expected.data() + size_t(y) * kChainWidth * 4, grade, scratch.data());
        });
    };

    // Alternating rounds, so both sides see the same load.
    renderFrame();
    // Like the chain's call above, this run is untimed and keeps first-use costs out of the
    // rounds.
    handFrame();
    // Seconds, started far above any real time so that the first round replaces them.
    double ours = 1e9, hand = 1e9;
    for (int round = 0; round < 5; ++round) {
        ours = std::min(ours, korvaneBenchFastest(1, renderFrame));
        hand = std::min(hand, korvaneBenchFastest(1, handFrame));
    }
    float largest = 0.0f;
    for (size_t i = 0; i < floats; ++i)
        largest = std::max(largest, std::fabs(output[i] - expected[i]));
    std::printf("render chain on %dx%d float RGBA, %d threads, bands of %d rows: %.2f ms, hand-written %.2f ms, "
                "largest difference %.2g\n",
                kChainWidth, kChainHeight, threads, kChainBand, ours * 1e3, hand * 1e3, double(largest));
    bool ok = largest < 1e-3f;
    if (!ok)
        std::printf("the render chain's pixels differ from the hand-written loop's\n");
    kxChainStandIn = false;
    // With &= the goal is still measured and reported when the pixels differ. For example, 12 ms
    // against 10 ms gives 1.2 and meets it.
    ok &= korvaneBenchGoal("render item's chain on a 3840 x 2160 frame / hand-written loop", ours / hand, "<=", 1.5, "x");
    return ok;
}
