/*
 * Sets up the Magic Lantern device for RAW and MLV: its icon is a Canon one, but it takes the
 * Development filter kind, unlike the Canon DSLR.
 */
#include "inputdevice/devices/KIDMagicLanternInputDevice.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDMagicLanternInputDevice, KIDInputDevice);

KIDMagicLanternInputDevice::KIDMagicLanternInputDevice()
{
    setName(QStringLiteral("Magic Lantern RAW"));
    setSubtitle(QStringLiteral("RAW and MLV"));
    setIcon(QStringLiteral("inputdevice.canon.magicLantern.raw"));
    setSettingsKind(SettingsKind::Plain);
    setFilterKind(FilterKind::Development);
}
