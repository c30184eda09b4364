/*
 * Sets up the Canon DSLR device with Plain settings and no filter; its icon name stops at "canon",
 * without a model.
 */
#include "inputdevice/devices/KIDCanonDSLRInputDevice.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDCanonDSLRInputDevice, KIDInputDevice);

KIDCanonDSLRInputDevice::KIDCanonDSLRInputDevice()
{
    setName(QStringLiteral("Canon DSLR"));
    setSubtitle(QStringLiteral("DCIM movies"));
    setIcon(QStringLiteral("inputdevice.canon"));
    setSettingsKind(SettingsKind::Plain);
    setFilterKind(FilterKind::None);
}
