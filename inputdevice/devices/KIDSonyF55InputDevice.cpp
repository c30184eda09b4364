/*
 * Registers the Sony F55 device and sets its texts and icon key on construction, together with the
 * Lumbrel settings kind and no filter.
 */
#include "inputdevice/devices/KIDSonyF55InputDevice.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDSonyF55InputDevice, KIDInputDevice);

KIDSonyF55InputDevice::KIDSonyF55InputDevice()
{
    setName(QStringLiteral("Sony F55"));
    setSubtitle(QStringLiteral("XDROOT clips"));
    setIcon(QStringLiteral("inputdevice.sony.f55"));
    setSettingsKind(SettingsKind::Lumbrel);
    setFilterKind(FilterKind::None);
}
