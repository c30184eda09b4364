/*
 * Sets up the Atomos device for recorder movies with Plain settings and no filter, the same pair
 * as the Ki Pro device.
 */
#include "inputdevice/devices/KIDAtomosInputDevice.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDAtomosInputDevice, KIDInputDevice);

KIDAtomosInputDevice::KIDAtomosInputDevice()
{
    setName(QStringLiteral("Atomos"));
    setSubtitle(QStringLiteral("Recorder movies"));
    setIcon(QStringLiteral("inputdevice.atomos.general"));
    setSettingsKind(SettingsKind::Plain);
    setFilterKind(FilterKind::None);
}
