#pragma once

#include "inputdevice/KIDInputDevice.h"

// Canon C300: MXF clips.
class KIDCanonInputDevice : public KIDInputDevice
{
    KID_INPUT_DEVICE(KIDCanonInputDevice, "canon.c300")
public:
    KIDCanonInputDevice();
};
