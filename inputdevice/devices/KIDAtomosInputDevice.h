/*
 * Declares the Atomos device under "atomos.general", which also ends its icon name.
 */
#pragma once

#include "inputdevice/KIDInputDevice.h"

// Atomos: Recorder movies.
class KIDAtomosInputDevice : public KIDInputDevice
{
    KID_INPUT_DEVICE(KIDAtomosInputDevice, "atomos.general")
public:
    KIDAtomosInputDevice();
};
