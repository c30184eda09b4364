/*
 * Builds an OpenColorIO group that applies the CDL first and the cube second, the same order as
 * the hand-written loop without its controls. The group holds its own copy of the values, so the
 * caller's arrays may go once it is returned.
 */
#pragma once

#include <OpenColorIO/OpenColorIO.h>

// The grade benchmarks' OpenColorIO reference: ASC CDL with saturation, then a linearly
// interpolated 3D LUT read from float RGBA entries (blue fastest).
inline OCIO_NAMESPACE::GroupTransformRcPtr korvaneBenchOCIOGrade(const float* slope, const float* offset, const float* power,
                                                                 float saturation, const float* cubeFloats, int cubeSize)
{
    namespace OCIO = OCIO_NAMESPACE;
    auto cdl = OCIO::CDLTransform::Create();
    // The ASC style clamps to 0..1, as the hand-written loop does around its CDL.
    cdl->setStyle(OCIO::CDL_ASC);
    // Widened because the CDL setters take doubles.
    const double s[3] = {slope[0], slope[1], slope[2]};
    const double o[3] = {offset[0], offset[1], offset[2]};
    const double p[3] = {power[0], power[1], power[2]};
    cdl->setSlope(s);
    cdl->setOffset(o);
    cdl->setPower(p);
    cdl->setSat(saturation);
    auto lut = OCIO::Lut3DTransform::Create(unsigned(cubeSize));
    lut->setInterpolation(OCIO::INTERP_LINEAR);
    for (int r = 0; r < cubeSize; ++r)
        for (int g = 0; g < cubeSize; ++g)
            for (int b = 0; b < cubeSize; ++b) {
                // Four floats per entry, the fourth skipped: with cubeSize 33, r = 1, g = 2, b = 3
                // is entry 1158, at float 4632.
                const float* entry = cubeFloats + 4 * ((r * cubeSize + g) * cubeSize + b);
                lut->setValue(unsigned(r), unsigned(g), unsigned(b), entry[0], entry[1], entry[2]);
            }
    auto group = OCIO::GroupTransform::Create();
    group->appendTransform(cdl);
    group->appendTransform(lut);
    return group;
}
