#pragma once

#include "decoders/cinemadng/DNGprocessor/cd_genericStructs.h"

#include <cstdint>
#include <vector>

// The row pointers of one located frame, into a buffer it does not own.
class cd_ScanLineAccess
{
public:
    int32_t configure(const std::vector<const char*>& rows);
    // Throws "imageHeight > 0" or "row < imageHeight" for a row it does not hold.
    const char* getRow(uint32_t row);
    IOstats stats() const { return ioStats; }

    std::vector<const char*> rowTable;
    uint32_t imageHeight = 0;
    IOstats ioStats;
};
