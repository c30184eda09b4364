#pragma once

#include "inputdevice/KIDInputDevice.h"

// Nikon DSLR: DCIM movies.
class KIDNikonInputDevice : public KIDInputDevice
{
    KID_INPUT_DEVICE(KIDNikonInputDevice, "nikon")
public:
    KIDNikonInputDevice();
};
