/*
 * Registers the Nikon device with the class registry and fixes its display texts, icon key,
 * settings kind and filter kind at construction.
 */
#include "inputdevice/devices/KIDNikonInputDevice.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDNikonInputDevice, KIDInputDevice);

KIDNikonInputDevice::KIDNikonInputDevice()
{
    setName(QStringLiteral("Nikon DSLR"));
    setSubtitle(QStringLiteral("DCIM movies"));
    setIcon(QStringLiteral("inputdevice.nikon"));
    setSettingsKind(SettingsKind::Plain);
    setFilterKind(FilterKind::None);
}
