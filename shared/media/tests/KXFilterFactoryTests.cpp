// The chain of a timeline item: the providers' filters, the render flip, the crop and the
// clip's flip, with their parameters at the decoded size.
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
#include "shared/media/KXFilterFactory.h"
#include "shared/media/tests/KXMediaFactoryTestSupport.h"
#include "utilities/colour/KUFilterChainWrapper.h"
#include "utilities/colour/KUFilterFactory.h"
#include "utilities/values/KUExtensionRegistry.h"

#include <gtest/gtest.h>

namespace {

// Stand-ins of the two roles: one filter each with a value of its own and one they share.
class KXTestColorProvider : public KPObject, public KRFilterProviding
{
    // Lets the class be created by its name, as the extension registry knows providers by class
    // name alone.
    KP_OBJECT(KXTestColorProvider)
public:
    std::shared_ptr<KPFilter> filterForTimelineItem(const KRTimelineItem&) override
    {
        return KUFilterFactory::filterWithName(QStringLiteral("CIColorMatrix"));
    }
    QVariantMap filterParametersForTimelineItem(const KRTimelineItem&) override
    {
        // "colorOnly" proves that this provider was asked. "shared" is also set by the display
        // provider, with another value, so the merged result tells which of the two wins.
        return {{QStringLiteral("colorOnly"), 1}, {QStringLiteral("shared"), QStringLiteral("color")}};
    }
};
KP_REGISTER_CLASS(KXTestColorProvider, KPObject);

class KXTestDisplayProvider : public KPObject, public KRFilterProviding
{
    KP_OBJECT(KXTestDisplayProvider)
public:
    std::shared_ptr<KPFilter> filterForTimelineItem(const KRTimelineItem&) override
    {
        return KUFilterFactory::filterWithName(QStringLiteral("CIColorControls"));
    }
    QVariantMap filterParametersForTimelineItem(const KRTimelineItem&) override
    {
        return {{QStringLiteral("displayOnly"), 2}, {QStringLiteral("shared"), QStringLiteral("display")}};
    }
};
KP_REGISTER_CLASS(KXTestDisplayProvider, KPObject);

// The program's own declarations win over the library's; the registry reads them once, so every
// test that uses the fakes declares them first.
void kxDeclareFakeProviders()
{
    // A role's declaration is a map that holds the name of the class to create.
    const auto role = [](const char* name) { return QVariantMap{{KUExtensionClassNameKey, QLatin1String(name)}}; };
    KPBundle::registerBundle(
        QStringLiteral("KXFilterFactoryTests"), QStringLiteral("com.korvane.tests.filterFactory"), QStringLiteral("1"),
        {{KUExtensionsKey, QVariantMap{{KXColorFilterProviderRole, role("KXTestColorProvider")},
                                       {KXDisplaySettingsFilterProviderRole, role("KXTestDisplayProvider")}}}},
        true);
}

// An item with just what the factory's choices depend on: the picture's size, the bypass switch
// from the import settings, and output mode and flip from the export settings. No raw size is set,
// so the crop covers the whole picture unless a test adds one.
KRTimelineItemRef kxFilterTestItem(qint64 mode, bool bypass, qint64 flip, QSizeF size = {64, 32})
{
    auto playable = std::make_shared<KRPlayable>();
    playable->pixelWidth = qint64(size.width());
    playable->pixelHeight = qint64(size.height());
    auto item = KRTimelineItem::initWithPlayable(playable);
    auto import = std::make_shared<KRImportSettings>();
    import->setBypassFiltering(bypass);
    item->setImportSettings(import);
    auto settings = std::make_shared<KRExportSettings>();
    settings->setOutputMode(mode);
    settings->setFlipMode(flip);
    item->setExportSettings(settings);
    return item;
}

// Applies a transform taken from a parameter map to a point. A missing parameter would give a
// default-constructed transform, so the tests choose points whose expected place differs from
// where they began.
void kxMap(const QVariant& transform, double x, double y, double& outX, double& outY)
{
    transform.value<KPAffineTransform>().map(x, y, outX, outY);
}

} // namespace

