/*
 * Wraps LittleCMS RGB profiles and converts float RGBA pixels between them. Each factory ends in
 * the private constructor, which takes over the open profile and serialises it once; the
 * destructor closes it. transformTo() hands two profile handles to KPColorTransform::between(),
 * which either builds six sampled curves and a matrix or falls back to a LittleCMS transform, and
 * apply() picks the path by whether mHandle is set. displayCurves() copies the tone curves out of
 * the profile, so neither its result nor a transform needs the colour space to stay alive.
 */
#include "platform/image/KPColorSpace.h"

#include <lcms2.h>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

KPColorSpace::KPColorSpace(void* profile, const QString& name) : mProfile(profile), mName(name)
{
    cmsUInt32Number size = 0;
    // With a null buffer the call only reports the size needed. When that fails mICC stays empty,
    // which isEqual() treats as equal to no other object.
    if (cmsSaveProfileToMem(static_cast<cmsHPROFILE>(profile), nullptr, &size) && size > 0) {
        mICC.resize(qsizetype(size));
        cmsSaveProfileToMem(static_cast<cmsHPROFILE>(profile), mICC.data(), &size);
    }
}

KPColorSpace::~KPColorSpace()
{
    cmsCloseProfile(static_cast<cmsHPROFILE>(mProfile));
}

std::shared_ptr<const KPColorSpace> KPColorSpace::sRGB()
{
    // One instance serves the whole process, so sRGB spaces match by pointer in isEqual(). C++
    // makes the initialisation of a local static thread-safe.
    static const std::shared_ptr<const KPColorSpace> space(
        new KPColorSpace(cmsCreate_sRGBProfile(), QStringLiteral("sRGB")));
    return space;
}

std::shared_ptr<const KPColorSpace> KPColorSpace::parametric(const QString& name, const double primaries[6],
                                                             const double white[2], double gamma)
{
    const cmsCIExyY whitePoint{white[0], white[1], 1.0};
    const cmsCIExyYTRIPLE triple{
        {primaries[0], primaries[1], 1.0}, {primaries[2], primaries[3], 1.0}, {primaries[4], primaries[5], 1.0}};
    // One curve stands for all three channels and LittleCMS stores copies of it in the profile, so
    // it is freed exactly once, ahead of the null check so that a failed creation does not leak
    // it.
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&whitePoint, &triple, curves);
    cmsFreeToneCurve(curve);
    if (!profile)
        return nullptr;
    return std::shared_ptr<const KPColorSpace>(new KPColorSpace(profile, name));
}

std::shared_ptr<const KPColorSpace> KPColorSpace::withRGBProfile(void* opened)
{
    auto* profile = static_cast<cmsHPROFILE>(opened);
    if (!profile)
        return nullptr;
    if (cmsGetColorSpace(profile) != cmsSigRgbData) {
        cmsCloseProfile(profile);
        return nullptr;
    }
    return std::shared_ptr<const KPColorSpace>(new KPColorSpace(profile, QStringLiteral("ICC")));
}

std::shared_ptr<const KPColorSpace> KPColorSpace::withICCData(const QByteArray& data)
{
    if (data.isEmpty())
        return nullptr;
    // LittleCMS copies a block it opens for reading, so data need not outlive the call.
    return withRGBProfile(cmsOpenProfileFromMem(data.constData(), cmsUInt32Number(data.size())));
}

std::shared_ptr<const KPColorSpace> KPColorSpace::withICCFile(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    return withRGBProfile(cmsOpenProfileFromFile(path.toUtf8().constData(), "r"));
}

QByteArray KPColorSpace::iccData() const
{
    return mICC;
}

namespace {

// The inverse of a row-major 3 × 3 matrix; false when it is singular.
bool colorSpaceInvert3(const double m[9], double out[9])
{
    const double det =
        m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
    if (det == 0.0)
        return false;
    // The transposed cofactors over the determinant. out must not be the same array as m, because
    // later entries still read m after the first ones are written.
    out[0] = (m[4] * m[8] - m[5] * m[7]) / det;
    out[1] = (m[2] * m[7] - m[1] * m[8]) / det;
    out[2] = (m[1] * m[5] - m[2] * m[4]) / det;
    out[3] = (m[5] * m[6] - m[3] * m[8]) / det;
    out[4] = (m[0] * m[8] - m[2] * m[6]) / det;
    out[5] = (m[2] * m[3] - m[0] * m[5]) / det;
    out[6] = (m[3] * m[7] - m[4] * m[6]) / det;
    out[7] = (m[1] * m[6] - m[0] * m[7]) / det;
    out[8] = (m[0] * m[4] - m[1] * m[3]) / det;
    return true;
}

} // namespace

