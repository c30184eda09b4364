#pragma once

#include "inputdevice/KIDInputDevice.h"

// GoPro HERO: DCIM movies.
class KIDHeroInputDevice : public KIDInputDevice
{
    KID_INPUT_DEVICE(KIDHeroInputDevice, "gopro.hero")
public:
    KIDHeroInputDevice();
};
