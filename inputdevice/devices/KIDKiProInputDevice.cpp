/*
 * Sets up the AJA Ki Pro device for recorder movies, with Plain settings and no filter kind, as
 * for Atomos.
 */
#include "inputdevice/devices/KIDKiProInputDevice.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDKiProInputDevice, KIDInputDevice);

KIDKiProInputDevice::KIDKiProInputDevice()
{
    setName(QStringLiteral("AJA Ki Pro"));
    setSubtitle(QStringLiteral("Recorder movies"));
    setIcon(QStringLiteral("inputdevice.aja.kiPro"));
    setSettingsKind(SettingsKind::Plain);
    setFilterKind(FilterKind::None);
}