bool KPColorSpace::primaries(double out[6]) const
{
    auto* profile = static_cast<cmsHPROFILE>(mProfile);
    // Colorants are stored adapted to D50; the chromatic adaptation tag undoes that.
    double undo[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The tag's matrix leads from the profile's own white to D50, hence the inverse. Without the
    // tag undo stays the identity and the colorants are taken as stored.
    if (const auto* chad = static_cast<const double*>(cmsReadTag(profile, cmsSigChromaticAdaptationTag))) {
        if (!colorSpaceInvert3(chad, undo))
            return false;
    }
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (int i = 0; i < 3; ++i) {
        // A missing colorant ends the loop early, so out may already hold earlier primaries on
        // failure and counts only when the result is true.
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[i]));
        if (!xyz)
            return false;
        cmsCIEXYZ original{undo[0] * xyz->X + undo[1] * xyz->Y + undo[2] * xyz->Z,
                           undo[3] * xyz->X + undo[4] * xyz->Y + undo[5] * xyz->Z,
                           undo[6] * xyz->X + undo[7] * xyz->Y + undo[8] * xyz->Z};
        // Dividing by X + Y + Z drops the luminance: XYZ (0.4124, 0.2126, 0.0193) sums to 0.6443
        // and gives x = 0.640, y = 0.330.
        cmsCIExyY xyY;
        cmsXYZ2xyY(&xyY, &original);
        out[2 * i] = xyY.x;
        out[2 * i + 1] = xyY.y;
    }
    return true;
}

bool KPColorSpace::isEqual(const KPColorSpace& other) const
{
    // Compares serialised bytes, not colours: two profiles that convert alike but differ in, say,
    // their description text are unequal.
    return this == &other || (!mICC.isEmpty() && mICC == other.mICC);
}

std::shared_ptr<const KPColorTransform> KPColorSpace::transformTo(const KPColorSpace& target, KPRenderingIntent intent,
                                                                  unsigned flags) const
{
    return KPColorTransform::between(mProfile, target.mProfile, intent, flags);
}

// The header repeats these values so that its users need not include lcms2.h. between() passes
// flags and intent on as plain numbers, so a mismatch would silently select another behaviour.
static_assert(kKPColorTransformCopyAlpha == cmsFLAGS_COPY_ALPHA && kKPColorTransformNoCache == cmsFLAGS_NOCACHE &&
              kKPColorTransformNoOptimize == cmsFLAGS_NOOPTIMIZE);
static_assert(int(KPRenderingIntent::Perceptual) == INTENT_PERCEPTUAL &&
              int(KPRenderingIntent::RelativeColorimetric) == INTENT_RELATIVE_COLORIMETRIC);

std::shared_ptr<const KPDisplayCurves> KPColorSpace::displayCurves() const
{
    auto* profile = static_cast<cmsHPROFILE>(mProfile);
    if (!cmsIsTag(profile, cmsSigVcgtTag))
        return nullptr;
    // The array and its curves belong to the profile, which is why each curve is duplicated below.
    const auto* const* curves = static_cast<const cmsToneCurve* const*>(cmsReadTag(profile, cmsSigVcgtTag));
    if (!curves || !curves[0] || !curves[1] || !curves[2])
        return nullptr;
    std::shared_ptr<KPDisplayCurves> out(new KPDisplayCurves);
    for (int k = 0; k < 3; ++k) {
        out->mCurves[k] = cmsDupToneCurve(curves[k]);
        // Returning here drops out, whose destructor frees the curves copied so far and skips the
        // null entries.
        if (!out->mCurves[k])
            return nullptr;
    }
    return out;
}

KPDisplayCurves::~KPDisplayCurves()
{
    for (void* curve : mCurves)
        if (curve)
            cmsFreeToneCurve(static_cast<cmsToneCurve*>(curve));
}

float KPDisplayCurves::value(int channel, float x) const
{
    // A channel outside 0 to 2, such as alpha, passes through unchanged.
    if (channel < 0 || channel > 2)
        return x;
    return cmsEvalToneCurveFloat(static_cast<const cmsToneCurve*>(mCurves[channel]), x);
}

void KPDisplayCurves::apply(const float* in, float* out, int count) const
{
    const auto* red = static_cast<const cmsToneCurve*>(mCurves[0]);
    const auto* green = static_cast<const cmsToneCurve*>(mCurves[1]);
    const auto* blue = static_cast<const cmsToneCurve*>(mCurves[2]);
    for (int i = 0; i < count; ++i) {
        // Widened before use as an offset, since 4 * i would overflow an int from i = 2^29 on.
        const float* p = in + 4 * size_t(i);
        float* q = out + 4 * size_t(i);
        q[0] = cmsEvalToneCurveFloat(red, p[0]);
        q[1] = cmsEvalToneCurveFloat(green, p[1]);
        q[2] = cmsEvalToneCurveFloat(blue, p[2]);
    }
}

