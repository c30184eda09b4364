/*
 * Implements the built-in filters, which declare their inputs in the constructor and turn the
 * current values into an operation on the input image in makeOutputImage. The colour filters copy
 * their values into a pointwise kernel, whose apply rewrites a run of four-float pixels in place;
 * the transform and the crop go straight to the image. Since a kernel holds copies, later changes
 * to a filter's inputs do not reach one already handed over. Without an input image the result is
 * null. The input names in a constructor and in its makeOutputImage are plain strings and must
 * agree.
 */
#include "platform/image/KPBuiltinFilters.h"

#include "platform/core/KPLog.h"
#include "platform/image/KPImage.h"
#include "platform/image/KPImageTypes.h"
#include "platform/image/KPVideoMaths.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The Rec. 709 weights add up to 1, so a grey pixel has its own value as luma and a change of
// saturation leaves it alone.
constexpr float kFilterLumaRed = 0.2126f;
constexpr float kFilterLumaGreen = 0.7152f;
constexpr float kFilterLumaBlue = 0.0722f;

// The default doubles as the identity, so this suits only inputs whose default leaves the picture
// unchanged. The three inserts come after the copy of more and win over equal keys in it.
QVariantMap filterScalarAttributes(double defaultValue, const QVariantMap& more = {})
{
    QVariantMap attributes = more;
    attributes.insert(kKPFilterAttributeType, kKPFilterAttributeTypeScalar);
    attributes.insert(kKPFilterAttributeDefault, defaultValue);
    attributes.insert(kKPFilterAttributeIdentity, defaultValue);
    return attributes;
}

QVariantMap filterImageAttributes()
{
    return {{kKPFilterAttributeType, kKPFilterAttributeTypeImage}};
}

QVariantMap filterVectorAttributes(const KPVector& defaultValue, const QString& type = kKPFilterAttributeTypeVector)
{
    return {{kKPFilterAttributeType, type},
            {kKPFilterAttributeDefault, QVariant::fromValue(defaultValue)},
            {kKPFilterAttributeIdentity, QVariant::fromValue(defaultValue)}};
}

// The type must match exactly: a vector is taken as it is, a variant list is converted, and
// anything else, an unset value included, gives the fallback.
KPVector filterVectorValue(const QVariant& value, const KPVector& fallback)
{
    if (value.metaType() == QMetaType::fromType<KPVector>())
        return value.value<KPVector>();
    if (value.metaType() == QMetaType::fromType<QVariantList>())
        return KPVector::fromList(value.toList());
    return fallback;
}

inline float filterClampUnit(float v)
{
    return std::min(std::max(v, 0.0f), 1.0f);
}

class KPColorControlsKernel final : public KPPointwiseKernel
{
public:
    float saturation, brightness, contrast;
    KPColorControlsKernel(float s, float b, float c) : saturation(s), brightness(b), contrast(c) {}
    void apply(float* p, int count) const override
    {
        const float s = saturation, b = brightness, c = contrast;
        for (int i = 0; i < count; ++i) {
            float* q = p + 4 * i;
            // Taken before the loop below overwrites the channels it is computed from.
            const float luma = kFilterLumaRed * q[0] + kFilterLumaGreen * q[1] + kFilterLumaBlue * q[2];
            for (int k = 0; k < 3; ++k)
                q[k] = ((luma + s * (q[k] - luma)) + b - 0.5f) * c + 0.5f;
        }
    }
};

// Row k of m gives output channel k from all four inputs, and bias[k] is added to it. Alpha is an
// input and an output like the colours, and nothing is clamped. Neither array has initial values,
// so both must be filled before apply.
class KPColorMatrixKernel final : public KPPointwiseKernel
{
public:
    float m[4][4];
    float bias[4];
    void apply(float* p, int count) const override
    {
        for (int i = 0; i < count; ++i) {
            float* q = p + 4 * i;
            // Each output needs all four original values. Without the copies, green would be
            // computed from the new red.
            const float r = q[0], g = q[1], b = q[2], a = q[3];
            for (int k = 0; k < 4; ++k)
                q[k] = m[k][0] * r + m[k][1] * g + m[k][2] * b + m[k][3] * a + bias[k];
        }
    }
};

