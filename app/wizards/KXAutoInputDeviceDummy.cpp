/*
 * Provides the input-device entry named "Auto", whose extra device reference lives in the object's
 * stored values under a declared key, not in a member.
 */
#include "app/wizards/KXAutoInputDeviceDummy.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXAutoInputDeviceDummy, KIDInputDevice);

namespace {
const QString kKXMostCommonInputDeviceKey = QStringLiteral("mostCommonInputDevice");
}

KXAutoInputDeviceDummy::KXAutoInputDeviceDummy()
{
    setName(QStringLiteral("Auto"));
    setIcon(QStringLiteral("camera_auto.png"));
    declareStoredKey(kKXMostCommonInputDeviceKey);
}

KIDInputDeviceRef KXAutoInputDeviceDummy::mostCommonInputDevice() const
{
    return std::dynamic_pointer_cast<KIDInputDevice>(storedValue(kKXMostCommonInputDeviceKey).value<KPObjectRef>());
}

void KXAutoInputDeviceDummy::setMostCommonInputDevice(const KIDInputDeviceRef& device)
{
    // A null device is stored as an empty QVariant, which the getter's cast turns back into null.
    setStoredValue(kKXMostCommonInputDeviceKey, device ? QVariant::fromValue(KPObjectRef(device)) : QVariant());
}
