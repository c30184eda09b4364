/*
 * Sets up the Ikonoskop device, whose CinemaDNG clips call for the Development filter kind; its
 * settings kind is Plain.
 */
#include "inputdevice/devices/KIDIkonoskopInputDevice.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDIkonoskopInputDevice, KIDInputDevice);

KIDIkonoskopInputDevice::KIDIkonoskopInputDevice()
{
    setName(QStringLiteral("Ikonoskop"));
    setSubtitle(QStringLiteral("CinemaDNG"));
    setIcon(QStringLiteral("inputdevice.dng.ikonoskop"));
    setSettingsKind(SettingsKind::Plain);
    setFilterKind(FilterKind::Development);
}
