#pragma once

#include "decoders/cinemadng/DNGprocessor/cd_genericStructs.h"

#include <cstdint>
#include <vector>

class cd_ScanLineAccess;

// What the linearisation takes from a tag record; the clip converter fills it.
struct linearParams
{
    int32_t bitsPerSample = 0;
    int32_t activeAreaTop = 0;
    int32_t activeAreaLeft = 0;
    int32_t inputRows = 0;
    int32_t inputCols = 0;
    float* rawImage = nullptr;
    std::vector<uint16_t> linearizationTable;
    std::vector<uint16_t> blackLevelRepeatDim;
    std::vector<float> blackLevel;
    std::vector<float> blackLevelH;
    std::vector<float> blackLevelV;
    std::vector<uint32_t> whiteLevel;
    // The TIFF header's mark: 16- and 32-bit samples of an "MM" file are swapped.
    uint16_t byteOrder = 0x4949;
};

// Turns the stored samples of a frame's active area into linear floats, row by row: unpacked
// (8, 16, 32 bits, or MSB-first bit-packed), mapped through the LinearizationTable, less the black
// level (constant, repeat pattern, column and row deltas), scaled so that white less the lowest
// black spans 1.0. Nothing is clamped. Refusals are thrown constant texts.
class cd_getLinearRaw
{
public:
    int32_t configure(linearParams& params);
    int32_t getRow(cd_ScanLineAccess& rows, int32_t row);
    IOstats stats() const { return ioStats; }

    int32_t bitsPerSample = 0;
    int32_t activeAreaTop = 0;
    int32_t activeAreaLeft = 0;
    int32_t inputRows = 0;
    int32_t inputCols = 0;
    std::vector<uint16_t> linearizationTable;
    std::vector<float> blackLevel;
    std::vector<float> blackLevelH;
    std::vector<float> blackLevelV;
    uint32_t sampleMask = 0;
    int32_t bitsPerByte = 8;
    int32_t firstByteOffset = 0;
    int32_t firstBitCount = 0;
    bool hasLinearizationTable = false;
    int32_t linearizationTableSize = 0;
    const uint16_t* linearizationTableData = nullptr;
    int32_t linearizationTableLast = 0;
    double blackLevelConstant = 0;
    double blackLevelRow = 0;
    bool hasBlackLevelPattern = false;
    const float* blackLevelPattern = nullptr;
    int32_t blackLevelRepeatRows = 1;
    int32_t blackLevelRepeatCols = 1;
    bool hasBlackLevelH = false;
    const float* blackLevelHData = nullptr;
    bool hasBlackLevelV = false;
    const float* blackLevelVData = nullptr;
    double normalizeFactor = 0;
    IOstats ioStats;
    float* rawImage = nullptr;
    bool swapSamples = false;
    // The output value of every stored value, when no column or row term varies it.
    std::vector<float> sampleTable;
};