class KPCDLKernel final : public KPPointwiseKernel
{
public:
    float slope[3], offset[3], power[3], saturation;
    void apply(float* p, int count) const override
    {
        for (int i = 0; i < count; ++i) {
            float* q = p + 4 * i;
            float rgb[3];
            // The clamp comes before the power because pow of a negative base with a fractional
            // exponent is not a number. With slope 1.2, offset -0.1 and power 2, an input of 0.5
            // becomes 0.5 and then 0.25.
            for (int k = 0; k < 3; ++k)
                rgb[k] = std::pow(filterClampUnit(q[k] * slope[k] + offset[k]), power[k]);
            const float luma = kFilterLumaRed * rgb[0] + kFilterLumaGreen * rgb[1] + kFilterLumaBlue * rgb[2];
            for (int k = 0; k < 3; ++k)
                q[k] = filterClampUnit(luma + saturation * (rgb[k] - luma));
        }
    }
};

// Applies the curve to the three colours in double precision and leaves alpha alone. It has no
// fields, so one instance can serve many images.
class KPVideoCurveKernel final : public KPPointwiseKernel
{
public:
    void apply(float* p, int count) const override
    {
        for (int i = 0; i < count; ++i) {
            float* q = p + 4 * i;
            for (int k = 0; k < 3; ++k)
                q[k] = float(kpVideoCurve(double(q[k])));
        }
    }
};

// Looks a colour up in a cube of n entries per axis and blends the eight entries around it. The
// table must hold 4 * n * n * n floats and n must be at least 2, which the filter checks before it
// builds the kernel. The fourth float of an entry is not read, and the pixel keeps its alpha.
class KPLUT3DKernel final : public KPPointwiseKernel
{
public:
    int n = 2;
    std::vector<float> table;
    void apply(float* p, int count) const override
    {
        const float scale = float(n - 1);
        const float* t = table.data();
        const int n2 = n * n;
        for (int i = 0; i < count; ++i) {
            float* q = p + 4 * i;
            // Colours outside 0 to 1 take the value at the edge of the cube.
            const float fr = filterClampUnit(q[0]) * scale, fg = filterClampUnit(q[1]) * scale,
                        fb = filterClampUnit(q[2]) * scale;
            // The lower corner stops at n - 2 so that the upper neighbour still exists. With n =
            // 33, an input of 1.0 gives position 32, corner 31 and fraction 1.0, which lands on
            // entry 32; without the limit the upper corners would be read past the table.
            const int ir = std::min(int(fr), n - 2), ig = std::min(int(fg), n - 2), ib = std::min(int(fb), n - 2);
            const float dr = fr - float(ir), dg = fg - float(ig), db = fb - float(ib);
            // The digits in the corner names are the steps along red, green and blue. One step is
            // 4 floats in blue, 4 * n in green and 4 * n * n in red, so 4, 8 and 16 for n = 2.
            const float* c000 = t + 4 * ((ir * n + ig) * n + ib);
            const float* c001 = c000 + 4;
            const float* c010 = c000 + 4 * n;
            const float* c011 = c010 + 4;
            const float* c100 = c000 + 4 * n2;
            const float* c101 = c100 + 4;
            const float* c110 = c100 + 4 * n;
            const float* c111 = c110 + 4;
            // Blends along blue for four edges, then along green for two, then along red. The
            // positions were taken from the pixel beforehand, so writing q[k] does not disturb the
            // next channel.
            for (int k = 0; k < 3; ++k) {
                const float x00 = c000[k] + (c001[k] - c000[k]) * db;
                const float x01 = c010[k] + (c011[k] - c010[k]) * db;
                const float x10 = c100[k] + (c101[k] - c100[k]) * db;
                const float x11 = c110[k] + (c111[k] - c110[k]) * db;
                const float y0 = x00 + (x01 - x00) * dg;
                const float y1 = x10 + (x11 - x10) * dg;
                q[k] = y0 + (y1 - y0) * dr;
            }
        }
    }
};

