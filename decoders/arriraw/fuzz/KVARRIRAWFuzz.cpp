#include "decoders/arriraw/KVARRIRAWFile.h"

#include <cstddef>
#include <cstdint>

// One input as a frame given by its bytes: its metadata, then its decode at full and half size.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::unique_ptr<KVARRIRAWFile> file = KVARRIRAWFile::fileWithFileData(bytes, QSizeF(16, 16));
    if (file) {
        (void)file->metadata();
        (void)file->decodedImageData(0);
        (void)file->decodedImageData(2);
        (void)file->decodedImageData(3);
    }
    return 0;
}
