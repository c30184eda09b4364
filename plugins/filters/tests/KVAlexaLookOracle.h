#pragma once

// The oracles the ALEXA look's filter and effect core tests share: a LogC3 chart and the look's
// chain built from OpenColorIO's own transforms.

#include <cmath>
#include <vector>

#if KORVANE_HAVE_OPENCOLORIO
#include <OpenColorIO/OpenColorIO.h>
#endif

// A LogC3 EI 800 chart: a grey ramp of 33 steps, 18 % grey and six colour patches.
inline std::vector<float> kvtLogCChart()
{
    std::vector<float> pixels;
    for (int i = 0; i <= 32; ++i)
        pixels.insert(pixels.end(), {float(i) / 32, float(i) / 32, float(i) / 32, 1.0f});
    const float patches[][3] = {{0.391007f, 0.391007f, 0.391007f},
                                {0.55f, 0.35f, 0.32f},
                                {0.33f, 0.52f, 0.34f},
                                {0.30f, 0.36f, 0.58f},
                                {0.50f, 0.50f, 0.30f},
                                {0.52f, 0.32f, 0.52f},
                                {0.31f, 0.50f, 0.52f}};
    for (const auto& p : patches)
        pixels.insert(pixels.end(), {p[0], p[1], p[2], 1.0f});
    return pixels;
}

#if KORVANE_HAVE_OPENCOLORIO
// The look's values as the chain takes them.
struct KVTAlexaLook
{
    double slope[3], offset[3], power[3], saturation, lights[3];
    int maxCode;
};

// The look in OpenColorIO: ASC CDL, printer lights (a step is a LogC3 third of a stop), the
// wide gamut to BT.709 matrix, the clamp to code values 380…maxCode, then the tone map.
inline OCIO_NAMESPACE::ConstCPUProcessorRcPtr kvtAlexaLookProcessor(const KVTAlexaLook& look,
                                                                    const OCIO_NAMESPACE::TransformRcPtr& toneMap)
{
    namespace OCIO = OCIO_NAMESPACE;
    auto group = OCIO::GroupTransform::Create();
    auto cdl = OCIO::CDLTransform::Create();
    cdl->setStyle(OCIO::CDL_ASC);
    cdl->setSlope(look.slope);
    cdl->setOffset(look.offset);
    cdl->setPower(look.power);
    cdl->setSat(look.saturation);
    group->appendTransform(cdl);
    auto lights = OCIO::MatrixTransform::Create();
    const double step = 0.247190 * std::log10(2.0);
    const double shift[4] = {look.lights[0] * step, look.lights[1] * step, look.lights[2] * step, 0.0};
    lights->setOffset(shift);
    group->appendTransform(lights);
    auto matrix = OCIO::MatrixTransform::Create();
    const double m44[16] = {1.485007, -0.401216, -0.083791, 0, -0.033732, 1.282887, -0.249155, 0,
                            0.010776, -0.122018, 1.111242,  0, 0,         0,        0,         1};
    matrix->setMatrix(m44);
    group->appendTransform(matrix);
    auto range = OCIO::RangeTransform::Create();
    range->setStyle(OCIO::RANGE_CLAMP);
    range->setMinInValue(380.0 / 4095.0);
    range->setMinOutValue(380.0 / 4095.0);
    range->setMaxInValue(look.maxCode / 4095.0);
    range->setMaxOutValue(look.maxCode / 4095.0);
    group->appendTransform(range);
    group->appendTransform(toneMap);
    return OCIO::Config::CreateRaw()->getProcessor(group)->getOptimizedCPUProcessor(OCIO::OPTIMIZATION_NONE);
}
#endif
