#pragma once

#include "decoders/cinemadng/DNGprocessor/cd_genericStructs.h"

#include <cstdint>
#include <valarray>
#include <vector>

// Four x, y points: red, green, blue, white.
struct chromaticities
{
    v2f red;
    v2f green;
    v2f blue;
    v2f white;
};

// The colour science of the CinemaDNG decoder: XYZ, xy and CIE 1960 uv conversions, RGB-to-XYZ
// matrices, Bradford adaptation, Robertson's correlated colour temperature and 3×3 matrix
// arithmetic. Matrices are row-major (element (r, c) at 3r + c); all arithmetic is single
// precision. Refusals are thrown constant texts.
namespace matrixOps {

using floatArray = std::valarray<float>;
using floatList = std::vector<float>;

// Reciprocal temperatures of Robertson's 31 isotemperature lines (1e-10 stands for 0).
extern const float RobertsonMired[31];
// u, v of the Planckian locus and the slope of the isotemperature line, per line.
extern const float Robertson_uvtTable[31][3];

floatArray XYZToxy(const floatArray& XYZ);
floatArray xyToXYZ(const floatArray& xy);
floatArray xyTouv(const floatArray& xy);
floatArray uvToxy(const floatArray& uv);
floatArray XYZTouv(const floatArray& XYZ);
floatArray uvToXYZ(const floatArray& uv);

floatArray matrixsRGBtoXYZ();
floatArray matrixAppleGenericRGBToXYZ();
floatArray matrixBradford();
floatArray matrixRGBtoXYZ(const chromaticities& primaries);
floatArray matrixChromaticAdaptation(const floatArray& sourceWhite, const floatArray& destinationWhite);

float LightSourceToColorTemperature(uint16_t code);
float RobertsonDistance(const floatArray& uv, const float* row);
float XYZToColorTemperature(const floatArray& XYZ);
floatArray ColorTemperatureToXYZ(float kelvin);
uint8_t LuminanceTo8bitsRGB(float value);
float toneCurve1(float x);

floatArray multiplyMatrix(const floatArray& a, const floatArray& b, uint32_t n);
floatArray multiplyMatrix(const floatArray& a, const floatList& b, uint32_t n);
floatArray multiplyMatrix(const floatList& a, const floatArray& b, uint32_t n);
floatArray multiplyMatrix(const floatList& a, const floatList& b, uint32_t n);
void multiplyByMatrix(floatList& v, const floatArray& m, uint32_t n);
floatArray invertMatrix(const floatArray& m);
floatArray transpose(const floatArray& m, uint32_t n);
floatArray diagonalMatrix(const floatArray& v);
floatArray identityMatrix(uint32_t n);
float cross(const floatArray& a, const floatArray& b);
void valarrayassign(floatArray& target, const floatArray& source);
void valarrayassign(floatArray& target, const floatList& source);

}
