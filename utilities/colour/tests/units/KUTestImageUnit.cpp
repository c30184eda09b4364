// A test image unit: registers one filter, KORVANE_TEST_UNIT_FILTER, that halves the colour.

#include "platform/image/KPFilter.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPImage.h"

namespace {

// The first three of each pixel's four floats are scaled in place and the fourth is left alone, so
// (0.8, 0.4, 0.2, 1) becomes (0.4, 0.2, 0.1, 1).
class KUTestUnitHalveKernel final : public KPPointwiseKernel
{
public:
    // The count is in pixels, not floats: the buffer must hold 4 * count values, and a count of
    // zero changes nothing.
    void apply(float* rgba, int count) const override
    {
        for (int i = 0; i < count; ++i)
            for (int k = 0; k < 3; ++k)
                rgba[4 * i + k] *= 0.5f;
    }
};

class KUTestUnitFilter final : public KPFilter
{
public:
    KUTestUnitFilter() : KPFilter(QStringLiteral(KORVANE_TEST_UNIT_FILTER))
    {
        declareInput(kKPFilterInputImageKey, {{kKPFilterAttributeType, kKPFilterAttributeTypeImage}});
        declareInput(QStringLiteral("inputAmount"), {{kKPFilterAttributeType, kKPFilterAttributeTypeScalar},
                                                     {kKPFilterAttributeDefault, 0.5}});
    }

protected:
    std::shared_ptr<KPImage> makeOutputImage() const override
    {
        // Without an input image there is no output, and the kernel is not created.
        const auto input = inputImage();
        return input ? input->imageByApplyingPointwiseKernel(std::make_shared<KUTestUnitHalveKernel>()) : nullptr;
    }
};

} // namespace

// C linkage keeps the name unmangled and default visibility exports it, so it can be looked up by
// name in the built library.
extern "C" __attribute__((visibility("default"))) void korvaneRegisterImageUnit(KPFilterRegistry* registry)
{
    registry->registerFilter(QStringLiteral(KORVANE_TEST_UNIT_FILTER), [] { return std::make_shared<KUTestUnitFilter>(); });
}
