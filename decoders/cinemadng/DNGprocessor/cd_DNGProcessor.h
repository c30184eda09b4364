#pragma once

#include "decoders/cinemadng/DNGprocessor/cd_CommandLineOptions.h"

#include <cstdint>

// Converts the DNG frames of one folder into one scan-line OpenEXR file each (ACES container:
// AP0 primaries, half R, G, B). Returns 0 when every frame was written, 1 for a folder without
// DNG files, the tag reader's code when the look file cannot be read, and 1 for any other
// failure; each failure is reported on standard error as "ERROR: <reason>". Refusals of the
// stages' set-up pass out as thrown texts. The report goes to standard output.
class cd_DNGProcessor
{
public:
    static int32_t DNGProcessor(cd_CommandLineOptions& options);
};
