#pragma once

#include "inputdevice/KIDInputDeviceCopyCommand.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class KIDInputDevice;

// The camera-import layer's entry point: the input devices (one per camera or recorder
// format, made once with the manager) and the copy command of a device by its identifier. The
// shared manager can be replaced (tests install one with devices of their own).
class KIDInputDeviceManager : public KPObject
{
    KP_OBJECT(KIDInputDeviceManager)
public:
    KIDInputDeviceManager();
    // A manager of the given devices (tests).
    KIDInputDeviceManager(QList<std::shared_ptr<KIDInputDevice>> devices, std::shared_ptr<KIDInputDevice> genericDevice);
    ~KIDInputDeviceManager() override;

    static std::shared_ptr<KIDInputDeviceManager> sharedManager();
    // Null restores the manager without plug-ins.
    static void setSharedManager(const std::shared_ptr<KIDInputDeviceManager>& manager);

    // A new copy command of the device (the clip with its sidecar files); null for an unknown
    // identifier.
    virtual KIDInputDeviceCopyCommandRef inputDeviceCopyCommandWithIdentifier(const QString& identifier) const;

    // Every device but the generic one, in a fixed order (the order that breaks ties of the
    // automatic scan).
    QList<std::shared_ptr<KIDInputDevice>> allInputDevices() const;
    // The identifiers of every device, the generic one last.
    QStringList allInputDeviceIdentifiers() const;
    std::shared_ptr<KIDInputDevice> genericInputDevice() const;
    // Null for an unknown identifier. Virtual: a test's manager answers devices of its own.
    virtual std::shared_ptr<KIDInputDevice> inputDeviceForIdentifier(const QString& identifier) const;

private:
    QList<std::shared_ptr<KIDInputDevice>> mDevices;
    std::shared_ptr<KIDInputDevice> mGenericDevice;
};
using KIDInputDeviceManagerRef = std::shared_ptr<KIDInputDeviceManager>;
