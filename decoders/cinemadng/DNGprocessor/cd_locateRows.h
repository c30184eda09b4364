#pragma once

#include "decoders/cinemadng/DNGprocessor/DynamicMetadata.h"
#include "decoders/cinemadng/DNGprocessor/cd_DNGTags.h"
#include "decoders/cinemadng/DNGprocessor/cd_genericStructs.h"
#include "decoders/cinemadng/DNGprocessor/cd_parseTiff.h"

#include <cstdint>

class cd_ScanLineAccess;

// Finds the stored rows of each frame of a clip inside the frame's bytes, without copying them.
// Configured once from the clip's record; every frame must have the clip's geometry and format.
// Only uncompressed frames stored in strips are located; everything else is refused by a thrown
// constant text.
class cd_locateRows
{
public:
    int32_t configure(cd_DNGTags& tags);
    int32_t locateRows(const char* buffer, unsigned long long size, cd_ScanLineAccess& rows, DynamicMetadata& metadata);
    IOstats stats() const { return ioStats; }

    uint32_t imageHeight = 0;
    uint32_t imageWidth = 0;
    uint32_t bitsPerSample = 0;
    uint32_t compression = 0;
    uint32_t photometric = 0;
    uint32_t byteOrder = 0;

private:
    cd_parseTiff parser;
    cd_DNGTags frameTags;
    IOstats ioStats;
};
