// Exposure on linear values: RGB times "inputExposure".

#include "platform/image/KPFilterRegistry.h"
#include "plugins/filters/common/KVFilterSupport.h"

namespace {

const QString kLinearExposureName = QStringLiteral("KorvaneLinearExposure");

class KorvaneLinearExposure final : public KPFilter
{
public:
    KorvaneLinearExposure() : KPFilter(kLinearExposureName)
    {
        // Without an image in this input makeOutputImage returns null before it reads the
        // exposure.
        declareInput(kKPFilterInputImageKey, kvImageAttributes());
        declareInput(QStringLiteral("inputExposure"),
                     {{kKPFilterAttributeDefault, 0.5f}, {kKPFilterAttributeType, kKPFilterAttributeTypeScalar}});
    }

protected:
    std::shared_ptr<KPImage> makeOutputImage() const override
    {
        const auto input = inputImage();
        if (!input)
            return nullptr;
        // The value is a plain factor, not a number of stops: 1 changes nothing, 0 gives black,
        // and the default 0.5 turns 0.8 into 0.4.
        const float exposure = float(inputNumber(QStringLiteral("inputExposure")));
        return input->imageByApplyingPointwiseKernel(kvPointwiseKernel([exposure](float* rgba, int count) {
            // The inner loop ends before index 3, so alpha is not scaled. Nothing is clamped: 0.9
            // at a factor of 2 becomes 1.8.
            for (int i = 0; i < count; ++i)
                for (int k = 0; k < 3; ++k)
                    rgba[4 * i + k] *= exposure;
        }));
    }
};

} // namespace

KV_IMAGE_UNIT_EXPORT void korvaneRegisterImageUnit(KPFilterRegistry* registry)
{
    registry->registerFilter(kLinearExposureName, [] { return std::make_shared<KorvaneLinearExposure>(); },
                             {QStringLiteral("CICategoryColorAdjustment")});
}
