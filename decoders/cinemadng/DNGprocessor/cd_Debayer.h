#pragma once

#include "decoders/cinemadng/DNGprocessor/cd_genericStructs.h"

#include <cstdint>
#include <vector>

struct debayerParams
{
    int inputRows = 0;
    int inputCols = 0;
    const float* pRawImagePixels = nullptr;
    int cropTop = 0;
    int cropLeft = 0;
    int outputRows = 0;
    int outputCols = 0;
    int unused = 0;
    float* pOutputRowData = nullptr;
    std::vector<uint16_t> CFARepeatPatternDim;
    std::vector<uint8_t> CFAPattern;
};

// Bilinear debayer of a linear raw plane on a 2 × 2 colour filter array, one RGB output row of
// the crop window per call; edge pixels and rows whose neighbourhood would leave the input repeat
// their inner neighbour. Refusals are thrown constant texts.
class cd_Debayer
{
public:
    int configure(debayerParams& params);
    int getRow(int row);
    IOstats stats() const { return ioStats; }

    int inputRows = 0;
    int inputCols = 0;
    const float* pRawImagePixels = nullptr;
    int cropTop = 0;
    int cropLeft = 0;
    float* pOutputRowData = nullptr;
    int outputRows = 0;
    int outputCols = 0;
    std::vector<uint8_t> CFAPattern;
    int CFARows = 0;
    int CFACols = 0;
    int redRow = 0;
    const uint8_t* pCFAPattern = nullptr;
    int leftMargin = 0;
    int rightMargin = 0;
    int topMargin = 0;
    int bottomMargin = 0;
    IOstats ioStats;
    int status = 0;

private:
    void checkPreconditions() const;
};
