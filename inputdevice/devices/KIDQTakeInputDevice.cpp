/*
 * Registers the QTake device class and gives each new instance its texts, icon key, plain settings
 * kind and no filter.
 */
#include "inputdevice/devices/KIDQTakeInputDevice.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDQTakeInputDevice, KIDInputDevice);

KIDQTakeInputDevice::KIDQTakeInputDevice()
{
    setName(QStringLiteral("QTake"));
    setSubtitle(QStringLiteral("Recordings"));
    setIcon(QStringLiteral("inputdevice.qtake"));
    setSettingsKind(SettingsKind::Plain);
    setFilterKind(FilterKind::None);
}
