/*
 * Turns the raw geometry and colour tags of a frame into the values the later stages use, and
 * writes them back into the same record. The active area is resolved first, then the crop inside
 * it, and then the matrix from camera RGB to XYZ and the white point. With two calibration
 * illuminants, the matrix is found by searching for the colour temperature that agrees with the
 * camera's neutral. Unusable input ends in a thrown constant text.
 */
#include "decoders/cinemadng/DNGprocessor/cd_DecodeDNGTags.h"

#include "decoders/cinemadng/DNGprocessor/cd_DNGTags.h"
#include "decoders/cinemadng/DNGprocessor/cd_diagnostics.h"
#include "decoders/cinemadng/DNGprocessor/cd_timing.h"
#include "decoders/cinemadng/DNGprocessor/matrixOps.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounded to the nearest integer, halves away from zero, within the 32-bit range.
int32_t roundedPixels(float value)
{
    double rounded = std::round(double(value));
    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // refused too. The bound is compared as a double because a float cannot hold 2147483647
    // exactly.
    if (!(rounded >= -2147483647.0 && rounded <= 2147483647.0)) {
        throw "cd_DecodeDNGTags - default crop out of range";
    }
    return int32_t(rounded);
}

}

// The geometry is stored in the tags before the colour data is checked, so a throw about the
// matrices leaves the new area and crop in the record.
int32_t cd_DecodeDNGTags::configure(cd_DNGTags& tags, bool verboseFlag)
{
    cd_timing timer;
    verbose = verboseFlag;
    imageWidth = tags.imageWidth;
    imageHeight = tags.imageHeight;
    activeArea = tags.activeArea;
    defaultCropSize = tags.defaultCropSize;
    defaultCropOrigin = tags.defaultCropOrigin;

    decodeActiveArea();
    // Needs inputRows and inputCols from the call before it, since the crop is limited to the
    // active area.
    decodeCropSize();
    tags.activeAreaTop = activeAreaTop;
    tags.activeAreaLeft = activeAreaLeft;
    tags.inputRows = inputRows;
    tags.inputCols = inputCols;
    tags.cropTop = cropTop;
    tags.cropLeft = cropLeft;
    tags.outputRows = outputRows;
    tags.outputCols = outputCols;

    if (tags.xyz2rgbMatrix1.size() != 9) {
        throw "cd_DecodeDNGTags - colorPlanes must be 3";
    }
    colorPlanes = uint32_t(tags.xyz2rgbMatrix1.size() / 3);
    calibrationIlluminant1 = tags.calibrationIlluminant1;
    calibrationIlluminant2 = tags.calibrationIlluminant2;
    hasCalibrationIlluminant2 = tags.hasCalibrationIlluminant2;
    // The colour work is done on this object's own arrays, so the matrices in the tags stay as
    // they were read.
    matrixOps::valarrayassign(asShotNeutral, tags.asShotNeutral);
    matrixOps::valarrayassign(cameraCalibration1, tags.cameraCalibration1);
    matrixOps::valarrayassign(cameraCalibration2, tags.cameraCalibration2);
    matrixOps::valarrayassign(xyz2rgbMatrix1, tags.xyz2rgbMatrix1);
    matrixOps::valarrayassign(xyz2rgbMatrix2, tags.xyz2rgbMatrix2);
    // One value per colour plane, with a largest value that can be divided by: a neutral of zeros
    // or of six values would give a white point of non-numbers or of the wrong size.
    if (asShotNeutral.size() > 0) {
        bool usable = asShotNeutral.size() == 3 && asShotNeutral.max() > 0;
        for (float v : asShotNeutral) {
            // The finite test is needed beside max(), as an infinity would pass the test for > 0
            // and comparisons with a NaN are false.
            usable = usable && std::isfinite(v);
        }
        if (!usable) {
            throw "cd_DecodeDNGTags - AsShotNeutral unusable";
        }
    }

    // The calibrations have to be folded into the colour matrices before one of them is chosen and
    // inverted, and the white point in turn uses the inverse.
    prepareMatrices();
    getCameraToXYZMtx();
    getCameraXYZWhitePoint();
    matrixOps::valarrayassign(tags.CameraToXYZMtx, CameraToXYZMtx);
    matrixOps::valarrayassign(tags.CameraXYZWhitePoint, CameraXYZWhitePoint);
    ioStats.timeConfigure += timer.time();
    return 0;
}

