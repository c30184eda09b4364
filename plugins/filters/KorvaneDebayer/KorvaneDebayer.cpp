// Bilinear demosaicking of a bayer mosaic held in the red channel, unmirrored.

#include "platform/image/KPFilterRegistry.h"
#include "plugins/filters/common/KVDebayerFilter.h"
#include "plugins/filters/common/KVDebayerKernel.h"
#include "plugins/filters/common/KVFilterSupport.h"

namespace {

const QString kDebayerName = QStringLiteral("KorvaneDebayer");
// The blue sample's place in the 2 × 2 cell of patterns 0, 1 and 2.
constexpr int kDebayerOffsets[3][2] = {{0, 1}, {1, 1}, {1, 0}};

class KorvaneDebayer final : public KVDebayerFilter
{
public:
    KorvaneDebayer() : KVDebayerFilter(kDebayerName, kDebayerOffsets) {}

protected:
    std::shared_ptr<KPImage> demosaic(const std::shared_ptr<KPImage>& input, int blueX, int blueY) const override
    {
        // Red sits diagonally opposite the blue sample.
        return input->imageByApplyingSamplingKernel(
            std::make_shared<KVDebayerKernel>(KPDemosaicMethod::Bilinear, input->extent(), 1 - blueX, 1 - blueY));
    }
};

} // namespace

KV_IMAGE_UNIT_EXPORT void korvaneRegisterImageUnit(KPFilterRegistry* registry)
{
    kvRegisterDebayerFilter(
        registry, kDebayerName, [] { return std::make_shared<KorvaneDebayer>(); }, kDebayerOffsets);
}
