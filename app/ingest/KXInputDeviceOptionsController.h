#pragma once

#include "platform/core/KPObject.h"

#include <memory>

class KIDCopyOptionsViewController;
class KIDImportOptionsViewController;
class KIDInputDevice;

// The copy and import options of one input device with the operator's preset of them, stored
// in the user defaults under "<device identifier>.importPreset" as a dictionary with
// "copyOptions" and "importOptions". The preset is read when the controller is made.
class KXInputDeviceOptionsController : public KPObject
{
    KP_OBJECT(KXInputDeviceOptionsController)
public:
    // Null for no device.
    static std::shared_ptr<KXInputDeviceOptionsController> create(const std::shared_ptr<KIDInputDevice>& inputDevice);
    explicit KXInputDeviceOptionsController(std::shared_ptr<KIDInputDevice> inputDevice);
    ~KXInputDeviceOptionsController() override;

    std::shared_ptr<KIDInputDevice> inputDevice() const { return mInputDevice; }
    std::shared_ptr<KIDImportOptionsViewController> importOptionsController() const { return mImportOptionsController; }
    std::shared_ptr<KIDCopyOptionsViewController> theCopyOptionsController() const { return mCopyOptionsController; }

    static QString presetKey(const KIDInputDevice& inputDevice);
    // Each set takes its own entry of the stored preset, or its defaults where the entry is
    // missing or unreadable (stored data is read as a property list).
    void loadDefaults();
    // Stores the entry of each set the device has.
    void saveDefaults();

private:
    std::shared_ptr<KIDInputDevice> mInputDevice;
    std::shared_ptr<KIDImportOptionsViewController> mImportOptionsController;
    std::shared_ptr<KIDCopyOptionsViewController> mCopyOptionsController;
};