// Replaces each colour matrix by calibration times colour matrix, which then maps XYZ to the RGB
// of this particular camera. An absent calibration leaves its matrix unchanged.
void cd_DecodeDNGTags::prepareMatrices()
{
    if (cameraCalibration1.size() > 0) {
        std::valarray<float> calibrated = matrixOps::multiplyMatrix(cameraCalibration1, xyz2rgbMatrix1, colorPlanes);
        if (cameraCalibration1.size() != 9) {
            throw "cd_DecodeDNGTags - invalid camera calibration matrix";
        }
        xyz2rgbMatrix1 = calibrated;
        // Emptying the calibration marks it as applied, so another call would not multiply it in
        // twice.
        cameraCalibration1.resize(0);
    }
    if (cameraCalibration2.size() > 0) {
        std::valarray<float> calibrated = matrixOps::multiplyMatrix(cameraCalibration2, xyz2rgbMatrix2, colorPlanes);
        if (cameraCalibration2.size() != 9) {
            throw "cd_DecodeDNGTags - invalid camera calibration matrix";
        }
        xyz2rgbMatrix2.resize(calibrated.size());
        xyz2rgbMatrix2 = calibrated;
        cameraCalibration2.resize(0);
    }
}

// Blends the two matrices linearly in mired, a million divided by kelvin. With m1 = 350, m2 = 150
// and m = 200 the weight is 150 / 200 = 0.75 towards the second matrix. The clamp makes values
// outside the two illuminants use the nearer matrix, and the NaN of 0 / 0 counts as 1.
std::valarray<float> cd_DecodeDNGTags::XYZtoCameraWeightedMatrix(float m, float m1, float m2) const
{
    float w = (m1 - m) / (m1 - m2);
    w = std::isnan(w) ? 1.0f : std::min(w, 1.0f);
    w = std::max(w, 0.0f);
    return xyz2rgbMatrix1 + w * (xyz2rgbMatrix2 - xyz2rgbMatrix1);
}

// The matrix depends on the scene's temperature, and the temperature of the neutral depends on the
// matrix. The loop therefore tries temperatures in mired until the one put in matches the one that
// comes out.
std::valarray<float> cd_DecodeDNGTags::findXYZtoCameraMtx(const std::valarray<float>& neutral)
{
    // Without a second illuminant, a second matrix of nine values or a neutral there is nothing to
    // search with, so the first matrix is used as it is.
    if (!hasCalibrationIlluminant2 || neutral.size() == 0 || xyz2rgbMatrix2.size() != 9) {
        if (verbose) {
            cd_writeDiagnosticLine("- XYZ to Camera RGB matrix : using ColorMatrix1 only");
            cd_writeDiagnosticLine(neutral.size() == 0 ? "-- no white balance" : "-- no calibrationIlluminant2");
        }
        return xyz2rgbMatrix1;
    }
    const float t1 = matrixOps::LightSourceToColorTemperature(calibrationIlluminant1);
    const float t2 = matrixOps::LightSourceToColorTemperature(calibrationIlluminant2);
    const float m1 = cctToMired(t1);
    const float m2 = cctToMired(t2);
    // The search stays between 20 and 500 mired, which is 50000 K to 2000 K. The weights still use
    // the unlimited m1 and m2.
    const float lo = std::max(std::min(std::min(m1, m2), 500.0f), 20.0f);
    const float hi = std::max(std::min(std::max(m1, m2), 500.0f), 20.0f);
    // Limits the search to about 50 tries: a span of 200 mired uses the minimum step of 5, a span
    // of 400 a step of 8.
    const float step = std::max(5.0f, (hi - lo) / 50.0f);
    float result = 0, previousMired = 0, previousDifference = 0, bestDifference = 0;
    for (float m = lo; m < hi; m += step) {
        std::valarray<float> weighted = XYZtoCameraWeightedMatrix(m, m1, m2);
        std::valarray<float> xyz = matrixOps::multiplyMatrix(matrixOps::invertMatrix(weighted), neutral, 3);
        float d = m - cctToMired(matrixOps::XYZToColorTemperature(xyz));
        if (d == 0) {
            result = m;
            break;
        }
        // At the first try there is no earlier difference yet, so neither the sign test nor the
        // comparison with the best one would mean anything.
        const bool first = m == lo;
        // A change of sign means the match lies between the last two tries, and a straight line
        // locates it. Differences of -6 at 200 and 4 at 205 give 200 + (-6 * 5) / (-6 - 4) = 203.
        // The divisor is not zero, because the signs differ and an exact match has already left
        // the loop.
        if (!first && d * previousDifference <= 0) {
            result = previousMired + previousDifference * (m - previousMired) / (previousDifference - d);
            break;
        }
        // Keeps the closest try as the answer in case the difference never changes sign within the
        // range.
        if (first || std::fabs(d) < std::fabs(bestDifference)) {
            result = m;
            bestDifference = d;
        }
        previousDifference = d;
        previousMired = m;
    }
    if (verbose) {
        cd_diagnosticLine() << "- XYZ to Camera RGB matrix, white-balanced betweeen cct1: " << t1 << " & cct2: " << t2;
    }
    return XYZtoCameraWeightedMatrix(result, m1, m2);
}

