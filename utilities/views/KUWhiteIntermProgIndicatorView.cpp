/*
 * Draws a wheel of twelve spokes and turns it with a repeating timer. setSpinning starts and stops
 * the timer; each tick moves the value on by one step, wrapping at 1, and asks for a repaint.
 * paintEvent takes the spokes from wheel(), which works from its arguments alone.
 */
#include "utilities/views/KUWhiteIntermProgIndicatorView.h"

#include "platform/core/KPClock.h"
#include "utilities/values/KUBoolValue.h"

#include <QPainter>
#include <cmath>

namespace {
// One twelfth of a turn, the 30 degrees between two spokes.
constexpr double kStep = 0.08333333333333333;
} // namespace

KUWhiteIntermProgIndicatorView::KUWhiteIntermProgIndicatorView(QWidget* parent) : QWidget(parent) {}

KUWhiteIntermProgIndicatorView::~KUWhiteIntermProgIndicatorView()
{
    // The timer's callback holds this, so it must be cancelled before the view is gone.
    stopTimer();
}

void KUWhiteIntermProgIndicatorView::setDoubleValue(double value)
{
    if (value == mDoubleValue)
        return;
    mDoubleValue = std::clamp(value, 0.0, 1.0);
}

void KUWhiteIntermProgIndicatorView::setSpinning(bool spinning)
{
    if (spinning == mSpinning)
        return;
    mSpinning = spinning;
    if (!spinning) {
        stopTimer();
        return;
    }
    if (mTimer) {
        animate();
        return;
    }
    // The clock is remembered because the timer has to be cancelled on the clock that made it,
    // even if current() gives another by then.
    mTimerClock = &KPClock::current();
    mTimer = mTimerClock->schedule(mAnimationDelay, true, [this] { animate(); });
}

void KUWhiteIntermProgIndicatorView::setObjectValue(const QVariant& value)
{
    // A value that cannot be read as a boolean stops the wheel.
    setSpinning(kuBoolValue(value).value_or(false));
}

void KUWhiteIntermProgIndicatorView::animate()
{
    setDoubleValue(std::fmod(mDoubleValue + kStep, 1.0));
    update();
}

void KUWhiteIntermProgIndicatorView::setDisplayedWhenStopped(bool displayed)
{
    mDisplayedWhenStopped = displayed;
}

void KUWhiteIntermProgIndicatorView::stopTimer()
{
    if (mTimer)
        KPClock::cancel(mTimerClock, mTimer);
    mTimer = 0;
    mTimerClock = nullptr;
}

KUWhiteIntermProgIndicatorView::Wheel KUWhiteIntermProgIndicatorView::wheel(const QRectF& rect, double position,
                                                                            bool spinning, bool flipped)
{
    Wheel wheel;
    const float direction = flipped ? 1.0f : -1.0f;
    // Rounding absorbs the error that repeated additions build up. A value just below 1 gives step
    // 12, which is the same angle as step 0.
    const int step = int(std::lround(position / kStep));
    wheel.size = float(std::min(rect.width(), rect.height()));
    // In a wide rectangle the wheel sits at the left edge: 100 by 40 gives the centre (20, 20).
    wheel.centre = QPointF(rect.x() + wheel.size / 2, rect.y() + rect.height() / 2);
    wheel.lineWidth = wheel.size * 0.08f;
    wheel.outerRadius = wheel.size >= 32 ? wheel.size * 0.38f : wheel.size * 0.48f;
    wheel.innerRadius = wheel.size >= 32 ? wheel.size * 0.23f : wheel.size * 0.27f;
    constexpr float kDegrees = float(M_PI / 180.0);
    // At position 0.25 the step is 3 and the first spoke stands at 90 + 270 = 360 degrees; a
    // stopped wheel ignores the position.
    float angle = (spinning ? float(step * 30 + 270) : 270.0f) * kDegrees * direction;
    for (int i = 0; i < 12; ++i) {
        // The first spoke is full white, the next ones 0.5 and about 0.71, and from the fourth on
        // the cap of 0.8 holds.
        const double white = i == 0 ? 1.0 : std::min(std::sqrt(double(i)) * 0.5, 0.8);
        const QPointF from(wheel.centre.x() + std::cos(angle) * wheel.innerRadius,
                           wheel.centre.y() + std::sin(angle) * wheel.innerRadius);
        const QPointF to(wheel.centre.x() + std::cos(angle) * wheel.outerRadius,
                         wheel.centre.y() + std::sin(angle) * wheel.outerRadius);
        wheel.spokes.append({QLineF(from, to), white});
        angle -= direction * 30 * kDegrees;
    }
    return wheel;
}

void KUWhiteIntermProgIndicatorView::paintEvent(QPaintEvent*)
{
    if (!mSpinning && !mDisplayedWhenStopped)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Wheel drawn = wheel(QRectF(rect()), mDoubleValue, mSpinning);
    for (const Spoke& spoke : drawn.spokes) {
        QPen pen(QColor::fromRgbF(spoke.white, spoke.white, spoke.white, 1.0), drawn.lineWidth);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(spoke.line);
    }
}