// Builds the cube in which each entry holds its own position, so that a look-up returns the colour
// it was given, within 0 to 1. It needs n of at least 2, since n - 1 is a divisor.
QByteArray filterIdentityCube(int n)
{
    // Left uninitialised because the loops write all four floats of each entry. For n = 2 that is
    // 8 entries of 16 bytes, 128 in all.
    QByteArray data(qsizetype(n) * n * n * 4 * qsizetype(sizeof(float)), Qt::Uninitialized);
    auto* out = reinterpret_cast<float*>(data.data());
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b) {
                float* e = out + 4 * ((r * n + g) * n + b);
                e[0] = float(r) / float(n - 1);
                e[1] = float(g) / float(n - 1);
                e[2] = float(b) / float(n - 1);
                e[3] = 1.0f;
            }
    return data;
}

// The order is that of the kernel's indices 0 to 2, and both the declaration and the reading of
// the inputs build their names from it.
const char* const kCDLFilterChannels[3] = {"R", "G", "B"};

} // namespace

KPColorControlsFilter::KPColorControlsFilter() : KPFilter(QStringLiteral("CIColorControls"))
{
    declareInput(kKPFilterInputImageKey, filterImageAttributes());
    declareInput(QStringLiteral("inputSaturation"),
                 filterScalarAttributes(1.0, {{kKPFilterAttributeMin, 0.0}, {kKPFilterAttributeSliderMin, 0.0},
                                              {kKPFilterAttributeSliderMax, 2.0}}));
    // Brightness has a slider range but no minimum, unlike its two neighbours, which declare one.
    declareInput(QStringLiteral("inputBrightness"),
                 filterScalarAttributes(0.0, {{kKPFilterAttributeSliderMin, -1.0}, {kKPFilterAttributeSliderMax, 1.0}}));
    declareInput(QStringLiteral("inputContrast"),
                 filterScalarAttributes(1.0, {{kKPFilterAttributeMin, 0.25}, {kKPFilterAttributeSliderMin, 0.25},
                                              {kKPFilterAttributeSliderMax, 4.0}}));
}

std::shared_ptr<KPImage> KPColorControlsFilter::makeOutputImage() const
{
    const auto input = inputImage();
    if (!input)
        return nullptr;
    return input->imageByApplyingPointwiseKernel(std::make_shared<KPColorControlsKernel>(
        float(inputNumber(QStringLiteral("inputSaturation"))), float(inputNumber(QStringLiteral("inputBrightness"))),
        float(inputNumber(QStringLiteral("inputContrast")))));
}

KPColorMatrixFilter::KPColorMatrixFilter() : KPFilter(QStringLiteral("CIColorMatrix"))
{
    declareInput(kKPFilterInputImageKey, filterImageAttributes());
    // The default rows form the identity matrix and the default bias is zero, so an untouched
    // filter changes nothing.
    declareInput(QStringLiteral("inputRVector"), filterVectorAttributes(KPVector(1, 0, 0, 0)));
    declareInput(QStringLiteral("inputGVector"), filterVectorAttributes(KPVector(0, 1, 0, 0)));
    declareInput(QStringLiteral("inputBVector"), filterVectorAttributes(KPVector(0, 0, 1, 0)));
    declareInput(QStringLiteral("inputAVector"), filterVectorAttributes(KPVector(0, 0, 0, 1)));
    declareInput(QStringLiteral("inputBiasVector"), filterVectorAttributes(KPVector(0, 0, 0, 0)));
}

