/*
 * Holds the list of input devices plus an optional generic one, and finds them by identifier. A
 * shared instance is built on first request or replaced through setSharedManager, both under one
 * mutex. The device list and the generic device are set in the constructors, and the other methods
 * shown here only read them.
 */
#include "inputdevice/KIDInputDeviceManager.h"

#include "inputdevice/KIDOptionsViewControllers.h"
#include "inputdevice/devices/KIDInputDevices.h"

#include <mutex>

namespace {
std::mutex& kidManagerMutex()
{
    static std::mutex mutex;
    return mutex;
}
KIDInputDeviceManagerRef& kidSharedManagerSlot()
{
    static KIDInputDeviceManagerRef manager;
    return manager;
}
} // namespace

// The order here is the order in which allInputDevices and the identifier list report the devices.
KIDInputDeviceManager::KIDInputDeviceManager()
    : mDevices({std::make_shared<KIDAlexaInputDevice>(), std::make_shared<KIDAmiraInputDevice>(),
                std::make_shared<KIDArriRawInputDevice>(), std::make_shared<KIDR3DInputDevice>(),
                std::make_shared<KIDCanonInputDevice>(), std::make_shared<KIDCanonDSLRInputDevice>(),
                std::make_shared<KIDSonyF55InputDevice>(), std::make_shared<KIDHeroInputDevice>(),
                std::make_shared<KIDNikonInputDevice>(), std::make_shared<KIDKiProInputDevice>(),
                std::make_shared<KIDAtomosInputDevice>(), std::make_shared<KIDQTakeInputDevice>(),
                std::make_shared<KIDDigitalBolexInputDevice>(), std::make_shared<KIDBlackmagicInputDevice>(),
                std::make_shared<KIDIndiecamInputDevice>(), std::make_shared<KIDIkonoskopInputDevice>(),
                std::make_shared<KIDMagicLanternInputDevice>()}),
      mGenericDevice(std::make_shared<KIDGenericInputDevice>())
{
}
// The generic device may be null, but the list must hold no null entries, since the lookups
// dereference each one.
KIDInputDeviceManager::KIDInputDeviceManager(QList<KIDInputDeviceRef> devices, KIDInputDeviceRef genericDevice)
    : mDevices(std::move(devices)), mGenericDevice(std::move(genericDevice))
{
}

KIDInputDeviceManager::~KIDInputDeviceManager() = default;

KIDInputDeviceManagerRef KIDInputDeviceManager::sharedManager()
{
    // The lock stays held while the manager is built, so two first callers share one instance. The
    // mutex is not recursive: a device constructor must not call sharedManager.
    std::lock_guard<std::mutex> lock(kidManagerMutex());
    KIDInputDeviceManagerRef& slot = kidSharedManagerSlot();
    if (!slot)
        slot = std::make_shared<KIDInputDeviceManager>();
    return slot;
}

void KIDInputDeviceManager::setSharedManager(const KIDInputDeviceManagerRef& manager)
{
    std::lock_guard<std::mutex> lock(kidManagerMutex());
    // Setting null makes the next sharedManager call build a default manager; holders of the old
    // one keep it alive.
    kidSharedManagerSlot() = manager;
}

KIDInputDeviceCopyCommandRef KIDInputDeviceManager::inputDeviceCopyCommandWithIdentifier(const QString& identifier) const
{
    // The identifier only decides whether a command is given; its class is the same for every
    // device.
    if (!inputDeviceForIdentifier(identifier))
        return nullptr;
    return std::make_shared<KIDLayoutCopyCommand>();
}

QList<KIDInputDeviceRef> KIDInputDeviceManager::allInputDevices() const
{
    return mDevices;
}

QStringList KIDInputDeviceManager::allInputDeviceIdentifiers() const
{
    QStringList identifiers;
    for (const KIDInputDeviceRef& device : mDevices)
        identifiers.append(device->identifier());
    if (mGenericDevice)
        identifiers.append(mGenericDevice->identifier());
    return identifiers;
}

KIDInputDeviceRef KIDInputDeviceManager::genericInputDevice() const
{
    return mGenericDevice;
}

KIDInputDeviceRef KIDInputDeviceManager::inputDeviceForIdentifier(const QString& identifier) const
{
    // The generic device is tried first, then the list in order, so the first match wins and an
    // unknown identifier gives null.
    if (mGenericDevice && identifier == mGenericDevice->identifier())
        return mGenericDevice;
    for (const KIDInputDeviceRef& device : mDevices)
        if (device->identifier() == identifier)
            return device;
    return nullptr;
}
