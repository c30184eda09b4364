/*
 * Declares the ARRIRAW device under "arri.arriraw", which also ends its icon name.
 */
#pragma once

#include "inputdevice/KIDInputDevice.h"

// ARRIRAW: Frame folders.
class KIDArriRawInputDevice : public KIDInputDevice
{
    KID_INPUT_DEVICE(KIDArriRawInputDevice, "arri.arriraw")
public:
    KIDArriRawInputDevice();
};
