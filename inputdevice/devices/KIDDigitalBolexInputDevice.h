/*
 * Declares the Digital Bolex device under "dng.bolex.digitalbolex", which also ends its icon name.
 */
#pragma once

#include "inputdevice/KIDInputDevice.h"

// Digital Bolex: CinemaDNG.
class KIDDigitalBolexInputDevice : public KIDInputDevice
{
    KID_INPUT_DEVICE(KIDDigitalBolexInputDevice, "dng.bolex.digitalbolex")
public:
    KIDDigitalBolexInputDevice();
};
