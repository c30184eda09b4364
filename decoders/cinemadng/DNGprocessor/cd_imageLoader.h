#pragma once

#include "decoders/cinemadng/DNGprocessor/cd_genericStructs.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One in-memory DNG file: its bytes and whatever keeps them alive (shared with the caller).
struct cd_dataBlock
{
    std::shared_ptr<const void> owner;
    const char* bytes = nullptr;
    uint64_t length = 0;

    static cd_dataBlock fromBytes(std::vector<char> bytes);
};

// Brings one frame of a clip into memory: a clip is a folder prefix and one file name per frame,
// read into one input buffer sized at configure for the largest file, or a list of in-memory
// files served where they lie. Refusals are thrown as constant texts; loads return 0, 1005 (the
// file cannot be opened or read) or 1006 (it does not fit the buffer).
class cd_imageLoader
{
public:
    cd_imageLoader() = default;
    cd_imageLoader(const cd_imageLoader&) = delete;
    cd_imageLoader& operator=(const cd_imageLoader&) = delete;

    int32_t configure(std::string folder, std::vector<std::string> names);
    // Each frame a full path of its own (any folder); the buffer is sized for the largest file.
    int32_t configureWithPaths(std::vector<std::string> paths);
    int32_t getImageObject(int32_t imageNumber);
    void setImageBuffersForSequence(const std::vector<cd_dataBlock>& blocks);
    void getImageObjectFromDataBuffersWithIndex(int32_t imageNumber);
    IOstats stats() const { return ioStats; }

    // The largest file accepted, and the margin the buffer has beyond the clip's largest file.
    static constexpr int64_t largestFileSize = 128000000;
    static constexpr uint64_t bufferMargin = 66000;

    std::string sourceFolderPath;
    std::vector<std::string> fileNames;
    uint64_t bufferSize = 0;
    IOstats ioStats;
    std::vector<cd_dataBlock> dataBuffers;
    std::unique_ptr<char[]> inputBuffer;
    const char* currentImage = nullptr;
    uint64_t currentImageSize = 0;

private:
    int32_t sizeBuffer();
};
