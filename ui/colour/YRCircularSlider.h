#pragma once

#include "ui/colour/KIColourCell.h"
#include "ui/kit/KISlider.h"

#include <QRectF>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class KPKeyedArchiver;
class KPKeyedUnarchiver;

// Behaviours: 0 and 1 wrap the shown value into the range (an endless knob), 3 clamps.
constexpr qint32 kYRCircularSliderClamp = 3;

// A range is usable when max > min (both numbers).
bool yrCircularSliderRangeIsValid(double min, double max);
// The total and the shown value that setting v gives.
struct YRCircularSliderValue
{
    float total = 0;
    double shown = 0;
};
YRCircularSliderValue yrCircularSliderValueFor(float value, double min, double max, qint32 behaviour);
// The knob's rotation for the shown value: one counter-clockwise turn over the range, 0 at the
// minimum and for an unusable range.
double yrCircularSliderRotation(double value, double min, double max);
// The knob square (side 18 small, 28 regular) centred in the y-up frame, and the indicator's
// point at k/2 − 6 from the centre, straight up at rotation 0.
QRectF yrCircularSliderKnobRect(const QRectF& frame, bool small);
QPointF yrCircularSliderIndicatorPoint(const QRectF& frame, double rotation, bool small);

// The horizontal drag: from the shown value at the press, 0.2 of each unit accumulated, 5000 units
// across the range; clamping takes back a step past an end.
struct YRCircularSliderDrag
{
    double start = 0;
    double accumulated = 0;
    double min = 0;
    double max = 1;
    bool clamp = false;
    // The step's value; none for an unusable range.
    std::optional<double> value;
};
YRCircularSliderDrag yrCircularSliderDragStart(double shown, double min, double max, qint32 behaviour);
YRCircularSliderDrag yrCircularSliderDragStep(const YRCircularSliderDrag& drag, double deltaX);

// The circular slider's cell: value, total and range, drawing from the three registered knob
// images, the double-click reset and the detached-cursor drag.
class YRCircularSliderCell : public KIColourCell, public KICircularSliderCellInterface
{
public:
    enum class ControlSize { Regular, Small };

    YRCircularSliderCell();
    ~YRCircularSliderCell() override;
    // A new cell with the behaviour, then the total set as value (no range, target or action).
    std::unique_ptr<YRCircularSliderCell> copy() const;

    // Keyed archives: the range and shown value, then "sliderBehaviour" and "totalFloatValue".
    virtual void encodeWithCoder(KPKeyedArchiver& coder) const;
    virtual void initWithCoder(const KPKeyedUnarchiver& coder);

    qint32 sliderBehaviour() const { return mBehaviour; }
    void setSliderBehaviour(qint32 behaviour) override { mBehaviour = behaviour; }
    float totalFloatValue() const override { return mTotal; }
    void setFloatValue(float value) override;
    KISliderArtwork* sliderArtwork() override { return nullptr; }
    double doubleValue() const { return mValue; }
    float floatValue() const { return float(mValue); }
    double minValue() const { return mMin; }
    void setMinValue(double min) { mMin = min; }
    double maxValue() const { return mMax; }
    void setMaxValue(double max) { mMax = max; }
    ControlSize controlSize() const { return mControlSize; }
    void setControlSize(ControlSize size) { mControlSize = size; }

    QRectF knobRect(const QRectF& frame) const;
    double rotation() const;
    QPointF indicatorPoint(const QRectF& frame) const;
    void drawWithFrame(QPainter& painter, const QRectF& frame) const override;
    virtual void drawIndicatorAtPoint(QPainter& painter, const QPointF& point) const;
    void paint(QPainter* painter, const QRectF& rect) override;

    // A press at a point of the control view (y down): outside the knob nothing; a double click
    // resets through the control's resetPosition(); any other press drags.
    void mousePress(const QPointF& point, const QPointF& global, int clickCount) override;
    void mouseMove(const QPointF& global) override;
    void mouseRelease() override;
    void attachToSlider(QWidget* slider) override { setControlView(slider); }

protected:
    // The names of the cell's log lines.
    YRCircularSliderCell(const QString& className);
    struct KnobImages
    {
        QImage background;
        QImage body;
        QImage innerShadow;
    };
    virtual KnobImages knobImages() const;
    void setTotal(float total) { mTotal = total; }
    void noteUnusableRange() const;
    // The horizontal movement only; the cursor stays where the button went down.
    void dragWillBegin() override;
    void dragStep(const QPointF& movement) override;

private:
    QString mClassName;
    qint32 mBehaviour = 0;
    float mTotal = 0;
    double mValue = 0;
    double mMin = 0;
    double mMax = 1;
    ControlSize mControlSize = ControlSize::Regular;
    YRCircularSliderDrag mState;
    mutable std::optional<std::pair<double, double>> mLoggedRange;
};

// A round knob editing one number by a horizontal drag with the cursor detached; a double click
// on the knob restores the default value. Scrolling does nothing.
class YRCircularSlider : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(float totalFloatValue READ totalFloatValue WRITE setTotalFloatValue)

public:
    explicit YRCircularSlider(QWidget* parent = nullptr);
    ~YRCircularSlider() override;

    static QStringList exposedBindingNames();

    YRCircularSliderCell* cell() const { return mCell.get(); }
    // Switches the cell to clamping, as a slider loaded from a layout does.
    void awakeFromNib();

    float defaultValue() const { return mDefaultValue; }
    void setDefaultValue(float value) { mDefaultValue = value; }
    float totalFloatValue() const { return mCell->totalFloatValue(); }
    void setTotalFloatValue(float value);
    double minValue() const { return mCell->minValue(); }
    void setMinValue(double min);
    double maxValue() const { return mCell->maxValue(); }
    void setMaxValue(double max);
    float floatValue() const { return mCell->floatValue(); }
    void setControlSize(YRCircularSliderCell::ControlSize size);
    void setTarget(KPResponder* target) { mCell->setTarget(target); }
    void setAction(const QString& action) { mCell->setAction(action); }

    // Writes the total to the object bound to "totalFloatValue".
    Q_INVOKABLE void updateValues();
    Q_INVOKABLE void resetPosition(QObject* sender = nullptr);
    QSize sizeHint() const override { return QSize(32, 32); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    std::unique_ptr<YRCircularSliderCell> mCell;
    float mDefaultValue = 0;
};
