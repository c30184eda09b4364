#pragma once

#include "decoders/cinemadng/DNGprocessor/cd_genericStructs.h"

#include <cstdint>
#include <valarray>
#include <vector>

class cd_DNGTags;

// Derives the numbers the development works with from a record that readAllTags filled: the
// active area and the default crop inside it, written back into the record. The colour half
// (camera-to-XYZ matrix and white point) leaves the record's two arrays empty for now.
class cd_DecodeDNGTags
{
public:
    int32_t configure(cd_DNGTags& tags, bool verbose);
    IOstats stats() const { return ioStats; }

    uint32_t imageWidth = 0;
    uint32_t imageHeight = 0;
    std::vector<uint32_t> activeArea;
    std::vector<float> defaultCropOrigin;
    std::vector<float> defaultCropSize;
    bool verbose = false;
    int32_t activeAreaTop = 0;
    int32_t activeAreaLeft = 0;
    int32_t inputRows = 0;
    int32_t inputCols = 0;
    int32_t cropTop = 0;
    int32_t cropLeft = 0;
    int32_t outputRows = 0;
    int32_t outputCols = 0;
    std::valarray<float> CameraToXYZMtx;
    std::valarray<float> CameraXYZWhitePoint;
    IOstats ioStats;

private:
    void decodeActiveArea();
    void decodeCropSize();
};
