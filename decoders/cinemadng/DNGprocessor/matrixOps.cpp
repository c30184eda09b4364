/*
 * Provides the small-matrix arithmetic and colour conversions used for camera colour. Matrices are
 * flat, row-major arrays, and a separate dimension argument gives them their shape. Colours move
 * between XYZ, xy and the CIE 1960 uv plane, where Robertson's table links chromaticity to colour
 * temperature. The matrix builders rest on multiplyMatrix, invertMatrix and diagonalMatrix, and
 * size mismatches in the matrix routines are thrown as constant texts.
 */
#include "decoders/cinemadng/DNGprocessor/matrixOps.h"

#include <cmath>

namespace matrixOps {

// Reciprocal temperatures in mired, 1000000 / kelvin, matching the rows of the next table index by
// index. They must ascend for the searches below. The first is tiny instead of 0 so that dividing
// by it stays finite.
const float RobertsonMired[31] = {1e-10f, 10,  20,  30,  40,  50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 225,
                                  250,    275, 300, 325, 350, 375, 400, 425, 450, 475, 500, 525, 550, 575, 600};

// A row holds u, v and the slope of the line of constant temperature through that point.
const float Robertson_uvtTable[31][3] = {
    {0.18006f, 0.26352f, -0.24341f}, {0.18066f, 0.26589f, -0.25479f}, {0.18133f, 0.26846f, -0.26876f},
    {0.18208f, 0.27119f, -0.28539f}, {0.18293f, 0.27407f, -0.30470f}, {0.18388f, 0.27709f, -0.32675f},
    {0.18494f, 0.28021f, -0.35156f}, {0.18611f, 0.28342f, -0.37915f}, {0.18740f, 0.28668f, -0.40955f},
    {0.18880f, 0.28997f, -0.44278f}, {0.19032f, 0.29326f, -0.47888f}, {0.19462f, 0.30141f, -0.58204f},
    {0.19962f, 0.30921f, -0.70471f}, {0.20525f, 0.31647f, -0.84901f}, {0.21142f, 0.32312f, -1.0182f},
    {0.21807f, 0.32909f, -1.2168f},  {0.22511f, 0.33439f, -1.4512f},  {0.23247f, 0.33904f, -1.7298f},
    {0.24010f, 0.34308f, -2.0637f},  {0.24792f, 0.34655f, -2.4681f},  {0.25591f, 0.34951f, -2.9641f},
    {0.26400f, 0.35200f, -3.5814f},  {0.27218f, 0.35407f, -4.3633f},  {0.28039f, 0.35577f, -5.3762f},
    {0.28863f, 0.35714f, -6.7262f},  {0.29685f, 0.35823f, -8.5955f},  {0.30505f, 0.35907f, -11.324f},
    {0.31320f, 0.35968f, -15.628f},  {0.32129f, 0.36011f, -23.325f},  {0.32931f, 0.36038f, -40.770f},
    {0.33724f, 0.36051f, -116.45f}};

namespace {

struct LightSourceKelvin
{
    uint16_t code;
    float kelvin;
};

const LightSourceKelvin lightSources[11] = {{0, 5500},  {1, 5500},  {2, 3500},  {3, 3400},  {10, 5550}, {17, 2856},
                                            {18, 4874}, {19, 6774}, {20, 5500}, {21, 6500}, {22, 7500}};

floatArray fromList(const floatList& list)
{
    return floatArray(list.data(), list.size());
}

}

floatArray XYZToxy(const floatArray& XYZ)
{
    // The sum must not be zero, since it is the divisor.
    float s = XYZ.sum();
    return floatArray{XYZ[0] / s, XYZ[1] / s};
}

floatArray xyToXYZ(const floatArray& xy)
{
    // The result is scaled to X + Y + Z = 1, not to Y = 1. For xy = (0.3127, 0.3290), Z is 0.3583.
    // A caller that needs Y = 1 divides by y, as matrixRGBtoXYZ does.
    return floatArray{xy[0], xy[1], 1.0f - xy[0] - xy[1]};
}

floatArray xyTouv(const floatArray& xy)
{
    float d = -2.0f * xy[0] + 12.0f * xy[1] + 3.0f;
    return floatArray{4.0f * xy[0] / d, 6.0f * xy[1] / d};
}

floatArray uvToxy(const floatArray& uv)
{
    // Exact inverse of xyTouv.
    float d = 2.0f * uv[0] - 8.0f * uv[1] + 4.0f;
    return floatArray{3.0f * uv[0] / d, 2.0f * uv[1] / d};
}

floatArray XYZTouv(const floatArray& XYZ)
{
    float d = XYZ[0] + 15.0f * XYZ[1] + 3.0f * XYZ[2];
    return floatArray{4.0f * XYZ[0] / d, 6.0f * XYZ[1] / d};
}

floatArray uvToXYZ(const floatArray& uv)
{
    return xyToXYZ(uvToxy(uv));
}

floatArray matrixsRGBtoXYZ()
{
    return floatArray{0.4124f, 0.3576f, 0.1805f, 0.2126f, 0.7152f, 0.0722f, 0.0193f, 0.1192f, 0.9505f};
}

floatArray matrixAppleGenericRGBToXYZ()
{
    return floatArray{0.454f, 0.353f, 0.157f, 0.243f, 0.674f, 0.083f, 0.015f, 0.090f, 0.719f};
}

floatArray matrixBradford()
{
    return floatArray{0.8951f, 0.2664f, -0.1614f, -0.7502f, 1.7135f, 0.0367f, 0.0389f, -0.0685f, 1.0296f};
}

floatArray matrixRGBtoXYZ(const chromaticities& p)
{
    floatArray r = xyToXYZ({p.red.x, p.red.y});
    floatArray g = xyToXYZ({p.green.x, p.green.y});
    floatArray b = xyToXYZ({p.blue.x, p.blue.y});
    floatArray w = xyToXYZ({p.white.x, p.white.y});
    // The primaries form the columns, so multiplying by an RGB column vector mixes them.
    floatArray m{r[0], g[0], b[0], r[1], g[1], b[1], r[2], g[2], b[2]};
    floatArray white = w / w[1];
    // Solves for the amount of each primary that adds up to white at Y = 1. Scaling the columns by
    // these amounts makes RGB (1, 1, 1) map to that white. Primaries with a zero determinant make
    // invertMatrix throw.
    floatArray s = multiplyMatrix(invertMatrix(m), white, 3);
    return multiplyMatrix(m, diagonalMatrix(s), 3);
}

floatArray matrixChromaticAdaptation(const floatArray& sourceWhite, const floatArray& destinationWhite)
{
    floatArray bradford = matrixBradford();
    floatArray coneDestination = multiplyMatrix(bradford, destinationWhite, 3);
    floatArray coneSource = multiplyMatrix(bradford, sourceWhite, 3);
    floatArray scale = diagonalMatrix(coneDestination / coneSource);
    // The rightmost factor acts first: XYZ goes to cone responses, each response is scaled by
    // destination over source, and the result returns to XYZ. Source cone responses must be
    // non-zero.
    return multiplyMatrix(invertMatrix(bradford), multiplyMatrix(scale, bradford, 3), 3);
}

float LightSourceToColorTemperature(uint16_t code)
{
    // Codes with the top bit set carry the temperature itself, so 38368 means 5600 K. Other codes
    // are looked up, and unlisted ones get 5500 K.
    if (code >= 32768) {
        return float(code - 32768);
    }
    for (const LightSourceKelvin& entry : lightSources) {
        if (entry.code == code) {
            return entry.kelvin;
        }
    }
    return 5500.0f;
}

float RobertsonDistance(const floatArray& uv, const float* row)
{
    float t = row[2];
    float s = t > 0 ? 1.0f : (t < 0 ? -1.0f : 0.0f);
    // Builds a unit vector along the row's line. The cross product with the offset from the row's
    // point is then the signed perpendicular distance, and its sign tells on which side uv lies.
    float e0 = -s / std::sqrt(t * t + 1.0f);
    floatArray e{e0, t * e0};
    floatArray delta{uv[0] - row[0], uv[1] - row[1]};
    return cross(e, delta);
}

float XYZToColorTemperature(const floatArray& XYZ)
{
    floatArray uv = XYZTouv(XYZ);
    float previous = 0;
    float mired = RobertsonMired[30];
    for (int i = 0; i <= 30; ++i) {
        float d = RobertsonDistance(uv, Robertson_uvtTable[i]);
        // The first non-positive distance means uv lies between the previous row and this one, and
        // the two distances weight the interpolation. With 0.003 at 100 mired and -0.001 at 125,
        // the result is 100 + 0.003 * 25 / 0.004 = 118.75 mired, about 8421 K. A hit at row 0 has
        // no previous row and ends at the 50000 K cap.
        if (d <= 0) {
            mired = i == 0 ? RobertsonMired[0]
                           : RobertsonMired[i - 1] + previous * (RobertsonMired[i] - RobertsonMired[i - 1]) / (previous - d);
            break;
        }
        previous = d;
    }
    float kelvin = 1000000.0f / mired;
    // NaN is tested first because std::min would pass it through. If no crossing was found, 600
    // mired gives about 1667 K, which the next line raises to 2000.
    kelvin = std::isnan(kelvin) ? 50000.0f : std::min(kelvin, 50000.0f);
    return std::max(kelvin, 2000.0f);
}

floatArray ColorTemperatureToXYZ(float kelvin)
{
    float mired = 1000000.0f / kelvin;
    int i = 0;
    // Finds the first row at or above the wanted mired value. The negated test also carries NaN
    // past the table, to the last row.
    while (i < 31 && !(RobertsonMired[i] >= mired)) {
        ++i;
    }
    floatArray uv(2);
    if (i == 0) {
        uv = {Robertson_uvtTable[0][0], Robertson_uvtTable[0][1]};
    } else if (i <= 30) {
        // p is the share of row i. For 6500 K, mired is about 153.8, between 150 and 175, so p is
        // about 0.15.
        float p = (mired - RobertsonMired[i - 1]) / (RobertsonMired[i] - RobertsonMired[i - 1]);
        uv = {p * Robertson_uvtTable[i][0] + (1 - p) * Robertson_uvtTable[i - 1][0],
              p * Robertson_uvtTable[i][1] + (1 - p) * Robertson_uvtTable[i - 1][1]};
    } else {
        uv = {Robertson_uvtTable[30][0], Robertson_uvtTable[30][1]};
    }
    return uvToXYZ(uv);
}

uint8_t LuminanceTo8bitsRGB(float value)
{
    float v = std::max(std::min(value, 1.0f), 0.0f);
    float e = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
    // Adding 0.5 before truncation rounds to nearest. A linear 0.5 encodes to about 0.735 and
    // becomes 188.
    return uint8_t(unsigned(255.0f * e + 0.5));
}

float toneCurve1(float x)
{
    // The coefficients add up to 1, so 0 maps to 0 and 1 to 1, while 0.5 rises to about 0.656.
    // Input is not clamped.
    return 0.5f * x + 4.1f * x * x - 6.3f * x * x * x + 2.7f * x * x * x * x;
}

namespace {

template <typename A, typename B> floatArray multiplied(const A& a, const B& b, uint32_t n)
{
    // n is the shared dimension: the columns of a and the rows of b. Nine values times three with
    // n = 3 is a 3x3 matrix times a column. Testing n for zero first protects the remainders.
    if (n == 0 || a.size() % n != 0 || b.size() % n != 0) {
        throw "matrixOps::multiplyMatrix - matrix size mismatch";
    }
    const size_t rows = a.size() / n;
    const size_t cols = b.size() / n;
    floatArray result(0.0f, rows * cols);
    for (size_t i = 0; i < rows; ++i) {
        for (size_t k = 0; k < n; ++k) {
            for (size_t j = 0; j < cols; ++j) {
                result[i * cols + j] += a[i * n + k] * b[k * cols + j];
            }
        }
    }
    return result;
}

}

floatArray multiplyMatrix(const floatArray& a, const floatArray& b, uint32_t n)
{
    return multiplied(a, b, n);
}

floatArray multiplyMatrix(const floatArray& a, const floatList& b, uint32_t n)
{
    return multiplied(a, b, n);
}

floatArray multiplyMatrix(const floatList& a, const floatArray& b, uint32_t n)
{
    return multiplied(a, b, n);
}

floatArray multiplyMatrix(const floatList& a, const floatList& b, uint32_t n)
{
    return multiplied(a, b, n);
}

void multiplyByMatrix(floatList& v, const floatArray& m, uint32_t n)
{
    if (v.size() != 3 || n != 3 || m.size() != size_t(n) * n) {
        throw "matrixOps::multiplyByMatrix - matrix size mismatch";
    }
    // The copy is needed because v is overwritten while its old values are still in use. Here v is
    // a row vector on the left of m, which equals the transpose of m times a column, unlike
    // multiplyMatrix(m, v, 3).
    floatList old = v;
    for (int c = 0; c < 3; ++c) {
        v[size_t(c)] = old[0] * m[size_t(c)] + old[1] * m[size_t(3 + c)] + old[2] * m[size_t(6 + c)];
    }
}

floatArray invertMatrix(const floatArray& m)
{
    // A programming error, thrown like every refusal so that it fails the frame, not the program.
    if (m.size() != 9) {
        throw "mtx.size() == 9";
    }
    // This is the adjugate, the transposed cofactors, which divided by the determinant gives the
    // inverse. Only an exactly zero determinant is refused, so a nearly singular matrix yields
    // very large values.
    floatArray a{m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                 m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                 m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
    float det = m[0] * a[0] + m[1] * a[3] + m[2] * a[6];
    if (det == 0) {
        throw "matrixOps::invertMatrix - determinant may not be zero";
    }
    return a / det;
}

floatArray transpose(const floatArray& m, uint32_t n)
{
    if (n == 0 || m.size() % n != 0) {
        throw "matrixOps::transpose - matrix size mismatch";
    }
    // n is the row count of the input. For a 2x3 matrix, the element at index 3 (row 1, column 0)
    // moves to index 1.
    const size_t cols = m.size() / n;
    floatArray result(m.size());
    for (size_t r = 0; r < n; ++r) {
        for (size_t c = 0; c < cols; ++c) {
            result[c * n + r] = m[r * cols + c];
        }
    }
    return result;
}

floatArray diagonalMatrix(const floatArray& v)
{
    const size_t k = v.size();
    floatArray result(0.0f, k * k);
    for (size_t i = 0; i < k; ++i) {
        result[i * k + i] = v[i];
    }
    return result;
}

floatArray identityMatrix(uint32_t n)
{
    // std::valarray takes the fill value before the count, so this is n ones.
    return diagonalMatrix(floatArray(1.0f, n));
}

float cross(const floatArray& a, const floatArray& b)
{
    if (a.size() != 2 || b.size() != 2) {
        throw "matrixOps::cross - matrix size mismatch";
    }
    return a[0] * b[1] - a[1] * b[0];
}

void valarrayassign(floatArray& target, const floatArray& source)
{
    // resize resets the existing elements, so target and source must not be the same object.
    target.resize(source.size());
    target = source;
}

void valarrayassign(floatArray& target, const floatList& source)
{
    target = fromList(source);
}

}
