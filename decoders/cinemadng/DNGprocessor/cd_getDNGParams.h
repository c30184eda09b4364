#pragma once

#include "decoders/cinemadng/DNGprocessor/cd_genericStructs.h"

#include <cstdint>

class cd_DNGTags;
struct cd_CommandLineOptions;

// Reads the clip-level tag record from the look file (or one DNG file in memory), with the tag
// decoder's derived fields; the caller's record is written only on success, and then whole.
class cd_getDNGParams
{
public:
    int32_t getParams(cd_CommandLineOptions& options, cd_DNGTags& tags);
    int32_t getParamsForImageData(const unsigned char* bytes, long length, cd_DNGTags& tags);

private:
    int32_t readTags(const char* bytes, unsigned long long length, bool verbose, cd_DNGTags& tags);

    IOstats ioStats;
};
