#pragma once

#include <QList>
#include <QLineF>
#include <QWidget>
#include <cstdint>

class KPClock;

// An indeterminate progress wheel of twelve light spokes for dark backgrounds, turned one spoke
// every animation step while spinning, still (brightest spoke on top) when stopped. Its timer
// runs on the clock of KPClock whenever the event loop turns: Qt has no modal-panel mode.
class KUWhiteIntermProgIndicatorView : public QWidget
{
public:
    explicit KUWhiteIntermProgIndicatorView(QWidget* parent = nullptr);
    ~KUWhiteIntermProgIndicatorView() override;

    // The position, 0 to 1 (one turn); a new value is clamped, and requests no redisplay.
    double doubleValue() const { return mDoubleValue; }
    void setDoubleValue(double value);
    bool isSpinning() const { return mSpinning; }
    void setSpinning(bool spinning);
    // Spinning becomes the value's boolean (a bool or a number); anything else stops it.
    void setObjectValue(const QVariant& value);
    // The timer's step: 1/12 of a turn on, wrapping below 1, and a redisplay.
    void animate();

    double animationDelay() const { return mAnimationDelay; }
    // Applies to the next timer made.
    void setAnimationDelay(double seconds) { mAnimationDelay = seconds; }
    bool displayedWhenStopped() const { return mDisplayedWhenStopped; }
    void setDisplayedWhenStopped(bool displayed);
    bool hasAnimationTimer() const { return mTimer != 0; }

    struct Spoke
    {
        QLineF line;
        double white = 1; // calibrated white level, alpha 1
    };
    struct Wheel
    {
        float size = 0;
        QPointF centre;
        float lineWidth = 0;
        float outerRadius = 0;
        float innerRadius = 0;
        QList<Spoke> spokes; // spoke 0, the brightest, first
    };
    // The wheel drawn into a rectangle; flipped is true for y-down drawing, as in every widget.
    static Wheel wheel(const QRectF& rect, double position, bool spinning, bool flipped = true);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void stopTimer();

    double mDoubleValue = 0.0;
    double mAnimationDelay = 1.0 / 12.0;
    bool mDisplayedWhenStopped = true;
    bool mSpinning = false;
    KPClock* mTimerClock = nullptr;
    std::uint64_t mTimer = 0;
};
