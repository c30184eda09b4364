/*
 * Builds the one matrix that takes camera RGB straight to output RGB and stores it in the write
 * record. Both entry points choose an output space and a source white, then leave the product to
 * netMatrix(). The first takes the white from the tags and checks the result against the camera's
 * neutral; the second takes it from a colour temperature and throws on an unusable result. The
 * camera matrix and white point in the tags must be filled beforehand.
 */
#include "decoders/cinemadng/DNGprocessor/cd_fullColorMatrix.h"
#include "decoders/cinemadng/DNGprocessor/cd_DNGTags.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>

namespace {

// Read from right to left, the product takes camera RGB to XYZ with C, adapts the source white W
// to the output white D, and goes to output RGB with the inverse of P. D is what P makes of (1, 1,
// 1). If camera (1, 1, 1) came out as (0.5, 2, 1), s would be 2 and the scaled result (0.25, 1,
// 0.5).
matrixOps::floatArray netMatrix(const matrixOps::floatArray& P, const matrixOps::floatArray& W, const matrixOps::floatArray& C)
{
    using namespace matrixOps;
    const floatArray ones = {1.0f, 1.0f, 1.0f};
    const floatArray Q = invertMatrix(P);
    const floatArray D = multiplyMatrix(P, ones, 3);
    const floatArray A = matrixChromaticAdaptation(W, D);
    floatArray N = multiplyMatrix(multiplyMatrix(Q, A, 3), C, 3);
    const floatArray R = multiplyMatrix(N, ones, 3);
    // max() is undefined on an empty valarray, hence the size test.
    const float s = R.size() == 0 ? 0.0f : R.max();
    N /= s;
    return N;
}

} // namespace

void determineNetColorMatrix(cd_DNGTags& tags, MetaWriteClip& writeParams, bool verbose)
{
    using namespace matrixOps;
    if (verbose) {
        std::cerr << "- calculate color conversion " << std::endl;
    }
    const floatArray P = matrixRGBtoXYZ(writeParams.headerInfo.primaries);
    const floatArray& W = tags.CameraXYZWhitePoint;
    const floatArray& C = tags.CameraToXYZMtx;
    const floatArray N = netMatrix(P, W, C);
    // Without a three-value neutral in the tags, the camera's response to its white point stands
    // in for it.
    floatArray n = tags.asShotNeutral.size() == 3 ? multiplyMatrix(N, tags.asShotNeutral, 3)
                                                  : multiplyMatrix(N, multiplyMatrix(invertMatrix(C), W, 3), 3);
    n /= n.max();
    double d = 0;
    for (float v : n) {
        d = std::max(d, std::fabs(1.0 - double(v)));
    }
    // After division by the largest component a neutral should be (1, 1, 1); 0.9998 in one of them
    // is enough to warn. The matrix is stored either way.
    if (d >= 0.0001) {
        std::cerr << "WARNING: Neutrals don't come out white balanced. Bug in matrix ops? white balance? " << std::endl
                  << std::setw(24) << "outRGBWhite"
                  << "[3]={ " << n[0] << ", " << n[1] << ", " << n[2] << " }" << std::endl;
    }
    writeParams.colorMatrixFromSourceRGBToOutputRGB.resize(N.size());
    writeParams.colorMatrixFromSourceRGBToOutputRGB = N;
    if (verbose) {
        const floatArray D = multiplyMatrix(P, floatArray{1.0f, 1.0f, 1.0f}, 3);
        std::cerr << "            From CCT " << XYZToColorTemperature(W) << std::endl
                  << "              To CCT " << XYZToColorTemperature(D) << std::endl;
    }
}

void determineNetColorMatrixNonEXRWithCustomWB(cd_DNGTags& tags, MetaWriteClip& writeParams, bool verbose, float kelvin)
{
    using namespace matrixOps;
    if (verbose) {
        std::cerr << "- calculate color conversion " << std::endl;
    }
    const floatArray P = matrixAppleGenericRGBToXYZ();
    const floatArray W = ColorTemperatureToXYZ(kelvin);
    // Without a camera-to-XYZ matrix there is no net matrix (refused below).
    const floatArray N = tags.CameraToXYZMtx.size() == 0 ? floatArray() : netMatrix(P, W, tags.CameraToXYZMtx);
    writeParams.colorMatrixFromSourceRGBToOutputRGB.resize(N.size());
    writeParams.colorMatrixFromSourceRGBToOutputRGB = N;
    if (verbose) {
        const floatArray D = multiplyMatrix(P, floatArray{1.0f, 1.0f, 1.0f}, 3);
        std::cerr << "            From CCT " << XYZToColorTemperature(tags.CameraXYZWhitePoint) << std::endl
                  << "              To CCT " << XYZToColorTemperature(D) << std::endl;
    }
    // A NaN sum is refused too: such a matrix would develop every pixel to NaN.
    const float sum = N.size() == 0 ? 0.0f : N.sum();
    // Both tests are needed, because NaN != 0 is true and would pass the first one.
    if (!(sum != 0.0f) || std::isnan(sum)) {
        throw "cd_fullColorMatrix - color matrix from source to out RGB invalid";
    }
}
