#pragma once

#include "decoders/cinemadng/DNGprocessor/DynamicMetadata.h"
#include "decoders/cinemadng/DNGprocessor/cd_genericStructs.h"
#include "decoders/cinemadng/DNGprocessor/cd_openEXRHeaderInfo.h"
#include "decoders/cinemadng/DNGprocessor/cd_writeOpenEXRattributes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// IEEE 754 binary16 of f, rounded to nearest even; NaN stays NaN, infinities stay infinite, and
// finite values of magnitude 65520 or more become ±65504 (a bright highlight never becomes
// infinity in a grading application).
uint16_t cd_floatToHalf(float f);
void cd_floatsToHalves(const float* in, uint16_t* out, size_t count);

// The file name of frame n from a template of literal text and exactly one "%d" or "%0Nd" (no
// other "%" sequence, no "/"); none when the template is not of that form.
std::optional<std::string> cd_formatFrameName(const std::string& nameTemplate, int64_t frame);
bool cd_validFrameNameTemplate(const std::string& nameTemplate);

// Lays out one scan-line file image in the writer's buffer: magic, version, header, line-offset
// table and one block per row (row index, byte count, the B, G and R halves of the row).
class cd_openEXRformatter : public cd_writeOpenEXRattributes
{
public:
    // The file size; throws when the buffer cannot hold it.
    uint64_t writeAllButScanlines(const openEXRHeaderInfo& header, const std::valarray<float>& matrix, unsigned char* buffer,
                                  uint64_t bufferSize);
    // Converts one row of camera RGB floats through the matrix into its block.
    void writeScanLine(const float* rgb, uint32_t row);
    // The file size of a header and an image height and width, without laying anything out.
    static uint64_t fileSizeFor(uint64_t headerBytes, int64_t rows, int64_t cols);

    void getImageDimensions();
    void getSizes();
    void createLineOffsetTableAndOffsets();

    openEXRHeaderInfo hi;
    int32_t imageHeight = 0;
    int32_t imageWidth = 0;
    int32_t bytesPerPixel = 0;
    int64_t bytesPerLine = 0;
    int64_t bytesPerBlock = 0;
    int32_t lineCount = 0;
    uint64_t offsetToLineOffsetTable = 0;
    std::vector<uint64_t> lineOffsetTable;
    uint64_t lineOffsetTableSize = 0;
    uint64_t offsetToScanLineArea = 0;
    uint64_t fileSize = 0;
    int32_t firstLine = 0;
    unsigned char* outputBuffer = nullptr;
    float colorMatrix[9] = {};

private:
    std::vector<float> planes;
};

// Writes one OpenEXR file per frame of a clip: configure once, then per frame newImageObject,
// storeImageRow for every row in any order, saveImageObject. Each file is written under a hidden
// temporary name in the output folder, synced and renamed into place; without overwrite an
// existing file is never replaced. Preconditions are refused with thrown texts; disk failures are
// status codes with a reason in failureReason.
class cd_openEXRWriter
{
public:
    static constexpr int32_t fileCannotBeCreated = 1005;
    static constexpr int32_t fileCannotBeWritten = 1007;
    static constexpr int32_t fileExists = 1008;
    // A frame's file image may not exceed 2 GiB.
    static constexpr uint64_t largestFileSize = uint64_t(1) << 31;

    openEXRHeaderInfo query() const { return openEXRHeaderInfo(); }
    int32_t configure(MetaWriteClip& p, bool overwrite = false);
    int32_t newImageObject(DynamicMetadata& dm);
    int32_t storeImageRow(const float* rgbData, int32_t row);
    int32_t saveImageObject();
    IOstats stats() const { return ioStats; }

    // The path of frame n in the output folder.
    std::string pathForFrame(int64_t frame) const;

    int32_t outputRows = 0;
    int32_t outputCols = 0;
    uint64_t outputBufferSize = 0;
    std::valarray<float> colorMatrix;
    uint64_t outputFileSize = 0;
    int32_t storedRowCount = 0;
    IOstats ioStats;
    openEXRHeaderInfo header;
    std::string outputFolder;
    std::string outputFilenameTemplate;
    std::string filename;
    std::string failureReason;
    bool overwrite = false;
    cd_openEXRformatter formatter;
    std::vector<unsigned char> pOutputBuffer;
    int32_t status = 0;
};
