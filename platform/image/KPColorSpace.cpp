#include "platform/image/KPColorSpace.h"

#include <lcms2.h>
#include <mutex>
#include <vector>

KPColorSpace::KPColorSpace(void* profile, const QString& name) : mProfile(profile), mName(name)
{
    cmsUInt32Number size = 0;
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
    static const std::shared_ptr<const KPColorSpace> space(new KPColorSpace(cmsCreate_sRGBProfile(), QStringLiteral("sRGB")));
    return space;
}

std::shared_ptr<const KPColorSpace> KPColorSpace::parametric(const QString& name, const double primaries[6],
                                                             const double white[2], double gamma)
{
    const cmsCIExyY whitePoint{white[0], white[1], 1.0};
    const cmsCIExyYTRIPLE triple{{primaries[0], primaries[1], 1.0},
                                 {primaries[2], primaries[3], 1.0},
                                 {primaries[4], primaries[5], 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&whitePoint, &triple, curves);
    cmsFreeToneCurve(curve);
    if (!profile)
        return nullptr;
    return std::shared_ptr<const KPColorSpace>(new KPColorSpace(profile, name));
}

std::shared_ptr<const KPColorSpace> KPColorSpace::withICCData(const QByteArray& data)
{
    if (data.isEmpty())
        return nullptr;
    cmsHPROFILE profile = cmsOpenProfileFromMem(data.constData(), cmsUInt32Number(data.size()));
    if (!profile)
        return nullptr;
    if (cmsGetColorSpace(profile) != cmsSigRgbData) {
        cmsCloseProfile(profile);
        return nullptr;
    }
    return std::shared_ptr<const KPColorSpace>(new KPColorSpace(profile, QStringLiteral("ICC")));
}

QByteArray KPColorSpace::iccData() const
{
    return mICC;
}

namespace {

// The inverse of a row-major 3 × 3 matrix; false when it is singular.
bool colorSpaceInvert3(const double m[9], double out[9])
{
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6])
                       + m[2] * (m[3] * m[7] - m[4] * m[6]);
    if (det == 0.0)
        return false;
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
    if (const auto* chad = static_cast<const double*>(cmsReadTag(profile, cmsSigChromaticAdaptationTag))) {
        if (!colorSpaceInvert3(chad, undo))
            return false;
    }
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (int i = 0; i < 3; ++i) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[i]));
        if (!xyz)
            return false;
        cmsCIEXYZ original{undo[0] * xyz->X + undo[1] * xyz->Y + undo[2] * xyz->Z,
                           undo[3] * xyz->X + undo[4] * xyz->Y + undo[5] * xyz->Z,
                           undo[6] * xyz->X + undo[7] * xyz->Y + undo[8] * xyz->Z};
        cmsCIExyY xyY;
        cmsXYZ2xyY(&xyY, &original);
        out[2 * i] = xyY.x;
        out[2 * i + 1] = xyY.y;
    }
    return true;
}

bool KPColorSpace::isEqual(const KPColorSpace& other) const
{
    return this == &other || (!mICC.isEmpty() && mICC == other.mICC);
}

std::shared_ptr<const KPColorTransform> KPColorSpace::transformTo(const KPColorSpace& target) const
{
    cmsHTRANSFORM transform = cmsCreateTransform(static_cast<cmsHPROFILE>(mProfile), TYPE_RGBA_FLT,
                                                 static_cast<cmsHPROFILE>(target.mProfile), TYPE_RGBA_FLT,
                                                 INTENT_RELATIVE_COLORIMETRIC,
                                                 cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
    if (!transform)
        return nullptr;
    return std::make_shared<KPColorTransform>(transform);
}

KPColorTransform::~KPColorTransform()
{
    cmsDeleteTransform(static_cast<cmsHTRANSFORM>(mHandle));
}

void KPColorTransform::apply(float* rgba, int count) const
{
    cmsDoTransform(static_cast<cmsHTRANSFORM>(mHandle), rgba, rgba, cmsUInt32Number(count));
}
