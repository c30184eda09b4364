/*
 * Declares the Ikonoskop device under "dng.ikonoskop", which also ends its icon name.
 */
#pragma once

#include "inputdevice/KIDInputDevice.h"

// Ikonoskop: CinemaDNG.
class KIDIkonoskopInputDevice : public KIDInputDevice
{
    KID_INPUT_DEVICE(KIDIkonoskopInputDevice, "dng.ikonoskop")
public:
    KIDIkonoskopInputDevice();
};
