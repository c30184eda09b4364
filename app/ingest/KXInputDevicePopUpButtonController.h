#pragma once

#include "platform/core/KPAttributedString.h"
#include "platform/core/KPObject.h"

#include <QList>
#include <QPointer>
#include <memory>

class KIDInputDevice;
class KXAutoInputDeviceDummy;
class KXInputDevicePopUpButtonController;
class QComboBox;

class KXInputDevicePopUpButtonControllerDelegate
{
public:
    virtual ~KXInputDevicePopUpButtonControllerDelegate() = default;
    // The second line of the automatic entry while no device was detected; empty for none.
    virtual QString titleForAutoInputDevice() { return QString(); }
    // Also told when the selection becomes none.
    virtual void inputDevicePopUpButtonControllerSelectedInputDeviceDidChange(KXInputDevicePopUpButtonController* controller,
                                                                              const std::shared_ptr<KIDInputDevice>& device) = 0;
};

// Drives the pop-up from which the operator picks the input device (the camera format): the
// automatic entry, the generic device and the device manager's devices sorted by name, each
// offered or not. Keeps the chosen device and tells its delegate when it changes.
class KXInputDevicePopUpButtonController : public KPObject
{
    KP_OBJECT(KXInputDevicePopUpButtonController)
public:
    KXInputDevicePopUpButtonController();
    ~KXInputDevicePopUpButtonController() override;

    QComboBox* inputDevicePopUpButton() const;
    // Choosing an item of the button selects its device.
    void setInputDevicePopUpButton(QComboBox* button);
    std::shared_ptr<KXAutoInputDeviceDummy> autoInputDevice() const { return mAutoInputDevice; }
    bool showAutoInputDevice() const { return mShowAutoInputDevice; }
    // Selects the default device again; the menu is rebuilt only when that selects another,
    // non-null device (otherwise the owner calls update).
    void setShowAutoInputDevice(bool show);
    bool showGenericInputDevice() const { return mShowGenericInputDevice; }
    void setShowGenericInputDevice(bool show);
    std::shared_ptr<KIDInputDevice> selectedInputDevice() const { return mSelectedInputDevice; }
    // Nothing for the device already selected; else stores it, tells the delegate and, for a
    // device, updates.
    void setSelectedInputDevice(const std::shared_ptr<KIDInputDevice>& device);
    KXInputDevicePopUpButtonControllerDelegate* delegate() const { return mDelegate; }
    void setDelegate(KXInputDevicePopUpButtonControllerDelegate* delegate) { mDelegate = delegate; }

    // The layout's awakening: the default device is selected.
    void awakeFromNib();
    // The automatic entry while it is offered, else the first device by name (none for an
    // empty manager).
    std::shared_ptr<KIDInputDevice> defaultInputDevice() const;
    // The device of the button's item at the index.
    void changeInputDevice(int index);
    // Rebuilds the menu, fixes the width and refreshes the automatic entry.
    void update();
    void updateInputDeviceMenu();
    void updateInputDeviceButtonSize();
    void updateAutoInputDeviceMenuItem();
    // The devices of the menu's items, a null one at each separator.
    QList<std::shared_ptr<KIDInputDevice>> menuDevices() const { return mMenuDevices; }
    // The two-line titles of the menu's items (empty at separators).
    QList<KPAttributedString> menuTitles() const { return mMenuTitles; }
    // The first line bold at 15 points over the second at 12, each after a tab, between thin
    // lines of 3 points; one left tab stop at 8.
    static KPAttributedString twoLinerWithFirstLine(const QString& firstLine, const QString& secondLine);

private:
    QList<std::shared_ptr<KIDInputDevice>> sortedInputDevices() const;

    QPointer<QComboBox> mPopUpButton;
    std::shared_ptr<KXAutoInputDeviceDummy> mAutoInputDevice;
    bool mShowAutoInputDevice = true;
    bool mShowGenericInputDevice = true;
    std::shared_ptr<KIDInputDevice> mSelectedInputDevice;
    KXInputDevicePopUpButtonControllerDelegate* mDelegate = nullptr;
    QList<std::shared_ptr<KIDInputDevice>> mMenuDevices;
    QList<KPAttributedString> mMenuTitles;
    bool mRebuilding = false;
};
