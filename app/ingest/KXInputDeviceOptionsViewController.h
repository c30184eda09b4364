#pragma once

#include "platform/ui/KPViewController.h"

#include <QPointer>
#include <memory>

class KIDInputDevice;
class QGroupBox;

// The import options of one input device inside a box of its own view (layout
// "KXInputDeviceOptionsView"). A device without an options view, or no device, leaves the box
// empty.
class KXInputDeviceOptionsViewController : public KPViewController
{
    KP_OBJECT(KXInputDeviceOptionsViewController)
public:
    explicit KXInputDeviceOptionsViewController(std::shared_ptr<KIDInputDevice> inputDevice);
    ~KXInputDeviceOptionsViewController() override;
    QString nibName() const override { return QStringLiteral("KXInputDeviceOptionsView"); }

    std::shared_ptr<KIDInputDevice> inputDevice() const { return mInputDevice; }
    QGroupBox* importOptionsView() const;
    void setImportOptionsView(QGroupBox* box);

protected:
    // Lays the own view out around the box.
    void viewDidLoad() override;

private:
    std::shared_ptr<KIDInputDevice> mInputDevice;
    QPointer<QGroupBox> mImportOptionsView;
};
