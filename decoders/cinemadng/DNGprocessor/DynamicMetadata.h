#pragma once

#include "decoders/cinemadng/DNGprocessor/cd_genericStructs.h"

#include <cstdint>
#include <string>

// What one frame carries of its own; the row locator fills it while it locates the frame's rows.
struct DynamicMetadata
{
    uint32_t imageNumber = 0;
    timecode timeCode;
    keycode keyCode;
    std::string dateTime;
};
