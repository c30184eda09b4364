/*
 * Sets up the Blackmagic device with Plain settings and the Development filter kind, as the other
 * CinemaDNG devices beside it do.
 */
#include "inputdevice/devices/KIDBlackmagicInputDevice.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDBlackmagicInputDevice, KIDInputDevice);

KIDBlackmagicInputDevice::KIDBlackmagicInputDevice()
{
    setName(QStringLiteral("Blackmagic"));
    setSubtitle(QStringLiteral("CinemaDNG"));
    setIcon(QStringLiteral("inputdevice.dng.blackmagic"));
    setSettingsKind(SettingsKind::Plain);
    setFilterKind(FilterKind::Development);
}
