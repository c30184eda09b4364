#pragma once

#include "grading/editors/KXGradingRackPanelViewController.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPValueTransformer.h"
#include "ui/colour/KIColorComboViews.h"
#include "ui/colour/KIColorSquareControlView.h"
#include "utilities/operations/KUTransactionMediator.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QPointer>
#include <vector>

class KUTriple;
class KXTarnwickGradeProxy;

// The columns of the Tarnwick panel: width w of each square column, at least 178, and the x of
// the second to fifth column (the buttons last).
struct KXTarnwickColumns
{
    float width;
    float saturationTintX, contrastX, sharpenX, buttonsX;
};
KXTarnwickColumns kxTarnwickColumnLayout(double viewWidth, double buttonColumnWidth);

// The shared part of the two Tarnwick panels: the squares, which stand each for several proxy
// parameters translated both ways by fixed formulas, the proxy's transactions that refresh
// every control, and the guard that keeps the refresh from writing back.
class KXTarnwickGradePanelBase : public KXGradingRackPanelViewController,
                                 public KUTransactionListener,
                                 public KIColorSquareControlViewDelegate
{
    KP_OBJECT(KXTarnwickGradePanelBase)

public:
    KXTarnwickGradePanelBase(const QString& identifier, const QString& nibName);
    ~KXTarnwickGradePanelBase() override;

    static QString panelTitle() { return QStringLiteral("Tarnwick Grade"); }
    std::shared_ptr<KXTarnwickGradeProxy> tarnwickProxy() const;

    // The same proxy again changes nothing; another is observed under "gradeProxy" and shown.
    void setCurrentGradeProxy(const std::shared_ptr<XBGradeProxy>& proxy) override;
    void observeTransactionWithName(const QString& name, KPObject* object, const QSet<QString>& keyPaths) override;
    void transferCurrentGradeProxy();
    virtual void transferAllToControls() = 0;

    bool dontUpdateByKVO() const { return mDontUpdateByKVO; }
    void setDontUpdateByKVO(bool guard) { mDontUpdateByKVO = guard; }

    KIColorSquareControlView* exposureWhiteBalanceControl() const { return mSquares[0]; }
    KIColorSquareControlView* saturationTintControl() const { return mSquares[1]; }
    KIColorSquareControlView* contrastControl() const { return mSquares[2]; }
    KIColorSquareControlView* sharpenControl() const { return mSquares[3]; }

    // Square transfers (the square's new value, X and Y from 0 to 1).
    void transferValuesFromSaturationTint(float x, float y);
    virtual void transferValuesFromExposureWhiteBalance(float x, float y) = 0;
    virtual void transferValuesFromContrast(float x, float y) = 0;
    virtual void transferValuesFromSharpen(float x, float y) = 0;
    void transferSaturationTintValues();

    void teardown() override;

protected:
    // Observes the four squares' "currentValue.X" and "currentValue.Y" and becomes their delegate.
    void observeSquares();
    void setSquare(KIColorSquareControlView* square, double x, double y);
    // A square's change, unless the guard is set.
    virtual void squareChanged(KIColorSquareControlView* square);

    QPointer<KIColorSquareControlView> mSquares[4];
    std::vector<KPKeyValueObservation> mControlObservations;

private:
    bool mDontUpdateByKVO = false;
};

// The Tarnwick grade's panel: exposure and white balance, saturation and tint, contrast and
// sharpening squares, the shadows and highlights balls of the second set, and the clear
// buttons, in five columns laid out on every resize (layout "KXTarnwickMainGradePanelController").
class KXTarnwickMainGradePanelController : public KXTarnwickGradePanelBase
{
    KP_OBJECT(KXTarnwickMainGradePanelController)

public:
    KXTarnwickMainGradePanelController();
    ~KXTarnwickMainGradePanelController() override;

    void viewDidLoad() override;
    void teardown() override;
    void transferAllToControls() override;

    void transferValuesFromExposureWhiteBalance(float x, float y) override;
    void transferValuesFromContrast(float x, float y) override;
    void transferValuesFromSharpen(float x, float y) override;
    void transferValuesFromShadowsBall(const std::shared_ptr<KUTriple>& triple);
    void transferValuesFromHighlightsBall(const std::shared_ptr<KUTriple>& triple);
    void transferExposureWhiteBalance();
    void transferContrast();
    void transferSharpen();
    void transferShadows();
    void transferHighlights();

    std::optional<bool> shouldResetColorSqaure(KIColorSquareControlView* view) override;
    void clearColors(QObject* sender = nullptr);
    void clearAll(QObject* sender = nullptr);
    void clearHighlights(QObject* sender = nullptr);
    void clearShadows(QObject* sender = nullptr);
    void changeTabOfColorControl(QObject* sender);
    void viewDidResize();

    KIColorControlComboView* shadowsBallControl() const { return mShadowsBall; }
    KIColorControlComboView* highlightsBallControl() const { return mHighlightsBall; }
    QWidget* exposureWhiteBalanceContainer() const { return mColumns[0]; }
    QWidget* saturationTintContainer() const { return mColumns[1]; }
    QWidget* contrastContainer() const { return mColumns[2]; }
    QWidget* sharpenContainer() const { return mColumns[3]; }
    QWidget* buttonContainer() const { return mColumns[4]; }
    QStackedWidget* tabViewOfColumn(int column) const { return mTabViews[column]; }
    QTabBar* switchOfColumn(int column) const { return mSwitches[column]; }

    static QWidget* buildLayout(KPResponder& owner);

private:
    QPointer<KIColorControlComboView> mShadowsBall;
    QPointer<KIColorControlComboView> mHighlightsBall;
    QPointer<QWidget> mColumns[5];
    QPointer<QStackedWidget> mTabViews[4];
    QPointer<QTabBar> mSwitches[4];
};

// The compact variant: four squares with other exposure, contrast and sharpening formulas and
// a reset per value (layout "KXTarnwickMainGradePanelController2").
class KXTarnwickMainGradePanelController2 : public KXTarnwickGradePanelBase
{
    KP_OBJECT(KXTarnwickMainGradePanelController2)

public:
    KXTarnwickMainGradePanelController2();
    ~KXTarnwickMainGradePanelController2() override;

    void viewDidLoad() override;
    void transferAllToControls() override;
    void transferValuesFromExposureWhiteBalance(float x, float y) override;
    void transferValuesFromContrast(float x, float y) override;
    void transferValuesFromSharpen(float x, float y) override;
    void transferExposureWhiteBalance();
    void transferContrast();
    void transferSharpen();

    std::optional<bool> shouldResetColorSqaure(KIColorSquareControlView* view) override;
    void clearColors(QObject* sender = nullptr);
    // 0 exposure, 1 white balance, 2 soft contrast, 3 saturation, 4 tint, 5 both sharpenings.
    void resetSlider(qint64 tag);

    static QWidget* buildLayout(KPResponder& owner);
};

// 0 … 1 onto 0.25 … 4 with 0.5 at 1; no value for anything but a number.
class KXTarnwickContrastValueTransformer : public KPValueTransformer
{
public:
    QVariant transformedValue(const QVariant& value) const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

// 0 … 1 onto −1 … 1; no value for anything but a number.
class KXTarnwickSharpnessValueTransformer : public KPValueTransformer
{
public:
    QVariant transformedValue(const QVariant& value) const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant& value) const override;
};
