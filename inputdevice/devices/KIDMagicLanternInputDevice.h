#pragma once

#include "inputdevice/KIDInputDevice.h"

// Magic Lantern RAW: RAW and MLV.
class KIDMagicLanternInputDevice : public KIDInputDevice
{
    KID_INPUT_DEVICE(KIDMagicLanternInputDevice, "canon.magicLantern.raw")
public:
    KIDMagicLanternInputDevice();
};
