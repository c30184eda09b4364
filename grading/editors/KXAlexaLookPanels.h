#pragma once

#include "grading/editors/KGCurveDisplayView.h"
#include "grading/editors/KXCurveWindowPanel.h"
#include "grading/editors/KXGradingRackPanelViewController.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPointer>

class KIColorBallRackController;
class KIDAlexaLookGradeProxy;

// The panels of ALEXA look grades. Never made by itself.
class KXAlexaLookGradePanelController : public KXThreeWayGradePanelController
{
    KP_OBJECT(KXAlexaLookGradePanelController)

public:
    using KXThreeWayGradePanelController::KXThreeWayGradePanelController;

    std::shared_ptr<KIDAlexaLookGradeProxy> lookProxy() const;
    // Offset 0, printer lights 0, power 1, slope 1, then saturation 1, in that order.
    void resetToNeutral(QObject* sender = nullptr);
};

// The "Printer Lights" panel: the printer-light ball, saturation, the small display of the
// tone-map curve with its name, and the curve window that edits it (layout
// "KXAlexaPrinterLightsPanelView"). The curve editor gets gradeControlPointIndex + 2 segments
// (the registered default 1 gives 3).
class KXAlexaPrinterLightsPanelViewController : public KXCurveWindowPanel<KXAlexaLookGradePanelController>
{
    KP_OBJECT(KXAlexaPrinterLightsPanelViewController)

public:
    KXAlexaPrinterLightsPanelViewController();
    ~KXAlexaPrinterLightsPanelViewController() override;

    static QString panelTitle() { return QStringLiteral("Printer Lights"); }
    static std::vector<QPointF> defaultCurvePoints();

    void setCurrentGradeProxy(const std::shared_ptr<XBGradeProxy>& proxy) override;
    void viewDidLoad() override;
    void teardown() override;
    void bindColorBalls();
    void editCurve(QObject* sender = nullptr);
    void curveHasChangedInCurveView(KGCurveView* view) override;

    std::shared_ptr<KIColorBallRackController> printerLightsRackController() const { return mRackController; }
    QWidget* printerLightsContainerView() const { return mContainer; }
    QDoubleSpinBox* saturationSlider() const { return mSaturationSlider; }
    KGCurveDisplayView* toneMapLUTView() const { return mToneMapLUTView; }
    QLabel* toneMapLutNameLabel() const { return mNameLabel; }

    static QWidget* buildLayout(KPResponder& owner);

protected:
    qint64 segmentsAboveIndex() const override { return 2; }

private:
    void showToneMap();

    std::shared_ptr<KIColorBallRackController> mRackController;
    QPointer<QWidget> mContainer;
    QPointer<QDoubleSpinBox> mSaturationSlider;
    QPointer<KGCurveDisplayView> mToneMapLUTView;
    QPointer<QLabel> mNameLabel;
};

// The "Primaries" panel: shadows, midtones and highlights balls on the look's offset, power
// and slope (layout "KXAlexaPrimariesPanelView").
class KXAlexaPrimariesPanelViewController : public KXAlexaLookGradePanelController
{
    KP_OBJECT(KXAlexaPrimariesPanelViewController)

public:
    KXAlexaPrimariesPanelViewController();
    ~KXAlexaPrimariesPanelViewController() override;

    static QString panelTitle() { return QStringLiteral("Primaries"); }
    std::shared_ptr<KIColorBallRackController> colorBallRackController() const { return mRackController; }
    QWidget* shadowsMidsHighsContainerView() const { return mContainer; }

    void viewDidLoad() override;
    void teardown() override;

    static QWidget* buildLayout(KPResponder& owner);

private:
    std::shared_ptr<KIColorBallRackController> mRackController;
    QPointer<QWidget> mContainer;
};

// The user default "gradeControlPointIndex", registered as 1 by every panel class that uses it.
void kxRegisterGradeControlPointIndexDefault();
