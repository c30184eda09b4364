#pragma once

#include "inputdevice/KIDInputDevice.h"

// The "Auto" entry of the input-device pop-up: stands for automatic detection, and carries the
// device a finished automatic scan found most often (observable "mostCommonInputDevice", none
// at first).
class KXAutoInputDeviceDummy : public KIDInputDevice
{
    KID_INPUT_DEVICE(KXAutoInputDeviceDummy, "automatic")
public:
    KXAutoInputDeviceDummy();
    KIDInputDeviceRef mostCommonInputDevice() const;
    void setMostCommonInputDevice(const KIDInputDeviceRef& device);
};
using KXAutoInputDeviceDummyRef = std::shared_ptr<KXAutoInputDeviceDummy>;
