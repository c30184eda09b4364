/*
 * Serves frames either by reading whole files into one reusable buffer or by pointing at in-memory
 * blocks. For files, a configure call sizes the buffer and getImageObject fills it, overwriting
 * the frame before. For blocks, setImageBuffersForSequence comes first and the indexed getter then
 * selects one without copying. Both ways publish the result in currentImage and currentImageSize.
 */
#include "decoders/cinemadng/DNGprocessor/cd_imageLoader.h"

#include "decoders/cinemadng/DNGprocessor/cd_directory.h"
#include "decoders/cinemadng/DNGprocessor/cd_timing.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <unistd.h>

cd_dataBlock cd_dataBlock::fromBytes(std::vector<char> bytes)
{
    // The address is taken only after the move, from the vector that the shared pointer keeps
    // alive, so copies of the block all refer to the same bytes.
    auto owned = std::make_shared<const std::vector<char>>(std::move(bytes));
    cd_dataBlock block;
    block.bytes = owned->data();
    block.length = owned->size();
    block.owner = owned;
    return block;
}

// The folder must end in its own separator, because getImageObject appends the name directly.
int32_t cd_imageLoader::configure(std::string folder, std::vector<std::string> names)
{
    cd_timing timer;
    if (folder.empty()) {
        throw "cd_imageLoader - the DNG source folder path is ''";
    }
    if (names.empty()) {
        throw "cd_imageLoader - no filenames provided";
    }
    sourceFolderPath = std::move(folder);
    fileNames = std::move(names);
    return sizeBuffer();
}

int32_t cd_imageLoader::configureWithPaths(std::vector<std::string> paths)
{
    if (paths.empty()) {
        throw "cd_imageLoader - no filenames provided";
    }
    for (const std::string& path : paths) {
        if (path.empty()) {
            throw "cd_imageLoader - the DNG source folder path is ''";
        }
    }
    // With an empty folder the later joining yields each path unchanged.
    sourceFolderPath.clear();
    fileNames = std::move(paths);
    return sizeBuffer();
}

int32_t cd_imageLoader::sizeBuffer()
{
    cd_timing timer;
    int64_t largest = cd_directory::getLargestFileSize(sourceFolderPath, fileNames);
    if (largest <= 0) {
        throw "cd_imageLoader - the file size of the clip's largest file is in an illegal range <= 0";
    }
    if (double(largest) > double(largestFileSize)) {
        throw "cd_imageLoader - the file size of the clip's largest file is in an illegal range > 128e6";
    }
    uint64_t size = uint64_t(largest) + bufferMargin;
    // The old buffer goes before the new one is requested, so both never exist together.
    // currentImage may point into it and is cleared too; a failed allocation therefore leaves no
    // dangling image.
    inputBuffer.reset();
    bufferSize = 0;
    currentImage = nullptr;
    currentImageSize = 0;
    inputBuffer.reset(new (std::nothrow) char[size]);
    if (!inputBuffer) {
        throw "cd_imageLoader - the input buffer could not be allocated";
    }
    bufferSize = size;
    ioStats.timeConfigure += timer.time();
    return 0;
}

int32_t cd_imageLoader::getImageObject(int32_t imageNumber)
{
    cd_timing timer;
    if (imageNumber < 0 || size_t(imageNumber) >= fileNames.size()) {
        throw "cd_imageLoader - imageNumber is not in a legal range";
    }
    std::string path = sourceFolderPath + fileNames[size_t(imageNumber)];
    ioStats.timeConfigure += timer.time();

    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ioStats.timeOpen += timer.time();
    if (fd < 0 || !inputBuffer) {
        if (fd >= 0) {
            ::close(fd);
        }
        ioStats.timeDataProcessing += timer.time();
        ioStats.timeClose += timer.time();
        // A failed load adds nothing and leaves the current image as it was.
        return 1005;
    }

    int32_t status = 0;
    uint64_t filled = 0;
    // read may deliver less than asked, so the loop runs until end of file or a full buffer; an
    // interrupted call is simply repeated.
    while (filled < bufferSize) {
        ssize_t got = ::read(fd, inputBuffer.get() + filled, bufferSize - filled);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            status = 1005;
            break;
        }
        if (got == 0) {
            break;
        }
        filled += uint64_t(got);
    }
    ioStats.timeDataProcessing += timer.time();
    ::close(fd);
    ioStats.timeClose += timer.time();

    if (status != 0) {
        // The buffer holds part of a file that could not be read: no current image.
        currentImage = nullptr;
        currentImageSize = 0;
        return status;
    }
    currentImage = inputBuffer.get();
    currentImageSize = filled;
    // A full buffer cannot show that the file ended there, so even an exact fit counts as too
    // large. The bytes read are still published and counted.
    if (filled == bufferSize) {
        status = 1006;
    }
    ioStats.bytesProcessed += currentImageSize;
    return status;
}

void cd_imageLoader::setImageBuffersForSequence(const std::vector<cd_dataBlock>& blocks)
{
    // Copying the blocks also copies their owners, which keeps the bytes alive for as long as this
    // list holds them.
    dataBuffers = blocks;
    currentImage = nullptr;
    currentImageSize = 0;
}

void cd_imageLoader::getImageObjectFromDataBuffersWithIndex(int32_t imageNumber)
{
    if (imageNumber < 0 || size_t(imageNumber) >= dataBuffers.size()) {
        throw "cd_imageLoader - imageNumber is not in a legal range";
    }
    const cd_dataBlock& block = dataBuffers[size_t(imageNumber)];
    currentImage = block.bytes;
    currentImageSize = block.length;
}
