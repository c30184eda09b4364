// Malvar–He–Cutler demosaicking of a bayer mosaic held in the red channel; the result is the
// vertical mirror of the demosaicked image within the input's extent.

#include "platform/image/KPFilterRegistry.h"
#include "plugins/filters/common/KVDebayerFilter.h"
#include "plugins/filters/common/KVDebayerKernel.h"
#include "plugins/filters/common/KVFilterSupport.h"

namespace {

const QString kDebayerMHCName = QStringLiteral("KorvaneDebayerMHC");
// The red sample's place in the 2 × 2 cell of patterns 0, 1 and 2.
constexpr int kDebayerMHCOffsets[3][2] = {{1, 0}, {0, 0}, {0, 1}};

class KorvaneDebayerMHC final : public KVDebayerFilter
{
public:
    KorvaneDebayerMHC() : KVDebayerFilter(kDebayerMHCName, kDebayerMHCOffsets) {}

protected:
    std::shared_ptr<KPImage> demosaic(const std::shared_ptr<KPImage>& input, int redX, int redY) const override
    {
        const KPRect extent = input->extent().integral();
        const auto demosaicked = input->imageByApplyingSamplingKernel(
            std::make_shared<KVDebayerKernel>(KPDemosaicMethod::MalvarHeCutler, extent, redX, redY));
        // (x, y) goes to (x, height - y) within the extent.
        const auto mirror =
            KPAffineTransform::scale(1, -1).concatenated(KPAffineTransform::translation(0, 2 * extent.y + extent.height));
        return demosaicked->imageByApplyingTransform(mirror);
    }
};

} // namespace

KV_IMAGE_UNIT_EXPORT void korvaneRegisterImageUnit(KPFilterRegistry* registry)
{
    kvRegisterDebayerFilter(
        registry, kDebayerMHCName, [] { return std::make_shared<KorvaneDebayerMHC>(); }, kDebayerMHCOffsets);
}
