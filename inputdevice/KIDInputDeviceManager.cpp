#include "inputdevice/KIDInputDeviceManager.h"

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

KIDInputDeviceManager::KIDInputDeviceManager() = default;
KIDInputDeviceManager::~KIDInputDeviceManager() = default;

KIDInputDeviceManagerRef KIDInputDeviceManager::sharedManager()
{
    std::lock_guard<std::mutex> lock(kidManagerMutex());
    KIDInputDeviceManagerRef& slot = kidSharedManagerSlot();
    if (!slot)
        slot = std::make_shared<KIDInputDeviceManager>();
    return slot;
}

void KIDInputDeviceManager::setSharedManager(const KIDInputDeviceManagerRef& manager)
{
    std::lock_guard<std::mutex> lock(kidManagerMutex());
    kidSharedManagerSlot() = manager;
}

KIDInputDeviceCopyCommandRef KIDInputDeviceManager::inputDeviceCopyCommandWithIdentifier(const QString& identifier) const
{
    Q_UNUSED(identifier);
    return nullptr;
}
