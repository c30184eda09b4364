#pragma once

#include "decoders/cinemadng/DNGprocessor/cd_Debayer.h"
#include "decoders/cinemadng/DNGprocessor/cd_getLinearRaw.h"

#include <cstdint>

class cd_imageLoader;
class cd_locateRows;
class cd_openEXRWriter;
class cd_DNGTags;
class cd_ScanLineAccess;

// The stages a clip's frames go through; the caller owns them.
struct MetaConvertClip
{
    cd_imageLoader* loader = nullptr;
    cd_locateRows* locateRows = nullptr;
    cd_getLinearRaw* linearizer = nullptr;
    cd_Debayer* debayer = nullptr;
    cd_openEXRWriter* writer = nullptr;
    int32_t frameCount = 0;
    int32_t threadCount = 0;
    int32_t benchmarkRuns = 0;
};

// One frame conversion: its frame, its status (-1 while pending) and whether it is done.
struct cd_conversionHandle
{
    int32_t frameIndex = -1;
    int32_t status = -1;
    bool done = false;
    int32_t userValue = 0;
};

// Drives one frame of a clip through the loader, the row locator and the linearisation into the
// caller's float buffer (inputRows × inputCols, the active area). Frames are converted one at a
// time; a frame's rows are linearised in bands on the cores the process may use, and the call
// returns when all are done. Refusals are thrown constant texts.
class cd_ClipConverter
{
public:
    cd_ClipConverter();
    ~cd_ClipConverter();
    cd_ClipConverter(const cd_ClipConverter&) = delete;
    cd_ClipConverter& operator=(const cd_ClipConverter&) = delete;

    int32_t configure(MetaConvertClip& meta, cd_DNGTags& tags, bool verbose);
    int32_t convertImage(int32_t frame);
    int32_t convertImageFromImageDataWithIndex(int32_t frame);
    int32_t convertImageObjectAsync(void* handle, int32_t frame, cd_ScanLineAccess& rows);
    int32_t finishConversion(void* handle);
    bool isConversionComplete(void* handle, int32_t* status);

    static cd_conversionHandle* allocateConversionHandle() { return new cd_conversionHandle; }
    static void releaseConversionHandle(cd_conversionHandle* handle) { delete handle; }

    cd_imageLoader* loader = nullptr;
    cd_locateRows* locateRows = nullptr;
    cd_getLinearRaw* linearizer = nullptr;
    cd_Debayer* debayer = nullptr;
    cd_openEXRWriter* writer = nullptr;
    bool verbose = false;
    linearParams linearParameters;
    debayerParams debayerParameters;
    int32_t frameCount = 0;
    int32_t inputRows = 0;
    int32_t inputCols = 0;
    int32_t rawPixels = 0;
    int32_t outputRows = 0;
    int32_t outputCols = 0;
    int32_t rgbValuesPerRow = 0;
    int32_t threadCount = 0;
    int32_t benchmarkRuns = 0;
    cd_conversionHandle* conversionHandle = nullptr;
    float* rawImage = nullptr;
    int32_t status = 0;

private:
    int32_t convertLoaded(int32_t frame);
    // The frame's rows in bands, one per core the process may use (at least 64 rows a band).
    int32_t linearizeInBands(cd_ScanLineAccess& rows);
};
