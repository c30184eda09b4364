#pragma once

#include "decoders/cinemadng/DNGprocessor/cd_genericStructs.h"

#include <cstdint>
#include <valarray>
#include <vector>

class cd_DNGTags;

// Derives the numbers the development works with from a record that readAllTags filled: the
// active area and the default crop inside it, the camera-to-XYZ matrix (ColorMatrix1/2 with their
// CameraCalibration, interpolated in mired at the as-shot white) and the camera's white point in
// XYZ, all written back into the record. Refusals are thrown constant texts.
class cd_DecodeDNGTags
{
public:
    int32_t configure(cd_DNGTags& tags, bool verbose);
    IOstats stats() const { return ioStats; }

    // The XYZ-to-camera matrix for the white balance of a camera neutral.
    std::valarray<float> findXYZtoCameraMtx(const std::valarray<float>& neutral);
    // ColorMatrix1 and ColorMatrix2 interpolated at mired m between the illuminants' mireds.
    std::valarray<float> XYZtoCameraWeightedMatrix(float m, float m1, float m2) const;
    static float cctToMired(float kelvin) { return 1000000.0f / kelvin; }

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
    uint32_t colorPlanes = 0;
    uint16_t calibrationIlluminant1 = 0;
    uint16_t calibrationIlluminant2 = 0;
    bool hasCalibrationIlluminant2 = false;
    std::valarray<float> asShotNeutral;
    std::valarray<float> cameraCalibration1;
    std::valarray<float> cameraCalibration2;
    std::valarray<float> xyz2rgbMatrix1;
    std::valarray<float> xyz2rgbMatrix2;
    std::valarray<float> CameraToXYZMtx;
    std::valarray<float> CameraXYZWhitePoint;
    IOstats ioStats;

private:
    void decodeActiveArea();
    void decodeCropSize();
    void prepareMatrices();
    void getCameraToXYZMtx();
    void getCameraXYZWhitePoint();
};
