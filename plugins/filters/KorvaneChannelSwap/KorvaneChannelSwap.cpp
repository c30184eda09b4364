// Mode 0 exchanges red and blue; mode 1 makes the picture opaque.

#include "platform/core/KPValue.h"
#include "platform/image/KPFilterRegistry.h"
#include "plugins/filters/common/KVFilterSupport.h"

#include <utility>

namespace {

// Registration and the constructor both use this name, so the factory is registered under the name
// the filter itself carries.
const QString kChannelSwapName = QStringLiteral("KorvaneChannelSwap");

class KorvaneChannelSwap final : public KPFilter
{
public:
    KorvaneChannelSwap() : KPFilter(kChannelSwapName)
    {
        declareInput(kKPFilterInputImageKey, kvImageAttributes());
        declareInput(QStringLiteral("inputOperationMode"),
                     {{kKPFilterAttributeDefault, 0}, {kKPFilterAttributeType, kKPFilterAttributeTypeInteger}});
    }

protected:
    std::shared_ptr<KPImage> makeOutputImage() const override
    {
        const auto input = inputImage();
        if (!input)
            return nullptr;
        // The cast below drops the fraction, so 0.9 still counts as mode 0, while mode 1 must
        // match exactly: 1.5 reaches the final return and gives no image.
        const double mode = inputNumber(QStringLiteral("inputOperationMode"));
        if (int(mode) == 0)
            return input->imageByApplyingPointwiseKernel(kvPointwiseKernel([](float* rgba, int count) {
                // Pixels are four interleaved floats. For i = 2 the swap exchanges rgba[8] and
                // rgba[10], and green and alpha keep their values.
                for (int i = 0; i < count; ++i)
                    std::swap(rgba[4 * i], rgba[4 * i + 2]);
            }));
        if (mode == 1.0)
            return input->imageByApplyingPointwiseKernel(kvPointwiseKernel([](float* rgba, int count) {
                // Alpha alone is written; the colour floats are not rescaled by the alpha they had
                // before.
                for (int i = 0; i < count; ++i)
                    rgba[4 * i + 3] = 1.0f;
            }));
        return nullptr;
    }
};

} // namespace

KV_IMAGE_UNIT_EXPORT void korvaneRegisterImageUnit(KPFilterRegistry* registry)
{
    registry->registerFilter(kChannelSwapName, [] { return std::make_shared<KorvaneChannelSwap>(); },
                             {QStringLiteral("CICategoryColorAdjustment")});
}
