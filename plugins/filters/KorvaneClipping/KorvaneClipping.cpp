// The player's display aid: clipped blacks and whites in colours (mode 0), an exposure range
// (1), false colour (2) or the legal range (3), all by the Rec. 709 luma of the picture.

#include "platform/core/KPColor.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPValue.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPVideoMaths.h"
#include "plugins/filters/common/KVFilterSupport.h"

namespace {

const QString kClippingName = QStringLiteral("KorvaneClipping");

// Weighted sum of the first three floats, without a clamp: values above 1 or below 0 carry over
// into the result, and the tests below must cope with them.
inline float clippingLuma(const float* q)
{
    return float(kKPLumaRed) * q[0] + float(kKPLumaGreen) * q[1] + float(kKPLumaBlue) * q[2];
}

// Each call of makeOutputImage reads the inputs afresh and builds one pointwise kernel for the
// chosen mode. Modes 0 and 1 write only the three colour floats, so alpha passes through.
class KorvaneClipping final : public KPFilter
{
public:
    KorvaneClipping() : KPFilter(kClippingName)
    {
        // The constructor only declares the keys. The values come from setDefaults, which it does
        // not call, so code that makes the filter directly has to call it.
        for (const char* key :
             {"inputImage", "inputPrecisionBlacks", "inputPrecisionWhites", "inputColorBlacks", "inputColorWhites",
              "inputRangePosition", "inputRangeRange", "inputColorRange", "inputClippingMode"})
            declareInput(QLatin1String(key), kvPlainInput());
    }

    void setDefaults() override
    {
        // The base runs first so that the values set below are the ones that remain.
        KPFilter::setDefaults();
        setValueForKey(0.05f, QStringLiteral("inputPrecisionBlacks"));
        setValueForKey(0.05f, QStringLiteral("inputPrecisionWhites"));
        setValueForKey(QVariant::fromValue(KPColor::calibratedRGB(1, 0, 1)), QStringLiteral("inputColorBlacks"));
        setValueForKey(QVariant::fromValue(KPColor::calibratedRGB(0, 1, 0)), QStringLiteral("inputColorWhites"));
        setValueForKey(0.4f, QStringLiteral("inputRangePosition"));
        setValueForKey(0.1f, QStringLiteral("inputRangeRange"));
        setValueForKey(QVariant::fromValue(KPColor::calibratedRGB(0, 1, 0)), QStringLiteral("inputColorRange"));
        setValueForKey(0, QStringLiteral("inputClippingMode"));
    }

protected:
    std::shared_ptr<KPImage> makeOutputImage() const override
    {
        const auto input = inputImage();
        if (!input)
            return nullptr;
        const float blacks = float(inputNumber(QStringLiteral("inputPrecisionBlacks")));
        const float whites = float(inputNumber(QStringLiteral("inputPrecisionWhites")));
        const QVariant modeValue = inputValue(QStringLiteral("inputClippingMode"));
        // The fraction is dropped, so 1.9 selects mode 1; a missing value converts to 0 and
        // selects the clipping marks.
        const int mode = int(modeValue.toDouble());
        // At these limits neither mark is active in mode 0 and the kernel would leave every pixel
        // alone, so the input itself is returned. The comparisons must match those of marksWhites
        // and marksBlacks.
        if (blacks <= 0.0f && whites >= 1.0f && mode == 0)
            return input;
        switch (mode) {
        case 0: {
            // The starting colours are the same as those in setDefaults; keep the two in step.
            float black[3] = {1, 0, 1}, white[3] = {0, 1, 0};
            kvColorFromValue(inputValue(QStringLiteral("inputColorBlacks")), black);
            kvColorFromValue(inputValue(QStringLiteral("inputColorWhites")), white);
            const bool marksWhites = whites<1.0f, marksBlacks = blacks> 0.0f;
            // The precision is a distance down from full white: the default 0.05 puts the
            // threshold at 0.95.
            const float whiteFrom = 1.0f - whites;
            // The thresholds and both colour arrays are captured by value, so the kernel does not
            // depend on these locals or on later changes to the filter's inputs.
            return input->imageByApplyingPointwiseKernel(kvPointwiseKernel([=](float* rgba, int count) {
                for (int i = 0; i < count; ++i) {
                    float* q = rgba + 4 * i;
                    const float* colour = nullptr;
                    // One high channel is enough for white, while black goes by luma. With the
                    // defaults (0.96, 0, 0) is marked white, and a dark blue of (0, 0, 0.5) is
                    // marked black, as its luma is only about 0.036. White is tested first and
                    // wins where both conditions hold.
                    if (marksWhites && std::max(q[0], std::max(q[1], q[2])) >= whiteFrom)
                        colour = white;
                    else if (marksBlacks && clippingLuma(q) <= blacks)
                        colour = black;
                    // A pixel that neither test picks keeps its own colour.
                    if (colour)
                        q[0] = colour[0], q[1] = colour[1], q[2] = colour[2];
                }
            }));
        }
        case 1: {
            float range[3] = {0, 1, 0};
            kvColorFromValue(inputValue(QStringLiteral("inputColorRange")), range);
            const float position = float(inputNumber(QStringLiteral("inputRangePosition")));
            // The input is the full width of the band, so half lies on each side of the position:
            // 0.4 with a range of 0.1 marks luma from about 0.35 to 0.45.
            const float half = float(inputNumber(QStringLiteral("inputRangeRange"))) / 2.0f;
            return input->imageByApplyingPointwiseKernel(kvPointwiseKernel([=](float* rgba, int count) {
                for (int i = 0; i < count; ++i) {
                    float* q = rgba + 4 * i;
                    // The luma is taken before any write, because the grey branch overwrites the
                    // channels it is computed from.
                    const float y = clippingLuma(q);
                    if (std::fabs(y - position) <= half)
                        q[0] = range[0], q[1] = range[1], q[2] = range[2];
                    else
                        q[0] = q[1] = q[2] = y;
                }
            }));
        }
        case 2:
            return input->imageByApplyingPointwiseKernel(kvPointwiseKernel([](float* rgba, int count) {
                // The luma argument is computed before the call starts, so the function can write
                // its colour over the same pixel.
                for (int i = 0; i < count; ++i)
                    kpFalseColor(clippingLuma(rgba + 4 * i), rgba + 4 * i);
            }));
        case 3:
            return input->imageByApplyingPointwiseKernel(kvPointwiseKernel([](float* rgba, int count) {
                for (int i = 0; i < count; ++i)
                    kpLegalRangeColor(clippingLuma(rgba + 4 * i), rgba + 4 * i);
            }));
        // Any other mode, such as 4 or -1, gives no image.
        default:
            return nullptr;
        }
    }
};

} // namespace

KV_IMAGE_UNIT_EXPORT void korvaneRegisterImageUnit(KPFilterRegistry* registry)
{
    registry->registerFilter(kClippingName, [] { return std::make_shared<KorvaneClipping>(); },
                             {QStringLiteral("CICategoryStylize"), QStringLiteral("CICategoryVideo")});
    // Any name gives a clipping filter, with its defaults.
    registry->registerClassOperation(kClippingName, QStringLiteral("filterWithName:"), [](const QVariantList&) {
        auto filter = std::make_shared<KorvaneClipping>();
        // Needed because the constructor leaves the precisions, colours and mode unset.
        filter->setDefaults();
        return kpObjectValue(filter);
    });
}
