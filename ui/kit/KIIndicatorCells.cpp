/*
 * Draws a status image or spinning wheel, a two-image progress bar, and sets up a rating cell.
 * While the wheel spins, a repeating timer calls animate, which advances mStep and asks the parent
 * control to repaint; drawWithFrame then takes the geometry from spinner and the lines for that
 * step from spokes. The progress bar needs no clock: bar splits the frame by the current value at
 * each draw.
 */
#include "ui/kit/KIIndicatorCells.h"

#include "platform/core/KPTimer.h"
#include "ui/kit/KIKitImages.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <numbers>

// KIStatusIndicatorCell

KIStatusIndicatorCell::KIStatusIndicatorCell() = default;

KIStatusIndicatorCell::~KIStatusIndicatorCell()
{
    // The timer's callback holds a bare this pointer and timer() lets others share the timer, so
    // it must be invalidated here, not merely released.
    if (mTimer)
        mTimer->invalidate();
}

void KIStatusIndicatorCell::setSpinning(bool spinning)
{
    if (spinning == mSpinning)
        return;
    mSpinning = spinning;
    if (!spinning) {
        if (mTimer)
            mTimer->invalidate();
        mTimer.reset();
        return;
    }
    if (mTimer) {
        mTimer->fire();
        return;
    }
    mTimer = KPTimer::scheduledTimerOnMainLoop(
        kStepInterval, [this](KPTimer&) { animate(); }, QVariant(), true);
}

void KIStatusIndicatorCell::animate()
{
    // The count is not wrapped; the angle is periodic, so step 12 draws the same wheel as step 0.
    ++mStep;
    // A QPointer, cleared when the widget is destroyed, so a tick after that only counts.
    if (mParentControl)
        mParentControl->update();
}

KIStatusIndicatorCell::Spinner KIStatusIndicatorCell::spinner(const QRectF& frame)
{
    Spinner wheel;
    wheel.square = QRectF(frame.x() + (frame.width() - 20) * 0.5, frame.y() + (frame.height() - 20) * 0.5, 20, 20);
    const QRectF& f = wheel.square;
    const float size = float(std::min(f.width(), f.height())) - 6.0f;
    wheel.size = size;
    wheel.centre = QPointF(f.x() + size / 2, f.y() + f.height() / 2);
    wheel.lineWidth = size * 0.08f;
    const bool large = size >= 32;
    wheel.outerRadius = size * (large ? 0.38f : 0.48f);
    wheel.innerRadius = size * (large ? 0.23f : 0.27f);
    return wheel;
}

QList<KIStatusIndicatorCell::Spoke> KIStatusIndicatorCell::spokes(const Spinner& wheel, int step, bool flipped)
{
    const float d = flipped ? 1.0f : -1.0f;
    const float degree = float(std::numbers::pi) / 180.0f;
    // In a flipped view step 0 gives 270 degrees, straight up because y grows downward, and step 1
    // gives 300, one spoke clockwise. The spokes after the first go back 30 degrees each and form
    // the fading tail.
    float angle = float(step * 30 + 270) * degree * d;
    QList<Spoke> result;
    for (int i = 0; i < 12; ++i) {
        Spoke spoke;
        // The greys run 1, 0.5, 0.29, 0.13 and then 0 from spoke 4 on, where 0.5 × √4 reaches 1.
        const double white = i == 0 ? 1.0 : std::max(0.0, 1.0 - std::max(0.5 * std::sqrt(double(i)), 0.2));
        spoke.colour = QColor::fromRgbF(float(white), float(white), float(white), 1.0f);
        spoke.angleDegrees = angle / degree;
        const double c = std::cos(angle), s = std::sin(angle);
        spoke.line = QLineF(wheel.centre.x() + c * wheel.innerRadius, wheel.centre.y() + s * wheel.innerRadius,
                            wheel.centre.x() + c * wheel.outerRadius, wheel.centre.y() + s * wheel.outerRadius);
        result.append(spoke);
        angle -= d * 30.0f * degree;
    }
    return result;
}

void KIStatusIndicatorCell::drawWithFrame(QPainter* painter, const QRectF& frame, const QWidget*, bool flipped) const
{
    const Spinner wheel = spinner(frame);
    if (!mSpinning) {
        if (!mImage.isNull()) {
            // The image cell's drawing: the image scaled down proportionally into the square.
            const QSizeF size = mImage.deviceIndependentSize().scaled(wheel.square.size(), Qt::KeepAspectRatio);
            // An image that fits keeps its own size, since scaled() would also enlarge it: 10 × 10
            // stays as it is, while 40 × 10 becomes 20 × 5.
            const QSizeF shown = mImage.deviceIndependentSize().width() <= wheel.square.width() &&
                                         mImage.deviceIndependentSize().height() <= wheel.square.height()
                                     ? mImage.deviceIndependentSize()
                                     : size;
            const QRectF target(wheel.square.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
            painter->drawPixmap(target, mImage, QRectF(mImage.rect()));
        }
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    for (const Spoke& spoke : spokes(wheel, mStep, flipped)) {
        painter->setPen(QPen(spoke.colour, wheel.lineWidth, Qt::SolidLine, Qt::RoundCap));
        painter->drawLine(spoke.line);
    }
    painter->restore();
}

// KIProgressIndicatorCell

KIProgressIndicatorCell::Bar KIProgressIndicatorCell::bar(const QRectF& frame) const
{
    // The value is read as a fraction of one. A frame 102 wide and 20 high, with a bar height of
    // 12 and a value of 0.25, gives parts 25 and 75 wide that start 4 below the frame's top.
    const double value = std::clamp(double(floatValue()), 0.0, 1.0);
    const double width = frame.width() - 2;
    const double y = frame.y() + (frame.height() - mHeight) * 0.5;
    Bar result;
    result.opacity = mHeight < 20 ? 0.4 : 1.0;
    result.done = QRectF(frame.x(), y, width * value, mHeight);
    result.remaining = QRectF(frame.x() + width * value, y, width * (1 - value), mHeight);
    return result;
}

void KIProgressIndicatorCell::drawWithFrame(QPainter* painter, const QRectF& frame, const QWidget*) const
{
    const Bar parts = bar(frame);
    const QPixmap blue = KIKitImages::bundleImage(QStringLiteral("progress_blue"));
    const QPixmap gray = KIKitImages::bundleImage(QStringLiteral("progress_gray"));
    painter->save();
    painter->setOpacity(painter->opacity() * parts.opacity);
    if (!blue.isNull() && !parts.done.isEmpty())
        painter->drawPixmap(parts.done, blue, QRectF(blue.rect()));
    if (!gray.isNull() && !parts.remaining.isEmpty())
        painter->drawPixmap(parts.remaining, gray, QRectF(gray.rect()));
    painter->restore();
}

std::unique_ptr<KIHighlightedLevelIndicatorCell> KIHighlightedLevelIndicatorCell::editableRatingCell()
{
    auto cell = std::make_unique<KIHighlightedLevelIndicatorCell>();
    cell->setLevelIndicatorStyle(KPLevelIndicatorStyle::Rating);
    cell->setEditable(true);
    cell->setHighlighted(true);
    cell->setMinValue(0);
    cell->setMaxValue(5);
    return cell;
}
