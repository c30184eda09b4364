#pragma once

#include "ui/colour/KIColorControlView.h"

#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSlider>

class YRCircularSlider;

// A linear slider of a floating-point value between a minimum and a maximum, kept within them as
// sliders keep theirs; the tag names the component it edits. A user move sends the action to the
// target.
class KIColourComponentSlider : public QSlider
{
    Q_OBJECT

public:
    explicit KIColourComponentSlider(QWidget* parent = nullptr);

    double doubleValue() const { return mValue; }
    void setDoubleValue(double value);
    double minValue() const { return mMin; }
    void setMinValue(double min);
    double maxValue() const { return mMax; }
    void setMaxValue(double max);
    int tag() const { return mTag; }
    void setTag(int tag) { mTag = tag; }
    void setTarget(KPResponder* target) { mTarget = target; }
    void setAction(const QString& action) { mAction = action; }

private:
    void showValue();
    void userMoved(int position);

    static constexpr int kSteps = 10000;
    double mValue = 0;
    double mMin = 0;
    double mMax = 1;
    int mTag = 0;
    bool mShowing = false;
    KPResponder* mTarget = nullptr;
    QString mAction;
};

// An RGB triple as three sliders (tags 1, 2, 3) and a lock that moves all three together:
// layout "KIRGBColorSlider". A locked move never carries a component further outside its
// slider's bounds: the shared offset is limited, and the moved slider is set back to its
// component plus that offset.
class KIRGBColorSliderView : public KIColorControlView
{
    Q_OBJECT
    KP_OBJECT(KIRGBColorSliderView)

public:
    explicit KIRGBColorSliderView(QWidget* parent = nullptr);
    ~KIRGBColorSliderView() override;

    QString nibName() const override { return QStringLiteral("KIRGBColorSlider"); }
    void awakeFromNib() override;

    KIColourComponentSlider* redSlider() const { return mRedSlider; }
    KIColourComponentSlider* greenSlider() const { return mGreenSlider; }
    KIColourComponentSlider* blueSlider() const { return mBlueSlider; }
    QLabel* lockImageView() const { return mLockImageView; }
    QAbstractButton* lockButton() const { return mLockButton; }
    bool isLocked() const { return mLocked; }
    // The lock image shown now.
    QString lockImageName() const { return mLockImageName; }

    void changeSlider(QObject* sender);
    void changeLock(QObject* sender);
    void updateColorTriple();
    void updateColorTripleLockedFromSlider(int tag);
    void updateSliders();
    void configureControls() override;
    void updateControls() override;

    // The name of the lock image shown for a button state (1 on).
    static QString lockImageNameForState(int state);

private:
    friend QWidget* kiBuildRGBColorSliderLayout(KPResponder& owner);
    QPointer<KIColourComponentSlider> mRedSlider;
    QPointer<KIColourComponentSlider> mGreenSlider;
    QPointer<KIColourComponentSlider> mBlueSlider;
    QPointer<QLabel> mLockImageView;
    QPointer<QAbstractButton> mLockButton;
    QString mLockImageName;
    bool mLocked = false;
};

// A temperature-tint-level triple (x tint, y temperature, z level) as a tint slider, a
// temperature slider and a circular level slider: layout "KITTLColorSlider".
class KITTLColorSliderView : public KIColorControlView
{
    Q_OBJECT
    KP_OBJECT(KITTLColorSliderView)

public:
    explicit KITTLColorSliderView(QWidget* parent = nullptr);
    ~KITTLColorSliderView() override;

    QString nibName() const override { return QStringLiteral("KITTLColorSlider"); }
    KIColourComponentSlider* tintSlider() const { return mTintSlider; }
    KIColourComponentSlider* temperatureSlider() const { return mTemperatureSlider; }
    YRCircularSlider* levelSlider() const { return mLevelSlider; }

    void changeSlider(QObject* sender = nullptr);
    void updateColorTriple();
    void updateSliders();
    void configureControls() override;
    void updateControls() override;

private:
    friend QWidget* kiBuildTTLColorSliderLayout(KPResponder& owner);
    QPointer<KIColourComponentSlider> mTintSlider;
    QPointer<KIColourComponentSlider> mTemperatureSlider;
    QPointer<YRCircularSlider> mLevelSlider;
};

// Any triple as three number fields with steppers (0.01 a step, stopping at the bounds): layout
// "KIColorTextView". An edit makes a triple of the stored triple's class, so a text view bound
// through a transformer edits the transformed components.
class KIColorTextView : public KIColorControlView
{
    Q_OBJECT
    KP_OBJECT(KIColorTextView)

public:
    explicit KIColorTextView(QWidget* parent = nullptr);
    ~KIColorTextView() override;

    QString nibName() const override { return QStringLiteral("KIColorTextView"); }
    QLineEdit* firstTextField() const { return mFields[0]; }
    QLineEdit* secondTextField() const { return mFields[1]; }
    QLineEdit* thirdTextField() const { return mFields[2]; }
    QDoubleSpinBox* firstStepper() const { return mSteppers[0]; }
    QDoubleSpinBox* secondStepper() const { return mSteppers[1]; }
    QDoubleSpinBox* thirdStepper() const { return mSteppers[2]; }

    void updateColorTriple(QObject* sender);
    void updateColorTripleFromTextField();
    void updateColorTripleFromStepper();
    void configureControls() override;
    void updateControls() override;

private:
    friend QWidget* kiBuildColorTextLayout(KPResponder& owner);
    TripleRef tripleOfStoredClass(float x, float y, float z) const;

    QPointer<QLineEdit> mFields[3];
    QPointer<QDoubleSpinBox> mSteppers[3];
    bool mShowing = false;
};
