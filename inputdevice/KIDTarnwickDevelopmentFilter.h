#pragma once

#include "platform/image/KPFilter.h"
#include "utilities/colour/KUFilterFactory.h"

#include <array>

// "KorvaneTarnwickDevelopment": the development of raw-camera pictures in linear light, in
// this order: a Bradford adaptation from the camera's white ("inputCameraWhiteBalance" in
// kelvin on the CIE daylight locus, "inputCameraTint" moving it by thousandths of v in CIE 1960
// uv) to D65 in Rec. 709 primaries; the gain "inputExposure" ÷ "inputCameraASA" (an exposure
// of 0 or no ASA: 1); the second-set slopes and offsets; the product of "inputContrast2",
// "inputSoftContrast" and "inputSoftContrast2" as a power about 0.18 grey; and the saturation
// with Rec. 709 weights. The blur, sharpen, mix, haze and dissolve inputs are accepted and
// change nothing.
class KIDTarnwickDevelopmentFilter : public KPFilter
{
public:
    KIDTarnwickDevelopmentFilter();
    static QString filterName() { return QStringLiteral("KorvaneTarnwickDevelopment"); }

    // The white adaptation of the current camera white as a row-major RGB matrix (identity
    // without a camera white).
    std::array<double, 9> whiteAdaptationMatrix() const;
    static std::array<double, 9> whiteAdaptationMatrix(double kelvin, double tint);
    double gain() const;
    double contrast() const;

protected:
    std::shared_ptr<KPImage> makeOutputImage() const override;
};

class KIDTarnwickDevelopmentFilterProvider : public KUAbstractCompoundFilterProvider
{
    KP_OBJECT(KIDTarnwickDevelopmentFilterProvider)
public:
    QStringList filterNames() const override { return {KIDTarnwickDevelopmentFilter::filterName()}; }
    std::shared_ptr<KPFilter> filterWithName(const QString& name, const QVariantMap* options) const override;
};
