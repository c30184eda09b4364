/*
 * Hands out row pointers from a table that configure() must fill first; until then each getRow()
 * call throws.
 */
#include "decoders/cinemadng/DNGprocessor/cd_ScanLineAccess.h"

#include "decoders/cinemadng/DNGprocessor/cd_timing.h"

int32_t cd_ScanLineAccess::configure(const std::vector<const char*>& rows)
{
    cd_timing timer;
    // A caller may fill rowTable in place and pass it back, which leaves only the height to
    // update.
    if (&rows != &rowTable) {
        rowTable = rows;
    }
    imageHeight = uint32_t(rowTable.size());
    ioStats.timeConfigure += timer.time();
    return 0;
}

const char* cd_ScanLineAccess::getRow(uint32_t row)
{
    cd_timing timer;
    if (!(imageHeight > 0)) {
        throw "imageHeight > 0";
    }
    if (!(row < imageHeight)) {
        throw "row < imageHeight";
    }
    const char* pointer = rowTable[row];
    ioStats.timeDataProcessing += timer.time();
    return pointer;
}
