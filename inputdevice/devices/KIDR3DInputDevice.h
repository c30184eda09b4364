/*
 * Declares the device whose "r3d" key also selects a card layout.
 */
#pragma once

#include "inputdevice/KIDInputDevice.h"

// RED: R3D reels.
class KIDR3DInputDevice : public KIDInputDevice
{
    KID_INPUT_DEVICE(KIDR3DInputDevice, "r3d")
public:
    KIDR3DInputDevice();
};
