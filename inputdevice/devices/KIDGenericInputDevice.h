/*
 * Declares the camera-neutral device under "generic", which also ends its icon name.
 */
#pragma once

#include "inputdevice/KIDInputDevice.h"

// Generic: Movies and sequences.
class KIDGenericInputDevice : public KIDInputDevice
{
    KID_INPUT_DEVICE(KIDGenericInputDevice, "generic")
public:
    KIDGenericInputDevice();
};
