#pragma once

#include "decoders/cinemadng/DNGprocessor/cd_genericStructs.h"
#include "decoders/cinemadng/DNGprocessor/matrixOps.h"

#include <cstdint>
#include <string>
#include <valarray>
#include <vector>

// One channel of an OpenEXR channel list. pixelType: 0 unsigned int, 1 half, 2 float.
struct channelInfo
{
    std::string name;
    int32_t pixelType = 1;
    // Written with its three reserved bytes as one 32-bit word.
    uint8_t pLinear = 0;
    int32_t xSampling = 1;
    int32_t ySampling = 1;
};

struct box2i
{
    int32_t xMin = 0;
    int32_t yMin = 0;
    int32_t xMax = 0;
    int32_t yMax = 0;
};

// The description of an OpenEXR header; the defaults are those of an ACES container (ST 2065-4):
// AP0 primaries, the ACES white, R, G, B half channels, no compression.
struct openEXRHeaderInfo : HeaderInfo
{
    openEXRHeaderInfo();

    std::vector<channelInfo> channels;
    uint8_t compression = 0;
    box2i dataWindow;
    box2i displayWindow;
    uint8_t lineOrder = 0;
    float pixelAspectRatio = 1.0f;
    v2f screenWindowCenter;
    float screenWindowWidth = 1.0f;
    std::string uuid = "undefined";
    // Written as the standard "acesImageContainerFlag".
    int32_t acesFlag = 1;
    int32_t originalImageFlag = 0;
    chromaticities primaries{{0.7347f, 0.2653f}, {0.0f, 1.0f}, {0.0001f, -0.077f}, {0.32168f, 0.33767f}};
    std::string lookModTransform;
};

// The write parameters of a clip: its size, header, net colour matrix (camera RGB to output RGB,
// row-major, empty until computed) and where its files go (the folder ends with "/").
struct MetaWriteClip
{
    int32_t frameCount = 0;
    int32_t outputRows = 0;
    int32_t outputCols = 0;
    openEXRHeaderInfo headerInfo;
    std::valarray<float> colorMatrixFromSourceRGBToOutputRGB;
    std::string outputFolder;
    std::string outputFilenameTemplate;
};