void cd_DecodeDNGTags::getCameraToXYZMtx()
{
    // The search runs only while the matrix is empty, so the call from getCameraXYZWhitePoint
    // reuses the result.
    if (CameraToXYZMtx.size() == 0) {
        matrixOps::valarrayassign(CameraToXYZMtx, matrixOps::invertMatrix(findXYZtoCameraMtx(asShotNeutral)));
    }
    if (CameraToXYZMtx.sum() == 0) {
        throw "cd_DecodeDNGTags - CameraToXYZMtx illegal";
    }
}

// Gives the XYZ of the scene's white, scaled so that its largest component is 1. It asks for the
// matrix itself and so does not depend on an earlier call.
void cd_DecodeDNGTags::getCameraXYZWhitePoint()
{
    getCameraToXYZMtx();
    std::valarray<float> whitePoint;
    if (asShotNeutral.size() == 0) {
        float kelvin = matrixOps::LightSourceToColorTemperature(calibrationIlluminant1);
        whitePoint = matrixOps::ColorTemperatureToXYZ(kelvin);
        whitePoint /= whitePoint.max();
        if (verbose) {
            cd_diagnosticLine() << "-- asShotNeutral not defined. Defaulting white balance to CalibrationIlluminant1 "
                                   "color temperature "
                                << matrixOps::XYZToColorTemperature(whitePoint);
        }
    } else {
        // The scale of the neutral does not matter, since the matrix is linear and the result is
        // divided by its own maximum afterwards.
        std::valarray<float> a = asShotNeutral / asShotNeutral.max();
        whitePoint = matrixOps::multiplyMatrix(CameraToXYZMtx, a, 3);
        whitePoint /= whitePoint.max();
    }
    matrixOps::valarrayassign(CameraXYZWhitePoint, whitePoint);
    if (CameraXYZWhitePoint.sum() == 0) {
        throw "cd_DecodeDNGTags - CameraXYZWhitePoint invalid";
    }
}

// The order of the four values is top, left, bottom, right, with bottom and right exclusive, so
// the size is a plain difference.
void cd_DecodeDNGTags::decodeActiveArea()
{
    if (verbose) {
        cd_writeDiagnosticLine("- set up active area size and offset");
    }
    if (activeArea.size() != 4) {
        throw "activeArea.size() == 4";
    }
    uint32_t top = activeArea[0], left = activeArea[1];
    // An area reaching past the image is cut to it: bottom 1100 on a height of 1080 becomes 1080.
    uint32_t bottom = std::min(activeArea[2], imageHeight);
    uint32_t right = std::min(activeArea[3], imageWidth);
    // An origin beyond the image, or one the signed fields cannot hold, leaves no active area.
    if (top >= bottom) {
        throw "inputRows > 0";
    }
    if (left >= right) {
        throw "inputCols > 0";
    }
    // The differences cannot wrap, because the tests above ensure bottom > top and right > left.
    // The limit must be checked before the casts to signed fields below.
    if (bottom - top > 2147483647u || right - left > 2147483647u || top > 2147483647u || left > 2147483647u) {
        throw "cd_DecodeDNGTags - active area out of range";
    }
    activeAreaTop = int32_t(top);
    activeAreaLeft = int32_t(left);
    inputRows = int32_t(bottom - top);
    inputCols = int32_t(right - left);
}

// In both crop tags the first value is horizontal and the second vertical, hence index 1 for rows
// and 0 for columns.
void cd_DecodeDNGTags::decodeCropSize()
{
    if (verbose) {
        cd_writeDiagnosticLine("- set up output size and offsets");
    }
    if (defaultCropOrigin.size() < 2 || defaultCropSize.size() < 2) {
        throw "cd_DecodeDNGTags - default crop needs two values";
    }
    cropTop = roundedPixels(defaultCropOrigin[1]);
    cropLeft = roundedPixels(defaultCropOrigin[0]);
    // A negative origin would start the crop outside the active area.
    if (cropTop < 0 || cropLeft < 0) {
        throw "cd_DecodeDNGTags - crop origin outside the active area";
    }
    // The size is cut to what remains of the active area: 1080 rows with cropTop 8 leave 1072 even
    // if the tag asks for 1080. An origin at or beyond the far edge leaves zero or less, which the
    // tests below refuse.
    outputRows = int32_t(std::min<int64_t>(roundedPixels(defaultCropSize[1]), int64_t(inputRows) - cropTop));
    outputCols = int32_t(std::min<int64_t>(roundedPixels(defaultCropSize[0]), int64_t(inputCols) - cropLeft));
    if (outputRows <= 0) {
        throw "outputRows > 0";
    }
    if (outputCols <= 0) {
        throw "outputCols > 0";
    }
}
