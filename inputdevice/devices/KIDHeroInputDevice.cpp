/*
 * Sets up the GoPro HERO device with the Canon DSLR's subtitle, Plain settings and lack of a
 * filter.
 */
#include "inputdevice/devices/KIDHeroInputDevice.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDHeroInputDevice, KIDInputDevice);

KIDHeroInputDevice::KIDHeroInputDevice()
{
    setName(QStringLiteral("GoPro HERO"));
    setSubtitle(QStringLiteral("DCIM movies"));
    setIcon(QStringLiteral("inputdevice.gopro.hero"));
    setSettingsKind(SettingsKind::Plain);
    setFilterKind(FilterKind::None);
}