namespace {

// The curve tables cover 2^-20 <= |x| < 2^4 (negative values in a table of their own, since
// out-of-gamut colours are common after the matrix) in kColorCurveSteps linear pieces per octave:
// the entry index of |x| is its biased exponent and leading mantissa bits.
constexpr int kColorCurveOctaves = 24;
constexpr int kColorCurveStepBits = 9;
constexpr int kColorCurveSteps = 1 << kColorCurveStepBits;
// The mantissa bits left below the index: 23 - 9 = 14, so each linear piece spans 16384 float
// steps.
constexpr int kColorCurveFractionBits = 23 - kColorCurveStepBits;
// The bit pattern of 2^-20, biased exponent 107 with an empty mantissa. Positive floats sort like
// their bit patterns, so subtracting this gives a position in the table.
constexpr uint32_t kColorCurveLowestBits = uint32_t(127 - 20) << 23;
constexpr uint32_t kColorCurveSpan = uint32_t(kColorCurveOctaves) << 23;
constexpr float kColorCurveFractionScale = 1.0f / float(1 << kColorCurveFractionBits);
// 24 * 512 pieces need 12289 nodes; the extra one is the value at 16, the right end of the last
// piece.
constexpr size_t kColorCurveEntries = size_t(kColorCurveOctaves) * kColorCurveSteps + 1;

// The 3 × 3 matrix of a profile's colorants (columns red, green, blue; XYZ relative to D50).
bool colorSpaceColorants(cmsHPROFILE profile, double out[9])
{
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (int i = 0; i < 3; ++i) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[i]));
        if (!xyz)
            return false;
        // Channel i fills column i of the row-major matrix, so green's Y lands in out[4].
        out[i] = xyz->X;
        out[3 + i] = xyz->Y;
        out[6 + i] = xyz->Z;
    }
    return true;
}

// True when LittleCMS would convert the profile by its curves and colorants in a relative
// colorimetric transform (no lookup table takes precedence).
bool colorSpaceIsMatrixShaper(cmsHPROFILE profile, cmsUInt32Number direction)
{
    // Every condition must hold for the matrix path to be valid: a Lab connection space or a
    // lookup table for this direction would make LittleCMS compute something other than curves and
    // colorants.
    return cmsGetColorSpace(profile) == cmsSigRgbData && cmsGetPCS(profile) == cmsSigXYZData && cmsIsMatrixShaper(profile) &&
           !cmsIsCLUT(profile, INTENT_RELATIVE_COLORIMETRIC, direction);
}

} // namespace

// One channel's curve: LittleCMS's own, and its values sampled at every table node, for
// positive and for negative arguments.
struct KPColorTransform::Curve
{
    // Owned from construction and freed by the destructor, hence the deleted copy operations.
    cmsToneCurve* exact = nullptr;
    // The value at 0, kept apart because zero lies below the smallest table node and black is a
    // frequent input.
    float zero = 0.0f;
    // Index 0 holds positive and index 1 negative arguments, matching the float's sign bit.
    std::vector<float> table[2];

    explicit Curve(cmsToneCurve* curve) : exact(curve)
    {
        zero = cmsEvalToneCurveFloat(curve, 0.0f);
        for (int sign = 0; sign < 2; ++sign) {
            std::vector<float>& values = table[sign];
            values.resize(kColorCurveEntries + 1);
            for (size_t i = 0; i < kColorCurveEntries; ++i) {
                // Builds node i straight from its bits, the reverse of the lookup in operator(): i
                // = 0 is 2^-20, i = 512 is 2^-19 and i = 20 * 512 = 10240 is 1.0.
                const float magnitude = std::bit_cast<float>(kColorCurveLowestBits + (uint32_t(i) << kColorCurveFractionBits));
                values[i] = cmsEvalToneCurveFloat(curve, sign ? -magnitude : magnitude);
            }
            values.back() = values[kColorCurveEntries - 1];
        }
    }
    ~Curve() { cmsFreeToneCurve(exact); }
    Curve(const Curve&) = delete;
    Curve& operator=(const Curve&) = delete;

    float operator()(float x) const
    {
        const uint32_t bits = std::bit_cast<uint32_t>(x);
        // Unsigned: false for magnitudes below the table as well as above it, and for NaN.
        const uint32_t offset = (bits & 0x7FFFFFFFu) - kColorCurveLowestBits;
        if (offset < kColorCurveSpan) {
            // For x = 0.75 the exponent is 19 octaves above the lowest and the mantissa is half
            // way, so the node is 19 * 512 + 256 = 9984; -0.75 takes the same node of the other
            // table.
            const float* node = table[bits >> 31].data() + (offset >> kColorCurveFractionBits);
            // The low 14 bits say how far x lies between two nodes. Floats are evenly spaced
            // within an octave, so this fraction is linear in x.
            const float fraction = float(offset & ((1u << kColorCurveFractionBits) - 1)) * kColorCurveFractionScale;
            return node[0] + (node[1] - node[0]) * fraction;
        }
        // The comparison also holds for -0.0. Tiny, large and NaN arguments take the slower exact
        // evaluation.
        return x == 0.0f ? zero : cmsEvalToneCurveFloat(exact, x);
    }
};