TEST(KXFilterFactory, ChainsAndParametersOverEveryModeBypassAndFlip)
{
    // Has to run before the first lookup of a role, since a later declaration would no longer be
    // read. The assertion below stops the test if the fakes did not get in.
    kxDeclareFakeProviders();
    ASSERT_EQ(KUExtensionRegistry::sharedClassNameForRole(KXColorFilterProviderRole), QStringLiteral("KXTestColorProvider"));
    ASSERT_TRUE(KUExtensionRegistry::sharedInstanceForRole(KXColorFilterProviderRole));
    const std::shared_ptr<KXFilterFactory> factory = KXFilterFactory::sharedFactory();
    // Creating the class by name gives the shared factory too, and no second instance.
    EXPECT_EQ(KPClassRegistry::shared().createInstance(QStringLiteral("KXFilterFactory")), factory);
    for (qint64 mode = 0; mode <= 3; ++mode)
        for (bool bypass : {false, true})
            for (qint64 flip = 0; flip <= 3; ++flip) {
                // 4 modes × 2 bypass states × 4 flips are 32 combinations. The expected names and
                // keys are built up in chain order beside them.
                SCOPED_TRACE(QStringLiteral("mode %1 bypass %2 flip %3").arg(mode).arg(bypass).arg(flip).toStdString());
                const KRTimelineItemRef item = kxFilterTestItem(mode, bypass, flip);
                // The colour filter is left out in mode 2 and when filtering is bypassed. The
                // display filter depends on the mode alone, so bypassing leaves it in mode 0.
                const bool color = mode != 2 && !bypass;
                const bool display = mode == 0;
                QStringList names;
                QStringList keys{QStringLiteral("inputCropSizeRectangle")};
                if (color)
                    names << QStringLiteral("CIColorMatrix"), keys << QStringLiteral("colorOnly");
                if (display)
                    names << QStringLiteral("CIColorControls"), keys << QStringLiteral("displayOnly");
                // The render flip comes before the crop and the clip's own flip after it. Mode 1
                // without bypass and with flip 2 gives CIColorMatrix, CIAffineTransform, CICrop,
                // CIAffineTransform.
                if (mode != 0)
                    names << QStringLiteral("CIAffineTransform"), keys << QStringLiteral("renderFlipTransform");
                names << QStringLiteral("CICrop");
                if (flip != 0)
                    names << QStringLiteral("CIAffineTransform"), keys << QStringLiteral("flipTransform");
                // Both providers set this key but the merged map holds it once. With neither of
                // them it must be missing, which the comparison of the keys checks.
                if (color || display)
                    keys << QStringLiteral("shared");

                const auto chain = std::dynamic_pointer_cast<KUFilterChainWrapper>(factory->filterForTimelineItem(*item));
                ASSERT_TRUE(chain);
                EXPECT_EQ(kxChainNames(*chain), names);
                const QStringList exported = chain->inputParameterKeys();
                // Only the three keys that belong to the factory's own filters are looked for; the
                // fakes' made-up keys need not be inputs of the chain.
                for (const char* key : {"renderFlipTransform", "inputCropSizeRectangle", "flipTransform"})
                    EXPECT_EQ(exported.contains(QLatin1String(key)), keys.contains(QLatin1String(key))) << key;
                ASSERT_TRUE(chain->outputConnection());
                EXPECT_EQ(chain->outputConnection()->externalKey(), kKRFilterOutputKey_outputImage);

                const QVariantMap parameters = factory->filterParametersForTimelineItem(*item);
                QStringList got = parameters.keys();
                got.sort();
                // Order has no meaning for parameters, so both lists are sorted before they are
                // compared.
                keys.sort();
                EXPECT_EQ(got, keys);
                // In mode 0 without bypass both providers take part, and the display provider's
                // value replaces the colour provider's.
                if (display)
                    EXPECT_EQ(parameters.value(QStringLiteral("shared")).toString(), QStringLiteral("display"));
                else if (color)
                    EXPECT_EQ(parameters.value(QStringLiteral("shared")).toString(), QStringLiteral("color"));
            }
}

TEST(KXFilterFactory, FlipsMapPointsOfTheDecodedFrameAndRawPicturesAreCroppedToTheirArea)
{
    const std::shared_ptr<KXFilterFactory> factory = KXFilterFactory::sharedFactory();
    struct Case
    {
        qint64 flip;
        double x, y, expectedX, expectedY;
    };
    // Flip 1 maps x to 1920 - x, flip 2 maps y to 1080 - y and flip 3 does both. The point (100,
    // 80) under flip 2 goes to (100, 1000).
    const Case cases[] = {{1, 0, 0, 1920, 0},      {1, 1920, 1080, 0, 1080}, {2, 0, 0, 0, 1080},
                          {2, 100, 80, 100, 1000}, {3, 0, 0, 1920, 1080},    {3, 1920, 1080, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flip);
        const QVariantMap parameters =
            factory->finalTransformationFilterParametersForTimelineItem(*kxFilterTestItem(1, false, c.flip, {1920, 1080}));
        double x = 0, y = 0;
        kxMap(parameters.value(QStringLiteral("flipTransform")), c.x, c.y, x, y);
        EXPECT_DOUBLE_EQ(x, c.expectedX);
        EXPECT_DOUBLE_EQ(y, c.expectedY);
        // Mode 1 adds the render flip, which turns y into 1080 - y whatever the clip's flip: 20
        // becomes 1060 and x stays 10.
        kxMap(parameters.value(QStringLiteral("renderFlipTransform")), 10, 20, x, y);
        EXPECT_DOUBLE_EQ(x, 10);
        EXPECT_DOUBLE_EQ(y, 1060);
        // Without a raw size the crop starts at the origin and keeps the decoded size.
        EXPECT_EQ(parameters.value(QStringLiteral("inputCropSizeRectangle")).value<KPVector>(), KPVector(0, 0, 1920, 1080));
    }
    // A 4064 × 2144 picture centred in a 4096 × 2160 raw frame: (4096 - 4064) / 2 = 16 and (2160 -
    // 2144) / 2 = 8. The crop must start at that origin, or it would cut the wrong edge of the raw
    // frame.
    const KRTimelineItemRef raw = kxFilterTestItem(0, false, 0, {4064, 2144});
    raw->playable()->rawPixelWidth = 4096;
    raw->playable()->rawPixelHeight = 2160;
    raw->playable()->rawCropOriginX = 16;
    raw->playable()->rawCropOriginY = 8;
    const QVariantMap parameters = factory->finalTransformationFilterParametersForTimelineItem(*raw);
    EXPECT_EQ(parameters.value(QStringLiteral("inputCropSizeRectangle")).value<KPVector>(), KPVector(16, 8, 4064, 2144));
    EXPECT_FALSE(parameters.contains(QStringLiteral("renderFlipTransform")));
    // The ratios are 0.5 across and about 0.37 down, and 0.5 is used for both. The picture keeps
    // its shape and comes out 1080 rows high, more than the 800 asked for.
    EXPECT_EQ(KXFilterFactory::lastResizeTransformForInputSize({3840, 2160}, {1920, 800}), KPAffineTransform::scale(0.5, 0.5));
}

