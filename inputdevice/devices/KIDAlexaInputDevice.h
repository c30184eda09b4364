/*
 * Declares the ALEXA device under "arri.alexa", which also ends its icon name.
 */
#pragma once

#include "inputdevice/KIDInputDevice.h"

// ARRI ALEXA: ProRes reels.
class KIDAlexaInputDevice : public KIDInputDevice
{
    KID_INPUT_DEVICE(KIDAlexaInputDevice, "arri.alexa")
public:
    KIDAlexaInputDevice();
};
