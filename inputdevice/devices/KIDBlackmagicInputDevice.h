/*
 * Declares the Blackmagic device under "dng.blackmagic", which also ends its icon name.
 */
#pragma once

#include "inputdevice/KIDInputDevice.h"

// Blackmagic: CinemaDNG.
class KIDBlackmagicInputDevice : public KIDInputDevice
{
    KID_INPUT_DEVICE(KIDBlackmagicInputDevice, "dng.blackmagic")
public:
    KIDBlackmagicInputDevice();
};