// A 64 × 32 frame with a marker in its bottom-left corner (y up), through each mode's chain:
// every output but playback is flipped vertically (the render flip), and the clip's flip moves
// the marker to the corners the transforms say.
TEST(KXFilterFactory, AMarkerEndsWhereTheTransformsPutIt)
{
    constexpr int w = 64, h = 32;
    // Zero bytes are black with zero alpha, so the marker's ones are the only thing to be found in
    // the output.
    QByteArray pixels(w * h * 4 * int(sizeof(float)), 0);
    auto* p = reinterpret_cast<float*>(pixels.data());
    // The buffer is top row first, so the image's bottom-left (y up) corner is the last row.
    for (int y = h - 4; y < h; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c)
                p[(y * w + x) * 4 + c] = 1.0f;
    const auto image = KPImage::imageWithBitmap(pixels, w, h, w * 4 * qsizetype(sizeof(float)), KPPixelFormat::RGBAf);
    ASSERT_TRUE(image);
    struct Case
    {
        qint64 mode, flip;
        bool right, top; // where the marker ends, y up
    };
    // In mode 0 just the clip's flip moves the marker. The other modes add the vertical render
    // flip, so mode 1 with flip 2 flips twice and the marker ends at the bottom left again.
    const Case cases[] = {{0, 0, false, false}, {0, 1, true, false}, {0, 2, false, true}, {0, 3, true, true},
                          {1, 0, false, true},  {2, 0, false, true}, {3, 1, true, true},  {1, 2, false, false}};
    const KPImageContext context(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("mode %1 flip %2").arg(c.mode).arg(c.flip).toStdString());
        // Bypassing filters leaves the providers out (none are declared in this process).
        const KRTimelineItemRef item = kxFilterTestItem(c.mode, true, c.flip, {w, h});
        const std::shared_ptr<KPFilter> filter = KXFilterFactory::sharedFactory()->filterForTimelineItem(*item);
        ASSERT_TRUE(filter);
        const QVariantMap parameters = KXFilterFactory::sharedFactory()->filterParametersForTimelineItem(*item);
        // The factory's parameters are set on the chain under the names they were returned with,
        // which ties the two methods together: a key the chain doesn't export would leave its
        // filter without its value.
        for (auto it = parameters.begin(); it != parameters.end(); ++it)
            filter->setValueForKey(it.value(), it.key());
        filter->setValueForKey(QVariant::fromValue(KPObjectRef(image)), kKRFilterInputKey_inputImage);
        const auto output = kpObjectFromValue<KPImage>(filter->valueForKey(kKRFilterOutputKey_outputImage));
        ASSERT_TRUE(output);
        // As large as the input and cleared, so a pixel that the render leaves out reads as dark.
        QByteArray rendered(pixels.size(), 0);
        ASSERT_TRUE(context.render(*output, KPRect{0, 0, w, h}, rendered.data(), w * 4 * qsizetype(sizeof(float)),
                                   KPPixelFormat::RGBAf));
        const auto* r = reinterpret_cast<const float*>(rendered.constData());
        // The marker is 4 × 4, so the samples sit one pixel in from the edges: row 1 or 30 and
        // column 1 or 62.
        const int row = c.top ? 1 : h - 2; // top row first in the buffer
        const int column = c.right ? w - 2 : 1;
        EXPECT_GT(r[(row * w + column) * 4], 0.5f);
        // The diagonally opposite corner has to stay dark, or a picture filled with white would
        // pass too.
        EXPECT_LT(r[((h - 1 - row) * w + (w - 1 - column)) * 4], 0.5f);
    }
}
