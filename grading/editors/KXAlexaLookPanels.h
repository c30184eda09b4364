#pragma once

#include "grading/editors/KGCurveView.h"
#include "grading/editors/KXGradingRackPanelViewController.h"
#include "grading/editors/KGCurveDisplayView.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPointer>

class KIColorBallRackController;
class KIDAlexaLookGradeProxy;

// The panels of ALEXA look grades: the reset actions on a look proxy. Never made by itself.
class KXAlexaLookGradePanelController : public KXGradingRackPanelViewController
{
    KP_OBJECT(KXAlexaLookGradePanelController)

public:
    using KXGradingRackPanelViewController::KXGradingRackPanelViewController;

    std::shared_ptr<KIDAlexaLookGradeProxy> lookProxy() const;

    void resetFirstChannelLift(QObject* sender = nullptr) { (void)sender, resetChannelLift(0); }
    void resetSecondChannelLift(QObject* sender = nullptr) { (void)sender, resetChannelLift(1); }
    void resetThirdChannelLift(QObject* sender = nullptr) { (void)sender, resetChannelLift(2); }
    void resetFirstChannelAngleRadius(QObject* sender = nullptr) { (void)sender, resetChannelAngleRadius(0); }
    void resetSecondChannelAngleRadius(QObject* sender = nullptr) { (void)sender, resetChannelAngleRadius(1); }
    void resetThirdChannelAngleRadius(QObject* sender = nullptr) { (void)sender, resetChannelAngleRadius(2); }
    void resetSaturation(QObject* sender = nullptr) { (void)sender, resetThreeWaySaturation(); }
    // Offset 0, printer lights 0, power 1, slope 1, then saturation 1, in that order.
    void resetToNeutral(QObject* sender = nullptr);
};

// The "Printer Lights" panel: the printer-light ball, saturation, the small display of the
// tone-map curve with its name, and the curve window that edits it (layout
// "KXAlexaPrinterLightsPanelView"). The curve editor gets gradeControlPointIndex + 2 segments.
class KXAlexaPrinterLightsPanelViewController : public KXAlexaLookGradePanelController, public KGCurveViewDelegate
{
    KP_OBJECT(KXAlexaPrinterLightsPanelViewController)

public:
    KXAlexaPrinterLightsPanelViewController();
    ~KXAlexaPrinterLightsPanelViewController() override;

    static QString panelTitle() { return QStringLiteral("Printer Lights"); }
    static std::vector<QPointF> defaultCurvePoints();

    void setCurrentGradeProxy(const std::shared_ptr<XBGradeProxy>& proxy) override;
    // Observable; a change is written to the user default "gradeControlPointIndex" and gives
    // the curve editor that number + 2 of segments.
    qint64 gradeControlPointIndex() const { return mGradeControlPointIndex; }
    void setGradeControlPointIndex(qint64 index);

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
    QWidget* curveEditWindow() const { return mCurveEditWindow; }
    KGCurveView* curveEditView() const { return mCurveEditView; }

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

    static QWidget* buildLayout(KPResponder& owner);

private:
    void showToneMap();

    std::shared_ptr<KIColorBallRackController> mRackController;
    qint64 mGradeControlPointIndex = 1;
    QPointer<QWidget> mContainer;
    QPointer<QDoubleSpinBox> mSaturationSlider;
    QPointer<KGCurveDisplayView> mToneMapLUTView;
    QPointer<QLabel> mNameLabel;
    QPointer<QWidget> mCurveEditWindow;
    QPointer<KGCurveView> mCurveEditView;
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
