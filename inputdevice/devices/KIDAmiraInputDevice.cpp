/*
 * Sets up the AMIRA device with the ALEXA's settings and filter kinds; in the constructor just the
 * name and icon differ.
 */
#include "inputdevice/devices/KIDAmiraInputDevice.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDAmiraInputDevice, KIDInputDevice);

KIDAmiraInputDevice::KIDAmiraInputDevice()
{
    setName(QStringLiteral("ARRI AMIRA"));
    setSubtitle(QStringLiteral("ProRes reels"));
    setIcon(QStringLiteral("inputdevice.arri.amira"));
    setSettingsKind(SettingsKind::Alexa);
    setFilterKind(FilterKind::Alexa);
}
