// Malvar–He–Cutler demosaicking of a bayer mosaic held in the red channel; the result is the
// vertical mirror of the demosaicked image within the input's extent.

#include "platform/core/KPValue.h"
#include "platform/image/KPFilterRegistry.h"
#include "plugins/filters/common/KVDebayerKernel.h"
#include "plugins/filters/common/KVFilterSupport.h"

namespace {

const QString kDebayerMHCName = QStringLiteral("KorvaneDebayerMHC");
// The red sample's place in the 2 × 2 cell of patterns 0, 1 and 2.
constexpr int kDebayerMHCOffsets[3][2] = {{1, 0}, {0, 0}, {0, 1}};

class KorvaneDebayerMHC final : public KPFilter
{
public:
    KorvaneDebayerMHC() : KPFilter(kDebayerMHCName)
    {
        declareInput(kKPFilterInputImageKey, kvImageAttributes());
        declareInput(QStringLiteral("inputBayerPattern"), kvPlainInput());
        setDefaults();
    }

    void setDefaults() override { setValueForKey(0, QStringLiteral("inputBayerPattern")); }

    static QVariantList patternOffsetsForPattern(const QVariant& pattern)
    {
        return kvDebayerPatternOffsets(pattern, kDebayerMHCOffsets);
    }

protected:
    std::shared_ptr<KPImage> makeOutputImage() const override
    {
        const auto input = inputImage();
        if (!input || input->extent().isEmpty() || input->extent().isInfinite())
            return nullptr;
        const QVariantList offsets = patternOffsetsForPattern(inputValue(QStringLiteral("inputBayerPattern")));
        const KPRect extent = input->extent().integral();
        const auto demosaicked = input->imageByApplyingSamplingKernel(std::make_shared<KVDebayerKernel>(
            KPDemosaicMethod::MalvarHeCutler, extent, offsets.at(0).toInt(), offsets.at(1).toInt()));
        // (x, y) goes to (x, height - y) within the extent.
        const auto mirror =
            KPAffineTransform::scale(1, -1).concatenated(KPAffineTransform::translation(0, 2 * extent.y + extent.height));
        return demosaicked->imageByApplyingTransform(mirror);
    }
};

} // namespace

KV_IMAGE_UNIT_EXPORT void korvaneRegisterImageUnit(KPFilterRegistry* registry)
{
    registry->registerFilter(kDebayerMHCName, [] { return std::make_shared<KorvaneDebayerMHC>(); },
                             {QStringLiteral("CICategoryColorAdjustment")});
    registry->registerClassOperation(kDebayerMHCName, QStringLiteral("patternOffsetsForPattern:"),
                                     [](const QVariantList& arguments) {
                                         return QVariant(KorvaneDebayerMHC::patternOffsetsForPattern(arguments.value(0)));
                                     });
}
