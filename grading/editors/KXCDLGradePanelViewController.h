#pragma once

#include "grading/editors/KXGradingRackPanelViewController.h"

#include <QDoubleSpinBox>
#include <QPointer>

class KIColorBallRackController;

// The "CDL" panel: shadows, midtones and highlights balls and text views bound to the CDL
// proxy's offset, power and slope, with the saturation beside them (layout
// "KXCDLGradePanelView").
class KXCDLGradePanelViewController : public KXGeneralCDLGradePanelController
{
    KP_OBJECT(KXCDLGradePanelViewController)

public:
    KXCDLGradePanelViewController();
    ~KXCDLGradePanelViewController() override;

    static QString panelTitle() { return QStringLiteral("CDL"); }
    std::shared_ptr<KIColorBallRackController> colorBallRackController() const { return mColorBallRackController; }
    QWidget* shadowsMidsHighsContainerView() const { return mContainer; }
    QDoubleSpinBox* saturationSlider() const { return mSaturationSlider; }

    void viewDidLoad() override;
    void teardown() override;

private:
    static QWidget* buildLayout(KPResponder& owner);
    friend struct KXCDLGradePanelLayout;

    std::shared_ptr<KIColorBallRackController> mColorBallRackController;
    QPointer<QWidget> mContainer;
    QPointer<QDoubleSpinBox> mSaturationSlider;
};
