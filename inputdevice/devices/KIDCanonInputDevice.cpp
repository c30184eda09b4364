/*
 * Sets up the Canon C300 device, which takes the Lumbrel settings kind where the Canon DSLR takes
 * Plain; neither has a filter.
 */
#include "inputdevice/devices/KIDCanonInputDevice.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDCanonInputDevice, KIDInputDevice);

KIDCanonInputDevice::KIDCanonInputDevice()
{
    setName(QStringLiteral("Canon C300"));
    setSubtitle(QStringLiteral("MXF clips"));
    setIcon(QStringLiteral("inputdevice.canon.c300"));
    setSettingsKind(SettingsKind::Lumbrel);
    setFilterKind(FilterKind::None);
}
