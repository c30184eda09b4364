/*
 * Declares the device whose "sony.f55" key also selects a card layout.
 */
#pragma once

#include "inputdevice/KIDInputDevice.h"

// Sony F55: XDROOT clips.
class KIDSonyF55InputDevice : public KIDInputDevice
{
    KID_INPUT_DEVICE(KIDSonyF55InputDevice, "sony.f55")
public:
    KIDSonyF55InputDevice();
};
