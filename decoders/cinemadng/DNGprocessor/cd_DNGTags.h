#pragma once

#include "decoders/cinemadng/DNGprocessor/cd_genericStructs.h"

#include <cstdint>
#include <string>
#include <valarray>
#include <vector>

class cd_parseTiff;

// The TIFF, EXIF, DNG and CinemaDNG tags of one DNG frame. readAllTags fills the whole record with
// the DNG defaults once per clip; the three partial readers refresh, per frame, only what the row
// locator needs. The record owns everything it holds and keeps nothing of the parser or buffer.
class cd_DNGTags
{
public:
    // 0 when CFAPattern was read, else the status of that read.
    int32_t readAllTags(cd_parseTiff& parser, bool verbose);
    int32_t readCoreTags(cd_parseTiff& parser);
    int32_t readDynamicMetadataTags(cd_parseTiff& parser);
    int32_t readStorageTags(cd_parseTiff& parser);
    IOstats stats() const { return ioStats; }

    int32_t debugPrintTags() const;
    int32_t debugImageTags() const;

    IOstats ioStats;
    std::string imageDescription;
    std::string make;
    std::string model;
    uint32_t orientation = 0;
    std::string software;
    std::string dateTime;
    std::string artist;
    std::string copyright;
    std::vector<urational> exposureTime;
    std::vector<urational> FNumber;
    std::vector<int16_t> timeZoneOffset;
    std::string dateTimeOriginal;
    std::vector<srational> shutterSpeedValue;
    std::vector<urational> apertureValue;
    uint16_t lightSource = 0;
    std::vector<urational> focalLength;
    uint32_t imageNumber = 0;
    std::string userComment;
    uint16_t byteOrder = 0;
    uint16_t bitsPerSample = 0;
    uint16_t compression = 0;
    uint16_t fillOrder = 0;
    uint16_t photometric = 0;
    uint16_t planarConfig = 0;
    uint16_t samplesPerPixel = 0;
    uint32_t newSubFileType = 0;
    uint32_t imageWidth = 0;
    uint32_t imageHeight = 0;
    uint32_t rowsPerStrip = 0;
    uint32_t tileLength = 0;
    uint32_t tileWidth = 0;
    std::vector<uint32_t> stripByteCounts;
    std::vector<uint32_t> stripOffsets;
    std::vector<uint32_t> subIFDs;
    std::vector<uint8_t> CFAPattern;
    std::vector<uint16_t> CFARepeatPatternDim;
    uint16_t calibrationIlluminant1 = 0;
    uint16_t calibrationIlluminant2 = 0;
    uint16_t CFALayout = 0;
    uint32_t bayerGreenSplit = 0;
    std::vector<uint8_t> dngVersion;
    std::vector<uint8_t> dngBackVersion;
    std::vector<uint8_t> CFAPlaneColor;
    std::vector<uint16_t> blackLevelRepeatDim;
    std::vector<uint16_t> linearizationTable;
    std::vector<uint32_t> activeArea;
    std::vector<uint32_t> whiteLevel;
    std::vector<float> defaultCropOrigin;
    std::vector<float> defaultCropSize;
    std::vector<float> blackLevel;
    std::vector<float> blackLevelH;
    std::vector<float> blackLevelV;
    std::vector<float> asShotNeutral;
    std::vector<float> cameraCalibration1;
    std::vector<float> cameraCalibration2;
    std::vector<float> xyz2rgbMatrix1;
    std::vector<float> xyz2rgbMatrix2;
    std::vector<urational> lensInfo;
    std::string cameraModel;
    std::string cameraNumber;
    std::string localizedCameraModel;
    std::vector<uint8_t> timeCodes;
    srational frameRate;
    std::vector<float> tStop;
    bool hasBayerGreenSplit = false;
    bool hasCalibrationIlluminant1 = false;
    bool hasCalibrationIlluminant2 = false;
    bool hasCFALayout = false;
    bool hasFillOrder = false;
    bool hasFrameRate = false;

    // Written by the tag decoder (cd_DecodeDNGTags): the active area in stored rows and columns,
    // and the default crop counted from the active area's corner.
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
};
