#pragma once

#include "inputdevice/KIDInputDeviceCopyCommand.h"

#include <QString>
#include <memory>

// The camera-import layer's entry point: the copy command of an import plug-in by the plug-in's
// identifier. The camera-import plug-ins are not part of this build: this manager knows none,
// so every lookup answers none (a clip is then copied alone). The shared manager can be
// replaced (tests install one with plug-ins of their own).
class KIDInputDeviceManager : public KPObject
{
    KP_OBJECT(KIDInputDeviceManager)
public:
    KIDInputDeviceManager();
    ~KIDInputDeviceManager() override;

    static std::shared_ptr<KIDInputDeviceManager> sharedManager();
    // Null restores the manager without plug-ins.
    static void setSharedManager(const std::shared_ptr<KIDInputDeviceManager>& manager);

    // A new copy command of the plug-in; null when no plug-in has the identifier or it offers none.
    virtual KIDInputDeviceCopyCommandRef inputDeviceCopyCommandWithIdentifier(const QString& identifier) const;
};
using KIDInputDeviceManagerRef = std::shared_ptr<KIDInputDeviceManager>;
