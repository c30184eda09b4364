/*
 * Declares the device whose "qtake" key also selects a card layout.
 */
#pragma once

#include "inputdevice/KIDInputDevice.h"

// QTake: Recordings.
class KIDQTakeInputDevice : public KIDInputDevice
{
    KID_INPUT_DEVICE(KIDQTakeInputDevice, "qtake")
public:
    KIDQTakeInputDevice();
};
