/*
 * Sets up the ALEXA device: the constructor fills in its labels and icon and picks the Alexa
 * settings and filter kinds.
 */
#include "inputdevice/devices/KIDAlexaInputDevice.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDAlexaInputDevice, KIDInputDevice);

KIDAlexaInputDevice::KIDAlexaInputDevice()
{
    setName(QStringLiteral("ARRI ALEXA"));
    setSubtitle(QStringLiteral("ProRes reels"));
    setIcon(QStringLiteral("inputdevice.arri.alexa"));
    setSettingsKind(SettingsKind::Alexa);
    setFilterKind(FilterKind::Alexa);
}
