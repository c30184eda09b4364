/*
 * Sets up the IndieCam device; apart from name and icon its constructor sets the same values as
 * the Ikonoskop's.
 */
#include "inputdevice/devices/KIDIndiecamInputDevice.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDIndiecamInputDevice, KIDInputDevice);

KIDIndiecamInputDevice::KIDIndiecamInputDevice()
{
    setName(QStringLiteral("IndieCam"));
    setSubtitle(QStringLiteral("CinemaDNG"));
    setIcon(QStringLiteral("inputdevice.dng.indiecam"));
    setSettingsKind(SettingsKind::Plain);
    setFilterKind(FilterKind::Development);
}