std::shared_ptr<const KPColorTransform> KPColorTransform::between(void* sourceProfile, void* targetProfile,
                                                                  KPRenderingIntent intent, unsigned flags)
{
    auto* source = static_cast<cmsHPROFILE>(sourceProfile);
    auto* target = static_cast<cmsHPROFILE>(targetProfile);
    std::shared_ptr<KPColorTransform> transform(new KPColorTransform);
    double from[9], to[9], inverse[9];
    // The order matters: the colorants of both profiles must be read before the target's matrix
    // can be inverted, and a failure at any point leads to the LittleCMS transform below.
    if (intent == KPRenderingIntent::RelativeColorimetric && flags == kKPColorTransformDefaultFlags &&
        colorSpaceIsMatrixShaper(source, LCMS_USED_AS_INPUT) && colorSpaceIsMatrixShaper(target, LCMS_USED_AS_OUTPUT) &&
        colorSpaceColorants(source, from) && colorSpaceColorants(target, to) && colorSpaceInvert3(to, inverse)) {
        const cmsTagSignature curveTags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
        bool complete = true;
        for (int k = 0; k < 3 && complete; ++k) {
            const auto* in = static_cast<const cmsToneCurve*>(cmsReadTag(source, curveTags[k]));
            const auto* out = static_cast<const cmsToneCurve*>(cmsReadTag(target, curveTags[k]));
            // The source curve is duplicated because the profile owns it; the reversed target
            // curve is already a new object.
            cmsToneCurve* inCopy = in ? cmsDupToneCurve(in) : nullptr;
            cmsToneCurve* outInverse = out ? cmsReverseToneCurve(out) : nullptr;
            // Each curve is wrapped as soon as it exists, even if its partner failed, so that it
            // is freed in every case.
            if (inCopy)
                transform->mCurves[k] = std::make_unique<Curve>(inCopy);
            if (outInverse)
                transform->mCurves[3 + k] = std::make_unique<Curve>(outInverse);
            complete = inCopy && outInverse;
        }
        if (complete) {
            // Inverse target colorants times source colorants: linear source RGB goes to D50 XYZ
            // and on to linear target RGB in one step. With equal colorants the product is the
            // identity, up to rounding.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    transform->mMatrix[3 * r + c] =
                        float(inverse[3 * r] * from[c] + inverse[3 * r + 1] * from[3 + c] + inverse[3 * r + 2] * from[6 + c]);
            // mHandle is still null here, which is what tells apply() to use the curves.
            return transform;
        }
        // Drops a partial set, as apply() will not use the curves once there is a handle.
        for (auto& curve : transform->mCurves)
            curve.reset();
    }
    transform->mHandle = cmsCreateTransform(source, TYPE_RGBA_FLT, target, TYPE_RGBA_FLT, cmsUInt32Number(intent), flags);
    if (!transform->mHandle)
        return nullptr;
    return transform;
}

KPColorTransform::~KPColorTransform()
{
    if (mHandle)
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(mHandle));
}

void KPColorTransform::apply(float* rgba, int count) const
{
    apply(rgba, rgba, count);
}

void KPColorTransform::apply(const float* in, float* out, int count) const
{
    if (mHandle) {
        cmsDoTransform(static_cast<cmsHTRANSFORM>(mHandle), in, out, cmsUInt32Number(count));
        return;
    }
    // Without a handle all six curves exist, since between() returns such a transform only when
    // complete.
    const Curve &inR = *mCurves[0], &inG = *mCurves[1], &inB = *mCurves[2];
    const Curve &outR = *mCurves[3], &outG = *mCurves[4], &outB = *mCurves[5];
    const float* m = mMatrix;
    for (int i = 0; i < count; ++i) {
        const float* p = in + 4 * size_t(i);
        float* q = out + 4 * size_t(i);
        // The whole pixel is read before any of it is written, because each output mixes all three
        // inputs and in may equal out.
        const float r = inR(p[0]), g = inG(p[1]), b = inB(p[2]), a = p[3];
        // The sums can be negative or above 1 for colours outside the target's gamut; they are not
        // clamped, and the output curve receives them as they are.
        q[0] = outR(m[0] * r + m[1] * g + m[2] * b);
        q[1] = outG(m[3] * r + m[4] * g + m[5] * b);
        q[2] = outB(m[6] * r + m[7] * g + m[8] * b);
        q[3] = a;
    }
}
