// Bilinear demosaicking of a bayer mosaic held in the red channel, unmirrored.

#include "platform/core/KPValue.h"
#include "platform/image/KPFilterRegistry.h"
#include "plugins/filters/common/KVDebayerKernel.h"
#include "plugins/filters/common/KVFilterSupport.h"

namespace {

const QString kDebayerName = QStringLiteral("KorvaneDebayer");
// The blue sample's place in the 2 × 2 cell of patterns 0, 1 and 2.
constexpr int kDebayerOffsets[3][2] = {{0, 1}, {1, 1}, {1, 0}};

class KorvaneDebayer final : public KPFilter
{
public:
    KorvaneDebayer() : KPFilter(kDebayerName)
    {
        declareInput(kKPFilterInputImageKey, kvImageAttributes());
        declareInput(QStringLiteral("inputBayerPattern"), kvPlainInput());
        setDefaults();
    }

    void setDefaults() override { setValueForKey(0, QStringLiteral("inputBayerPattern")); }

    static QVariantList patternOffsetsForPattern(const QVariant& pattern)
    {
        return kvDebayerPatternOffsets(pattern, kDebayerOffsets);
    }

protected:
    std::shared_ptr<KPImage> makeOutputImage() const override
    {
        const auto input = inputImage();
        if (!input || input->extent().isEmpty() || input->extent().isInfinite())
            return nullptr;
        const QVariantList offsets = patternOffsetsForPattern(inputValue(QStringLiteral("inputBayerPattern")));
        // Red sits diagonally opposite the blue sample.
        return input->imageByApplyingSamplingKernel(std::make_shared<KVDebayerKernel>(
            KPDemosaicMethod::Bilinear, input->extent(), 1 - offsets.at(0).toInt(), 1 - offsets.at(1).toInt()));
    }
};

} // namespace

KV_IMAGE_UNIT_EXPORT void korvaneRegisterImageUnit(KPFilterRegistry* registry)
{
    registry->registerFilter(kDebayerName, [] { return std::make_shared<KorvaneDebayer>(); },
                             {QStringLiteral("CICategoryColorAdjustment")});
    registry->registerClassOperation(kDebayerName, QStringLiteral("patternOffsetsForPattern:"),
                                     [](const QVariantList& arguments) {
                                         return QVariant(KorvaneDebayer::patternOffsetsForPattern(arguments.value(0)));
                                     });
}
