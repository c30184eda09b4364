/*
 * Sets up the device for movies and sequences of no particular camera, with Plain settings and no
 * filter kind.
 */
#include "inputdevice/devices/KIDGenericInputDevice.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDGenericInputDevice, KIDInputDevice);

KIDGenericInputDevice::KIDGenericInputDevice()
{
    setName(QStringLiteral("Generic"));
    setSubtitle(QStringLiteral("Movies and sequences"));
    setIcon(QStringLiteral("inputdevice.generic"));
    setSettingsKind(SettingsKind::Plain);
    setFilterKind(FilterKind::None);
}
