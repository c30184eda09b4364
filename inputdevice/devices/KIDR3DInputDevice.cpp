/*
 * Registers the RED device and describes it on construction, choosing the R3D settings kind where
 * simpler devices use the plain one.
 */
#include "inputdevice/devices/KIDR3DInputDevice.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDR3DInputDevice, KIDInputDevice);

KIDR3DInputDevice::KIDR3DInputDevice()
{
    setName(QStringLiteral("RED"));
    setSubtitle(QStringLiteral("R3D reels"));
    setIcon(QStringLiteral("inputdevice.r3d"));
    setSettingsKind(SettingsKind::R3D);
    setFilterKind(FilterKind::None);
}