std::shared_ptr<KPImage> KPColorMatrixFilter::makeOutputImage() const
{
    const auto input = inputImage();
    if (!input)
        return nullptr;
    auto kernel = std::make_shared<KPColorMatrixKernel>();
    const char* rows[4] = {"inputRVector", "inputGVector", "inputBVector", "inputAVector"};
    for (int k = 0; k < 4; ++k) {
        // A row that holds neither a vector nor a list falls back to its own identity row, so its
        // channel passes through: for k = 1 the 1 stands in the green column.
        KPVector identity;
        identity.count = 4;
        identity.values[k] = 1.0;
        const KPVector row = filterVectorValue(inputValue(QString::fromLatin1(rows[k])), identity);
        for (int j = 0; j < 4; ++j)
            kernel->m[k][j] = float(row.at(j));
    }
    const KPVector bias = filterVectorValue(inputValue(QStringLiteral("inputBiasVector")), KPVector(0, 0, 0, 0));
    for (int k = 0; k < 4; ++k)
        kernel->bias[k] = float(bias.at(k));
    return input->imageByApplyingPointwiseKernel(kernel);
}

KPAffineTransformFilter::KPAffineTransformFilter() : KPFilter(QStringLiteral("CIAffineTransform"))
{
    declareInput(kKPFilterInputImageKey, filterImageAttributes());
    declareInput(QStringLiteral("inputTransform"),
                 {{kKPFilterAttributeType, kKPFilterAttributeTypeTransform},
                  {kKPFilterAttributeDefault, QVariant::fromValue(KPAffineTransform())},
                  {kKPFilterAttributeIdentity, QVariant::fromValue(KPAffineTransform())}});
}

std::shared_ptr<KPImage> KPAffineTransformFilter::makeOutputImage() const
{
    const auto input = inputImage();
    if (!input)
        return nullptr;
    const QVariant value = inputValue(QStringLiteral("inputTransform"));
    // Stays at its default, the declared identity, when the value is neither a transform nor a
    // list.
    KPAffineTransform transform;
    if (value.metaType() == QMetaType::fromType<KPAffineTransform>())
        transform = value.value<KPAffineTransform>();
    else if (value.metaType() == QMetaType::fromType<QVariantList>())
        transform = KPAffineTransform::fromList(value.toList());
    return input->imageByApplyingTransform(transform);
}

KPCropFilter::KPCropFilter() : KPFilter(QStringLiteral("CICrop"))
{
    declareInput(kKPFilterInputImageKey, filterImageAttributes());
    // An infinite rectangle as the default means that the crop keeps the whole image until a
    // rectangle is set.
    const KPRect everything = KPRect::infinite();
    declareInput(QStringLiteral("inputRectangle"),
                 filterVectorAttributes(KPVector(everything.x, everything.y, everything.width, everything.height),
                                        kKPFilterAttributeTypeRectangle));
}

std::shared_ptr<KPImage> KPCropFilter::makeOutputImage() const
{
    const auto input = inputImage();
    if (!input)
        return nullptr;
    const KPVector r = filterVectorValue(inputValue(QStringLiteral("inputRectangle")), KPVector());
    // The four vector components are read as x, y, width and height, in the order in which the
    // constructor packs them.
    return input->imageByCroppingToRect({r.x(), r.y(), r.z(), r.w()});
}

KPCDLFilter::KPCDLFilter() : KPFilter(QStringLiteral("KorvaneCDL"))
{
    declareInput(kKPFilterInputImageKey, filterImageAttributes());
    // Declares nine inputs, from inputSlopeR to inputPowerB. Slope and power start at 1 and have a
    // minimum of 0; offset starts at 0 and has no minimum, since it may be negative.
    for (const char* part : {"Slope", "Offset", "Power"})
        for (const char* channel : kCDLFilterChannels) {
            const double defaultValue = std::strcmp(part, "Offset") == 0 ? 0.0 : 1.0;
            QVariantMap more;
            if (std::strcmp(part, "Offset") != 0)
                more.insert(kKPFilterAttributeMin, 0.0);
            declareInput(QStringLiteral("input%1%2").arg(QLatin1String(part), QLatin1String(channel)),
                         filterScalarAttributes(defaultValue, more));
        }
    declareInput(QStringLiteral("inputSaturation"), filterScalarAttributes(1.0, {{kKPFilterAttributeMin, 0.0}}));
}

