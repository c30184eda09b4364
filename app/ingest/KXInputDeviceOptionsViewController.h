#pragma once

#include "platform/ui/KPViewController.h"

#include <QPointer>
#include <memory>

class KIDInputDevice;
class KXInputDeviceOptionsController;
class QGroupBox;

// The import options of one input device inside a box of its own view (layout
// "KXInputDeviceOptionsView", the box "importOptionsView"), with the device's preset read when
// it is made and stored when it goes. A device without an options view, or no device, leaves
// the box empty.
class KXInputDeviceOptionsViewController : public KPViewController
{
    KP_OBJECT(KXInputDeviceOptionsViewController)
public:
    explicit KXInputDeviceOptionsViewController(std::shared_ptr<KIDInputDevice> inputDevice);
    // Stores the preset before the box is emptied.
    ~KXInputDeviceOptionsViewController() override;
    QString nibName() const override { return QStringLiteral("KXInputDeviceOptionsView"); }

    std::shared_ptr<KIDInputDevice> inputDevice() const { return mInputDevice; }
    // None for no device.
    std::shared_ptr<KXInputDeviceOptionsController> inputDeviceOptionsController() const
    {
        return mInputDeviceOptionsController;
    }
    QGroupBox* importOptionsView() const;
    void setImportOptionsView(QGroupBox* box);

protected:
    // Puts the import options' view into the box and lays the own view out around it.
    void viewDidLoad() override;

private:
    std::shared_ptr<KIDInputDevice> mInputDevice;
    std::shared_ptr<KXInputDeviceOptionsController> mInputDeviceOptionsController;
    QPointer<QGroupBox> mImportOptionsView;
};
