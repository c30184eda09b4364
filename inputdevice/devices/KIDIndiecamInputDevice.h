/*
 * Declares the IndieCam device under "dng.indiecam", which also ends its icon name.
 */
#pragma once

#include "inputdevice/KIDInputDevice.h"

// IndieCam: CinemaDNG.
class KIDIndiecamInputDevice : public KIDInputDevice
{
    KID_INPUT_DEVICE(KIDIndiecamInputDevice, "dng.indiecam")
public:
    KIDIndiecamInputDevice();
};
