#include "decoders/cinemadng/DNGprocessor/cd_DecodeDNGTags.h"

#include "decoders/cinemadng/DNGprocessor/cd_DNGTags.h"
#include "decoders/cinemadng/DNGprocessor/cd_diagnostics.h"
#include "decoders/cinemadng/DNGprocessor/cd_timing.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounded to the nearest integer, halves away from zero, within the 32-bit range.
int32_t roundedPixels(float value)
{
    double rounded = std::round(double(value));
    if (!(rounded >= -2147483647.0 && rounded <= 2147483647.0)) {
        throw "cd_DecodeDNGTags - default crop out of range";
    }
    return int32_t(rounded);
}

}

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
    decodeCropSize();
    tags.activeAreaTop = activeAreaTop;
    tags.activeAreaLeft = activeAreaLeft;
    tags.inputRows = inputRows;
    tags.inputCols = inputCols;
    tags.cropTop = cropTop;
    tags.cropLeft = cropLeft;
    tags.outputRows = outputRows;
    tags.outputCols = outputCols;
    ioStats.timeConfigure += timer.time();
    return 0;
}

void cd_DecodeDNGTags::decodeActiveArea()
{
    if (verbose) {
        cd_writeDiagnosticLine("- set up active area size and offset");
    }
    if (activeArea.size() != 4) {
        throw "activeArea.size() == 4";
    }
    uint32_t top = activeArea[0], left = activeArea[1];
    uint32_t bottom = std::min(activeArea[2], imageHeight);
    uint32_t right = std::min(activeArea[3], imageWidth);
    // An origin beyond the image, or one the signed fields cannot hold, leaves no active area.
    if (top >= bottom) {
        throw "inputRows > 0";
    }
    if (left >= right) {
        throw "inputCols > 0";
    }
    if (bottom - top > 2147483647u || right - left > 2147483647u || top > 2147483647u || left > 2147483647u) {
        throw "cd_DecodeDNGTags - active area out of range";
    }
    activeAreaTop = int32_t(top);
    activeAreaLeft = int32_t(left);
    inputRows = int32_t(bottom - top);
    inputCols = int32_t(right - left);
}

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
        throw "cd_DecodeDNGTags - default crop origin may not be negative";
    }
    outputRows = int32_t(std::min<int64_t>(roundedPixels(defaultCropSize[1]), int64_t(inputRows) - cropTop));
    outputCols = int32_t(std::min<int64_t>(roundedPixels(defaultCropSize[0]), int64_t(inputCols) - cropLeft));
    if (outputRows <= 0) {
        throw "outputRows > 0";
    }
    if (outputCols <= 0) {
        throw "outputCols > 0";
    }
}
