#include "inputdevice/devices/KIDArriRawInputDevice.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDArriRawInputDevice, KIDInputDevice);

KIDArriRawInputDevice::KIDArriRawInputDevice()
{
    setName(QStringLiteral("ARRIRAW"));
    setSubtitle(QStringLiteral("Frame folders"));
    setIcon(QStringLiteral("inputdevice.arri.arriraw"));
    setSettingsKind(SettingsKind::ArriRaw);
    // Our decoder always gives LogC3: every clip gets the ALEXA look at its ASA.
    setFilterKind(FilterKind::AlexaEveryClip);
}
