/*
 * Develops a linear-light picture pixel by pixel. makeOutputImage() turns the filter's inputs into
 * a 3x3 matrix, a gain, slopes and offsets per channel, a contrast and a saturation, puts them in
 * a kernel and hands it to the input image. These values are worked out in double and narrowed to
 * float for the kernel. The filter can be had through the factory registered at start-up or
 * through the provider, which answers to the one filter name.
 */
#include "inputdevice/KIDTarnwickDevelopmentFilter.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPImage.h"

#include <algorithm>
#include <cmath>

KP_REGISTER_CLASS(KIDTarnwickDevelopmentFilterProvider, KUAbstractCompoundFilterProvider);

namespace {
// Archives name a filter by its filter name: registered under it, the development filter of a
// render job bundle can be read back.
const bool kidDevelopmentFilterRegistered = [] {
    // Runs while the globals are initialised; the bool exists to trigger it. Each call of the
    // factory builds a new filter.
    KPFilterRegistry::shared().registerFilter(KIDTarnwickDevelopmentFilter::filterName(),
                                              [] { return std::make_shared<KIDTarnwickDevelopmentFilter>(); });
    return true;
}();
} // namespace

namespace {

using KIDMatrix = std::array<double, 9>;

// Row-major product a times b: on a column vector b acts first, then a.
KIDMatrix kidMultiply(const KIDMatrix& a, const KIDMatrix& b)
{
    // Must start at zero, as the loop adds into it.
    KIDMatrix m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                m[r * 3 + c] += a[r * 3 + k] * b[k * 3 + c];
    return m;
}

// Adjugate over determinant, so m must be invertible. It is used on the two fixed matrices below.
KIDMatrix kidInverse(const KIDMatrix& m)
{
    const double det =
        m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
    const KIDMatrix adjugate = {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                                m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                                m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
    KIDMatrix inverse;
    for (int i = 0; i < 9; ++i)
        inverse[i] = adjugate[i] / det;
    return inverse;
}

std::array<double, 3> kidApply(const KIDMatrix& m, const std::array<double, 3>& v)
{
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// Linear Rec. 709 (D65) to CIE XYZ, and the Bradford cone response.
const KIDMatrix kKIDRec709ToXYZ = {0.4124564, 0.3575761, 0.1804375, 0.2126729, 0.7151522,
                                   0.0721750, 0.0193339, 0.1191920, 0.9503041};
const KIDMatrix kKIDBradford = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
// The XYZ of D65 scaled to Y = 1, the same scale as the source white it is divided by.
const std::array<double, 3> kKIDD65 = {0.95047, 1.0, 1.08883};

// A name added here is declared by the constructor with no further change; the kernel gets none of
// them.
const QStringList& kidIgnoredInputs()
{
    static const QStringList keys = {QStringLiteral("inputShadowsBlur"),    QStringLiteral("inputHighlightSharpen"),
                                     QStringLiteral("inputShadowsSharpen"), QStringLiteral("inputShadowsMix"),
                                     QStringLiteral("inputHighlightMix"),   QStringLiteral("inputHighlightBlur"),
                                     QStringLiteral("inputDissolveTime"),   QStringLiteral("inputSharpness2"),
                                     QStringLiteral("inputHazeIntensity2"), QStringLiteral("inputSaturation2")};
    return keys;
}

QVariantMap kidScalar(double value)
{
    return {{kKPFilterAttributeType, kKPFilterAttributeTypeScalar}, {kKPFilterAttributeDefault, value}};
}

// Runs the whole colour chain on one pixel at a time. The fields have no initial values, so each
// must be set before apply() is called.
class KIDDevelopmentKernel final : public KPPointwiseKernel
{
public:
    // Row-major: row k gives output channel k.
    float matrix[9];
    float gain, slope[3], offset[3], contrast, saturation;
    void apply(float* p, int count) const override
    {
        constexpr float pivot = 0.18f;
        for (int i = 0; i < count; ++i) {
            // Pixels lie four floats apart and are changed in place; q[3] is not written.
            float* q = p + 4 * i;
            const float r = q[0], g = q[1], b = q[2];
            float rgb[3];
            for (int k = 0; k < 3; ++k) {
                float v = (matrix[k * 3] * r + matrix[k * 3 + 1] * g + matrix[k * 3 + 2] * b) * gain;
                v = v * slope[k] + offset[k];
                // A power about the pivot leaves 0.18 where it is: with contrast 1.5, 0.36 becomes
                // 0.18 * 2^1.5, about 0.509. Negative values are raised to 0 first, since a
                // fractional power of them is NaN. At exactly 1 the step is skipped and negatives
                // pass through.
                if (contrast != 1.0f)
                    v = pivot * std::pow(std::max(v, 0.0f) / pivot, contrast);
                rgb[k] = v;
            }
            // The weights add up to 1, so a grey keeps its value at any saturation. A saturation
            // of 0 puts luma in all three channels, 1 gives rgb back.
            const float luma = 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2];
            for (int k = 0; k < 3; ++k)
                q[k] = luma + saturation * (rgb[k] - luma);
        }
    }
};

} // namespace

KIDTarnwickDevelopmentFilter::KIDTarnwickDevelopmentFilter() : KPFilter(filterName())
{
    declareInput(kKPFilterInputImageKey, {{kKPFilterAttributeType, kKPFilterAttributeTypeImage}});
    // Zero is neutral here: no camera white gives the identity matrix, no ASA or exposure a gain
    // of 1.
    for (const char* key : {"inputCameraASA", "inputCameraWhiteBalance", "inputCameraTint", "inputExposure", "inputOffsetR",
                            "inputOffsetG", "inputOffsetB"})
        declareInput(QString::fromLatin1(key), kidScalar(0));
    // These multiply or serve as a power, so their neutral value is 1.
    for (const char* key : {"inputSoftContrast", "inputContrast2", "inputSoftContrast2", "inputSaturation", "inputSlopeR",
                            "inputSlopeG", "inputSlopeB"})
        declareInput(QString::fromLatin1(key), kidScalar(1));
    for (const QString& key : kidIgnoredInputs())
        declareInput(key, kidScalar(key == QLatin1String("inputSaturation2") ? 1 : 0));
}

// Finds the camera white's chromaticity from kelvin and tint, then builds the RGB matrix that
// takes this white to D65.
KIDMatrix KIDTarnwickDevelopmentFilter::whiteAdaptationMatrix(double kelvin, double tint)
{
    // Written as a negation so that NaN gives the identity too, as 0 and negative values do.
    if (!(kelvin > 0))
        return {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The daylight polynomials hold from 4000 to 25000 K; 3200 K is treated as 4000 K.
    const double t = std::clamp(kelvin, 4000.0, 25000.0);
    // The cubic for x has one set of coefficients up to 7000 K and another above. At 5000 K x is
    // about 0.3457 and y, from the next line, about 0.3587.
    const double x = t <= 7000 ? -4.6070e9 / (t * t * t) + 2.9678e6 / (t * t) + 0.09911e3 / t + 0.244063
                               : -2.0064e9 / (t * t * t) + 1.9018e6 / (t * t) + 0.24748e3 / t + 0.237040;
    const double y = -3.0 * x * x + 2.870 * x - 0.275;
    // To CIE 1960 uv, where the tint is added: a tint of 10 raises v by 0.01. The lines after it
    // go back to xy; with a tint of 0 they return the same x and y.
    const double d = -2.0 * x + 12.0 * y + 3.0;
    const double u = 4.0 * x / d;
    const double v = 6.0 * y / d + tint / 1000.0;
    const double e = 2.0 * u - 8.0 * v + 4.0;
    const double wx = 3.0 * u / e, wy = 2.0 * v / e;
    // The white as XYZ with Y = 1, so only its colour counts, not its brightness.
    const std::array<double, 3> source = {wx / wy, 1.0, (1.0 - wx - wy) / wy};
    const std::array<double, 3> coneSource = kidApply(kKIDBradford, source);
    const std::array<double, 3> coneTarget = kidApply(kKIDBradford, kKIDD65);
    // One factor per cone response, target over source.
    const KIDMatrix scale = {coneTarget[0] / coneSource[0], 0, 0, 0, coneTarget[1] / coneSource[1], 0, 0, 0,
                             coneTarget[2] / coneSource[2]};
    const KIDMatrix adaptation = kidMultiply(kidInverse(kKIDBradford), kidMultiply(scale, kKIDBradford));
    // Read from right to left: RGB to XYZ, the adaptation there, and back to RGB.
    return kidMultiply(kidInverse(kKIDRec709ToXYZ), kidMultiply(adaptation, kKIDRec709ToXYZ));
}

KIDMatrix KIDTarnwickDevelopmentFilter::whiteAdaptationMatrix() const
{
    return whiteAdaptationMatrix(inputNumber(QStringLiteral("inputCameraWhiteBalance")),
                                 inputNumber(QStringLiteral("inputCameraTint")));
}

double KIDTarnwickDevelopmentFilter::gain() const
{
    const double asa = inputNumber(QStringLiteral("inputCameraASA"));
    const double exposure = inputNumber(QStringLiteral("inputExposure"));
    // An exposure of 1600 at ASA 800 gives 2; an exposure of 0 counts as not given and leaves the
    // picture as it is.
    return asa > 0 && exposure != 0 ? exposure / asa : 1.0;
}

// The three contrasts multiply into one exponent: 1.2, 1 and 1.5 give 1.8.
double KIDTarnwickDevelopmentFilter::contrast() const
{
    return inputNumber(QStringLiteral("inputContrast2")) * inputNumber(QStringLiteral("inputSoftContrast")) *
           inputNumber(QStringLiteral("inputSoftContrast2"));
}

std::shared_ptr<KPImage> KIDTarnwickDevelopmentFilter::makeOutputImage() const
{
    // Without an input image there is no output image.
    const std::shared_ptr<KPImage> input = inputImage();
    if (!input)
        return nullptr;
    auto kernel = std::make_shared<KIDDevelopmentKernel>();
    const KIDMatrix matrix = whiteAdaptationMatrix();
    for (int i = 0; i < 9; ++i)
        kernel->matrix[i] = float(matrix[i]);
    kernel->gain = float(gain());
    const char* channels = "RGB";
    for (int k = 0; k < 3; ++k) {
        // The letter completes the key: k = 0 reads "inputSlopeR" and, below, "inputOffsetR".
        kernel->slope[k] = float(inputNumber(QStringLiteral("inputSlope") + QLatin1Char(channels[k])));
        kernel->offset[k] = float(inputNumber(QStringLiteral("inputOffset") + QLatin1Char(channels[k])));
    }
    kernel->contrast = float(contrast());
    kernel->saturation = float(inputNumber(QStringLiteral("inputSaturation")));
    return input->imageByApplyingPointwiseKernel(kernel);
}

std::shared_ptr<KPFilter> KIDTarnwickDevelopmentFilterProvider::filterWithName(const QString& name, const QVariantMap*) const
{
    // Null for a name other than its own; the options are not used.
    if (name != KIDTarnwickDevelopmentFilter::filterName())
        return nullptr;
    auto filter = std::make_shared<KIDTarnwickDevelopmentFilter>();
    filter->setDefaults();
    return filter;
}
