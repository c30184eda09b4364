#pragma once

#include "app/ingest/KXInputDevicePopUpButtonController.h"
#include "platform/ui/KPViewController.h"

#include <QPointer>
#include <memory>

class KXInputDeviceOptionsViewController;

// The format options pane (layout "KXPreferencesFormatOptionsView"): the options of one camera
// format at a time, chosen in an input-device pop-up that offers neither the automatic entry
// nor the generic device. Another format replaces the options view and refits the pane.
class KXPreferencesFormatOptionsViewController : public KPViewController, public KXInputDevicePopUpButtonControllerDelegate
{
    KP_OBJECT(KXPreferencesFormatOptionsViewController)
public:
    KXPreferencesFormatOptionsViewController();
    ~KXPreferencesFormatOptionsViewController() override;
    QString nibName() const override { return QStringLiteral("KXPreferencesFormatOptionsView"); }

    std::shared_ptr<KXInputDevicePopUpButtonController> inputDevicePopUpButtonController() const
    {
        return mPopUpButtonController;
    }
    void setInputDevicePopUpButtonController(std::shared_ptr<KXInputDevicePopUpButtonController> controller);
    QWidget* formatView() const;
    void setFormatView(QWidget* view);
    std::shared_ptr<KXInputDeviceOptionsViewController> optionsViewController() const { return mOptionsViewController; }

    void awakeFromNib();
    void updateFormatsViewForInputDevice(const std::shared_ptr<KIDInputDevice>& inputDevice);

    void inputDevicePopUpButtonControllerSelectedInputDeviceDidChange(KXInputDevicePopUpButtonController* controller,
                                                                      const std::shared_ptr<KIDInputDevice>& device) override;
    QString titleForAutoInputDevice() override { return QStringLiteral("Auto"); }

protected:
    void viewDidLoad() override { awakeFromNib(); }

private:
    std::shared_ptr<KXInputDevicePopUpButtonController> mPopUpButtonController;
    QPointer<QWidget> mFormatView;
    std::shared_ptr<KXInputDeviceOptionsViewController> mOptionsViewController;
    bool mDidAwakeFromNib = false;
    bool mAwake = false;
};
