/*
 * Declares the AMIRA device under "arri.amira", which also ends its icon name.
 */
#pragma once

#include "inputdevice/KIDInputDevice.h"

// ARRI AMIRA: ProRes reels.
class KIDAmiraInputDevice : public KIDInputDevice
{
    KID_INPUT_DEVICE(KIDAmiraInputDevice, "arri.amira")
public:
    KIDAmiraInputDevice();
};
