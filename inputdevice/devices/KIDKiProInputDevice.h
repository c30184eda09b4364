#pragma once

#include "inputdevice/KIDInputDevice.h"

// AJA Ki Pro: Recorder movies.
class KIDKiProInputDevice : public KIDInputDevice
{
    KID_INPUT_DEVICE(KIDKiProInputDevice, "aja.kiPro")
public:
    KIDKiProInputDevice();
};
