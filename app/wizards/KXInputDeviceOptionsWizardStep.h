#pragma once

#include "app/wizards/KXWizardStepController.h"
#include "platform/core/KPKeyValueObserving.h"

#include <QPointer>
#include <memory>

class KIDClipImportItem;
class KIDInputDevice;
class KXInputDeviceOptionsViewController;

// The import and copy options of one input device for the scanned clips: one import and one
// copy command per clip. A new device (set again too) makes a new options view controller,
// which reads the device's preset; the old one stores its preset as it goes.
class KXInputDeviceOptionsWizardStep : public KXWizardStepController
{
    KP_OBJECT(KXInputDeviceOptionsWizardStep)

public:
    static inline const QString importCommandsKey = QStringLiteral("importCommands");
    static inline const QString copyCommandsKey = QStringLiteral("copyCommands");

    // Raises an invalid-argument exception "Could not load nib" when the layout cannot be built.
    static std::shared_ptr<KXInputDeviceOptionsWizardStep> create();
    KXInputDeviceOptionsWizardStep();
    ~KXInputDeviceOptionsWizardStep() override;

    bool respondsToStepOperation(KXWizardStepOperation operation) const override;
    // Shows the options view inside the options area, 20 points from its edges.
    void becomeActive() override;
    // Stores the device's options, then empties the options area.
    void resignActive() override;
    // Hands the current items to both options controllers and reads their commands; empty
    // without a device.
    QVariantMap output() const override;

    std::shared_ptr<KIDInputDevice> inputDevice() const { return mInputDevice; }
    void setInputDevice(const std::shared_ptr<KIDInputDevice>& device);
    QList<std::shared_ptr<KIDClipImportItem>> importItems() const { return mImportItems; }
    void setImportItems(const QList<std::shared_ptr<KIDClipImportItem>>& items) { mImportItems = items; }
    QWidget* optionsView() const { return mOptionsView; }
    void setOptionsView(QWidget* view) { mOptionsView = view; }
    std::shared_ptr<KXInputDeviceOptionsViewController> inputDeviceOptionsViewController() const
    {
        return mInputDeviceOptionsViewController;
    }

private:
    void inputDeviceDidChange();

    std::shared_ptr<KXInputDeviceOptionsViewController> mInputDeviceOptionsViewController;
    std::shared_ptr<KIDInputDevice> mInputDevice;
    QList<std::shared_ptr<KIDClipImportItem>> mImportItems;
    QPointer<QWidget> mOptionsView;
    KPKeyValueObservation mInputDeviceObservation;
};