std::shared_ptr<KPImage> KPCDLFilter::makeOutputImage() const
{
    const auto input = inputImage();
    if (!input)
        return nullptr;
    auto kernel = std::make_shared<KPCDLKernel>();
    // Joins the same name parts as the constructor, so a part renamed in one place must be renamed
    // in the other.
    for (int k = 0; k < 3; ++k) {
        const QLatin1String channel(kCDLFilterChannels[k]);
        kernel->slope[k] = float(inputNumber(QStringLiteral("inputSlope") + channel));
        kernel->offset[k] = float(inputNumber(QStringLiteral("inputOffset") + channel));
        kernel->power[k] = float(inputNumber(QStringLiteral("inputPower") + channel));
    }
    kernel->saturation = float(inputNumber(QStringLiteral("inputSaturation")));
    return input->imageByApplyingPointwiseKernel(kernel);
}

KPLUT3DFilter::KPLUT3DFilter() : KPFilter(QStringLiteral("Korvane3DLUT"))
{
    declareInput(kKPFilterInputImageKey, filterImageAttributes());
    declareInput(QStringLiteral("inputCubeDimension"),
                 {{kKPFilterAttributeType, kKPFilterAttributeTypeInteger},
                  {kKPFilterAttributeDefault, 2},
                  {kKPFilterAttributeMin, 2},
                  {kKPFilterAttributeMax, 64},
                  {kKPFilterAttributeIdentity, 2}});
    // The default data has to fit the default dimension of 2, or an untouched filter would fail
    // the size check in makeOutputImage.
    const QByteArray identity = filterIdentityCube(2);
    declareInput(QStringLiteral("inputCubeData"), {{kKPFilterAttributeType, kKPFilterAttributeTypeData},
                                                   {kKPFilterAttributeDefault, identity},
                                                   {kKPFilterAttributeIdentity, identity}});
}

std::shared_ptr<KPImage> KPLUT3DFilter::makeOutputImage() const
{
    const auto input = inputImage();
    if (!input)
        return nullptr;
    const int n = inputValue(QStringLiteral("inputCubeDimension")).toInt();
    const QByteArray data = inputValue(QStringLiteral("inputCubeData")).toByteArray();
    // The size must match exactly: n = 33 needs 35937 entries of 16 bytes, 574992 in all. A
    // dimension outside 2 to 64 gives -1, which is refused below whatever the data.
    const qsizetype expected = n >= 2 && n <= 64 ? qsizetype(n) * n * n * 4 * qsizetype(sizeof(float)) : -1;
    if (expected < 0 || data.size() != expected) {
        // Logs once per filter object, however often it is asked for its image. The flag is
        // mutable because this method is const.
        if (!mReportedBadData) {
            mReportedBadData = true;
            kpLog(QStringLiteral("Korvane3DLUT: cube data of %1 bytes does not fit the dimension %2; the image passes "
                                 "unchanged")
                      .arg(data.size())
                      .arg(n));
        }
        // A cube that does not fit leaves the picture as it is, where null would lose it.
        return input;
    }
    auto kernel = std::make_shared<KPLUT3DKernel>();
    kernel->n = n;
    // The table needs its full size before the copy, since memcpy does not grow it.
    kernel->table.resize(size_t(expected / qsizetype(sizeof(float))));
    std::memcpy(kernel->table.data(), data.constData(), size_t(expected));
    return input->imageByApplyingPointwiseKernel(kernel);
}

KPVideoCurveFilter::KPVideoCurveFilter() : KPFilter(QStringLiteral("KorvaneVideoCurve"))
{
    declareInput(kKPFilterInputImageKey, filterImageAttributes());
}

std::shared_ptr<KPImage> KPVideoCurveFilter::makeOutputImage() const
{
    const auto input = inputImage();
    if (!input)
        return nullptr;
    // The kernel has no state, so all calls share one. C++ initialises a function-local static
    // once, even when several threads arrive together.
    static const auto kernel = std::make_shared<KPVideoCurveKernel>();
    return input->imageByApplyingPointwiseKernel(kernel);
}
