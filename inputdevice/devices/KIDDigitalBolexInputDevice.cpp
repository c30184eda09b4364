/*
 * Sets up the Digital Bolex device for CinemaDNG: Plain settings and the Development filter kind,
 * the same pair as the Blackmagic device.
 */
#include "inputdevice/devices/KIDDigitalBolexInputDevice.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDDigitalBolexInputDevice, KIDInputDevice);

KIDDigitalBolexInputDevice::KIDDigitalBolexInputDevice()
{
    setName(QStringLiteral("Digital Bolex"));
    setSubtitle(QStringLiteral("CinemaDNG"));
    setIcon(QStringLiteral("inputdevice.dng.bolex.digitalbolex"));
    setSettingsKind(SettingsKind::Plain);
    setFilterKind(FilterKind::Development);
}
