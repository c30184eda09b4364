/*
 * Declares the DSLR device under plain "canon"; the C300 uses "canon.c300".
 */
#pragma once

#include "inputdevice/KIDInputDevice.h"

// Canon DSLR: DCIM movies.
class KIDCanonDSLRInputDevice : public KIDInputDevice
{
    KID_INPUT_DEVICE(KIDCanonDSLRInputDevice, "canon")
public:
    KIDCanonDSLRInputDevice();
};
