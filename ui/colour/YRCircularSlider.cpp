/*
 * Turns horizontal mouse travel into one number, shown by a round knob. A press on the knob starts
 * a drag in the cell, and each step passes through the free functions to setFloatValue(), which
 * keeps two results: the total, which may run past the range when wrapping, and the shown value,
 * which the drawing uses. The cell then updates itself and sends its action; the widget around it
 * forwards Qt events and, in updateValues(), writes the total to a bound object. A value is fitted
 * to the range only when it is set, so behaviour and range have to be in place first.
 */
#include "ui/colour/YRCircularSlider.h"

#include "extensions/appkit/KUImageExtensions.h"
#include "platform/core/KPKeyedArchiver.h"
#include "platform/ui/KPBinding.h"
#include "ui/kit/KIArtworkImage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

namespace {

// The side of the square in which the knob body is drawn before scaling; a small knob scales it by
// 18 / 28, about 0.64.
constexpr double kArtworkSide = 28;

// A knob image by its registered name, loaded once from our artwork and registered under it.
QImage knobImage(const QString& registeredName, const QString& resource)
{
    // knobImages() runs on every draw, so the registry lookup comes first and spares loading the
    // artwork again.
    const QImage registered = KUImageExtensions::registeredImageNamed(registeredName);
    if (!registered.isNull())
        return registered;
    const QImage image = KIArtworkImage::imageNamed(resource).toImage();
    // A null image is not registered, so a failed load is tried again on the next draw; the caller
    // then gets the null image.
    if (!image.isNull())
        KUImageExtensions::setRegisteredImage(registeredName, image);
    return image;
}

} // namespace

bool yrCircularSliderRangeIsValid(double min, double max)
{
    // Equal bounds are refused too, because the rotation and the wrapping divide by max - min.
    return std::isfinite(min) && std::isfinite(max) && max > min;
}

// Splits a value into the total to remember and the value to show. Clamping limits both; every
// other behaviour leaves the total alone and wraps only the shown value.
YRCircularSliderValue yrCircularSliderValueFor(float value, double min, double max, qint32 behaviour)
{
    YRCircularSliderValue result{value, double(value)};
    if (!yrCircularSliderRangeIsValid(min, max)) {
        // With no usable range the total keeps the raw value, and the knob shows the minimum, or 0
        // when that is not finite.
        result.shown = std::isfinite(min) ? min : 0;
        return result;
    }
    const double v = value;
    if (behaviour == kYRCircularSliderClamp) {
        result.shown = std::clamp(v, min, max);
        if (v > max)
            result.total = float(max);
        else if (v < min)
            result.total = float(min);
    } else if (v > max || v < min) {
        // Whole spans are taken off, counted from the minimum. For 10 to 20 a value of 37 gives
        // floor(27 / 10) = 2 turns and shows 17, while the total stays 37; a value of 8 gives -1
        // turns and shows 18. Exactly 20 does not get here and is shown as 20, but 30 wraps to 10.
        const double span = max - min;
        const double turns = std::floor((v - min) / span);
        result.shown = float(v - turns * span);
    }
    return result;
}

double yrCircularSliderRotation(double value, double min, double max)
{
    if (!yrCircularSliderRangeIsValid(min, max))
        return 0;
    return (value - min) / (max - min) * 2 * M_PI;
}

QRectF yrCircularSliderKnobRect(const QRectF& frame, bool small)
{
    // The side is fixed and does not follow the frame, so a frame smaller than the knob is
    // overdrawn.
    const double k = small ? 18 : 28;
    return QRectF(frame.center().x() - k / 2, frame.center().y() - k / 2, k, k);
}

QPointF yrCircularSliderIndicatorPoint(const QRectF& frame, double rotation, bool small)
{
    // The distance from the centre is 8 for a regular knob and 3 for a small one. Adding a quarter
    // turn puts rotation 0 at the top: in the range 0 to 1 a value of 0.25 rotates by π/2, and the
    // point lies 8 to the left of a regular knob's centre.
    const double rho = (small ? 18 : 28) / 2.0 - 6;
    return frame.center() + QPointF(rho * std::cos(rotation + M_PI / 2), rho * std::sin(rotation + M_PI / 2));
}

// Takes a snapshot of the range and behaviour, so the steps of one drag share the same scale even
// if the cell's settings change meanwhile.
YRCircularSliderDrag yrCircularSliderDragStart(double shown, double min, double max, qint32 behaviour)
{
    YRCircularSliderDrag drag;
    drag.start = shown;
    drag.min = min;
    drag.max = max;
    drag.clamp = behaviour == kYRCircularSliderClamp;
    return drag;
}

YRCircularSliderDrag yrCircularSliderDragStep(const YRCircularSliderDrag& drag, double deltaX)
{
    YRCircularSliderDrag next = drag;
    if (!yrCircularSliderRangeIsValid(drag.min, drag.max)) {
        // Clearing the value tells dragStep() that there is nothing to set or send.
        next.value.reset();
        return next;
    }
    const double h = deltaX * 0.2;
    next.accumulated += h;
    // The value is worked out afresh from the start and the summed travel, not added to the last
    // value. With a range of 0 to 1, 100 units of movement add 20 to the sum and so 0.02 to the
    // value.
    double v = next.start + (next.accumulated / 1000) * (next.max - next.min);
    if (next.clamp && v > next.max) {
        v = next.max;
        // Without taking the step back, travel past the end would pile up and have to be undone
        // before the knob moved again. From 0.99 in 0 to 1 with 8 accumulated, a movement of 20
        // would reach 1.002: the value becomes 1 and the sum returns to 8. A movement of -5 then
        // gives 0.997 at once.
        next.accumulated -= h;
    } else if (next.clamp && v < next.min) {
        v = next.min;
        next.accumulated -= h;
    }
    next.value = v;
    return next;
}

YRCircularSliderCell::YRCircularSliderCell() : YRCircularSliderCell(QStringLiteral("YRCircularSliderCell")) {}

// Lets a subclass put its own name into the log lines; the public constructor delegates here with
// this class's name.
YRCircularSliderCell::YRCircularSliderCell(const QString& className)
    : KIColourCell({className, QStringLiteral("-[%1 trackMouseForTimeChangeEvent:inRect:ofView:]").arg(className), this,
                    QStringLiteral("Mouse courser could not be deactivated. Error #%d")}),
      mClassName(className)
{
}

YRCircularSliderCell::~YRCircularSliderCell() = default;

std::unique_ptr<YRCircularSliderCell> YRCircularSliderCell::copy() const
{
    auto cell = std::make_unique<YRCircularSliderCell>();
    // The behaviour goes first because setFloatValue() uses it to decide between wrapping and
    // clamping.
    cell->setSliderBehaviour(mBehaviour);
    cell->setFloatValue(mTotal);
    return cell;
}

void YRCircularSliderCell::encodeWithCoder(KPKeyedArchiver& coder) const
{
    coder.encodeDouble(mMin, QStringLiteral("minValue"));
    coder.encodeDouble(mMax, QStringLiteral("maxValue"));
    // Shown value and total are stored separately, since after wrapping the total cannot be
    // derived from the shown value.
    coder.encodeDouble(mValue, QStringLiteral("doubleValue"));
    coder.encodeInt64(mBehaviour, QStringLiteral("sliderBehaviour"));
    coder.encodeDouble(double(mTotal), QStringLiteral("totalFloatValue"));
}

void YRCircularSliderCell::initWithCoder(const KPKeyedUnarchiver& coder)
{
    // A bound absent from the archive leaves the cell's present one, 0 or 1 in a new cell.
    if (coder.containsValueForKey(QStringLiteral("minValue")))
        mMin = coder.decodeDoubleForKey(QStringLiteral("minValue"));
    if (coder.containsValueForKey(QStringLiteral("maxValue")))
        mMax = coder.decodeDoubleForKey(QStringLiteral("maxValue"));
    // Shown value and total go straight into the fields, not through setFloatValue(), so they come
    // back as stored and are not fitted to the range again.
    mValue = coder.decodeDoubleForKey(QStringLiteral("doubleValue"));
    mBehaviour = qint32(coder.decodeInt64ForKey(QStringLiteral("sliderBehaviour")));
    mTotal = float(coder.decodeDoubleForKey(QStringLiteral("totalFloatValue")));
}

// Logs an unusable range once, although drawing calls this repeatedly. The last logged pair is
// remembered and not cleared by a valid range, so going back to the same bad pair logs nothing,
// while a different bad pair does.
void YRCircularSliderCell::noteUnusableRange() const
{
    if (yrCircularSliderRangeIsValid(mMin, mMax))
        return;
    const std::pair<double, double> range{mMin, mMax};
    // Not-a-number bounds count as equal, so that such a range is logged once too.
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    if (mLoggedRange && same(mLoggedRange->first, range.first) && same(mLoggedRange->second, range.second))
        return;
    mLoggedRange = range;
    kiLogControlFailure(
        QStringLiteral("The slider's range %1 to %2 is empty: the maximum must lie above the minimum.").arg(mMin).arg(mMax),
        mClassName, QStringLiteral("-[%1 setFloatValue:]").arg(mClassName), this);
}

void YRCircularSliderCell::setFloatValue(float value)
{
    noteUnusableRange();
    const YRCircularSliderValue result = yrCircularSliderValueFor(value, mMin, mMax, mBehaviour);
    mTotal = result.total;
    mValue = result.shown;
}

QRectF YRCircularSliderCell::knobRect(const QRectF& frame) const
{
    return yrCircularSliderKnobRect(frame, mControlSize == ControlSize::Small);
}

double YRCircularSliderCell::rotation() const
{
    return yrCircularSliderRotation(mValue, mMin, mMax);
}

QPointF YRCircularSliderCell::indicatorPoint(const QRectF& frame) const
{
    return yrCircularSliderIndicatorPoint(frame, rotation(), mControlSize == ControlSize::Small);
}

YRCircularSliderCell::KnobImages YRCircularSliderCell::knobImages() const
{
    return {knobImage(QStringLiteral("CircularSliderBackgroundImage"), QStringLiteral("slider_01_shadow")),
            knobImage(QStringLiteral("CircularSliderBodyImage"), QStringLiteral("slider_02_body")),
            knobImage(QStringLiteral("CircularSliderInnerShadowImage"), QStringLiteral("slider_03_shadowinside"))};
}

void YRCircularSliderCell::drawWithFrame(QPainter& painter, const QRectF& frame) const
{
    // The bounds can change without a new value being set, so the range is checked here as well.
    noteUnusableRange();
    const QRectF knob = knobRect(frame);
    const double scale = knob.width() / kArtworkSide;
    const KnobImages images = knobImages();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The layers go from back to front: background, body, inner shadow, indicator. Only the body
    // is rotated, so the shadows stay put while the knob turns.
    kiDrawImageUpright(painter, images.background, knob);
    if (!images.body.isNull()) {
        // The body turns about the artwork's centre, kept within the knob square.
        painter.save();
        painter.setClipRect(knob);
        // Read from the last call up: the artwork's centre moves to the origin, is rotated there,
        // moves back, and the square is then scaled and placed on the knob. In y-up coordinates a
        // positive angle turns counter-clockwise, matching the indicator.
        painter.translate(knob.topLeft());
        painter.scale(scale, scale);
        painter.translate(kArtworkSide / 2, kArtworkSide / 2);
        painter.rotate(rotation() * 180 / M_PI);
        painter.translate(-kArtworkSide / 2, -kArtworkSide / 2);
        kiDrawImageUpright(painter, images.body, QRectF(0, 0, kArtworkSide, kArtworkSide));
        painter.restore();
    }
    kiDrawImageUpright(painter, images.innerShadow, knob);
    drawIndicatorAtPoint(painter, indicatorPoint(frame));
    painter.restore();
}

void YRCircularSliderCell::drawIndicatorAtPoint(QPainter& painter, const QPointF& point) const
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0.8f, 0.8f, 0.8f));
    painter.drawEllipse(QRectF(point.x() - 2, point.y() - 2, 4, 4));
    painter.restore();
}

void YRCircularSliderCell::paint(QPainter* painter, const QRectF& rect)
{
    painter->save();
    kiFlipPainter(*painter, rect.height());
    // Only the size of the rectangle is used; drawing starts at the painter's origin.
    drawWithFrame(*painter, QRectF(QPointF(0, 0), rect.size()));
    painter->restore();
}

void YRCircularSliderCell::mousePress(const QPointF& point, const QPointF& global, int clickCount)
{
    if (!knobRect(cellFrame()).contains(cellPoint(point)))
        return;
    if (clickCount == 2) {
        // A drag still under way is cancelled before the reset. The action goes out last, so that
        // its receiver reads the restored value.
        drag().cancel();
        resetControlPosition();
        updateCell();
        sendActionToTarget();
        return;
    }
    trackMouse(global);
}

void YRCircularSliderCell::dragWillBegin()
{
    noteUnusableRange();
    // The drag starts from the shown value, so turns held in the total from earlier drags are not
    // carried into the new one.
    mState = yrCircularSliderDragStart(mValue, mMin, mMax, mBehaviour);
}

void YRCircularSliderCell::dragStep(const QPointF& movement)
{
    mState = yrCircularSliderDragStep(mState, movement.x());
    if (!mState.value)
        return;
    // The step's value is not wrapped in the drag state, so the total can pass the end within a
    // drag: from 0.9 in 0 to 1, a movement of 1000 gives a total of 1.1 and shows 0.1.
    setFloatValue(float(*mState.value));
    updateCell();
    sendActionToTarget();
}

void YRCircularSliderCell::mouseMove(const QPointF& global)
{
    continueTracking(global);
}

void YRCircularSliderCell::mouseRelease()
{
    stopTracking();
}

YRCircularSlider::YRCircularSlider(QWidget* parent) : QWidget(parent), mCell(std::make_unique<YRCircularSliderCell>())
{
    mCell->setControlView(this);
}

YRCircularSlider::~YRCircularSlider() = default;

QStringList YRCircularSlider::exposedBindingNames()
{
    static const QStringList names{QStringLiteral("totalFloatValue")};
    return names;
}

void YRCircularSlider::awakeFromNib()
{
    // A slider that never gets this call keeps behaviour 0 and wraps.
    mCell->setSliderBehaviour(kYRCircularSliderClamp);
}

void YRCircularSlider::setTotalFloatValue(float value)
{
    mCell->setFloatValue(value);
    update();
}

void YRCircularSlider::setMinValue(double min)
{
    // Value and total stay as they are; the new bound applies to them at the next value set, but
    // to the rotation at once.
    mCell->setMinValue(min);
    update();
}

void YRCircularSlider::setMaxValue(double max)
{
    mCell->setMaxValue(max);
    update();
}

void YRCircularSlider::setControlSize(YRCircularSliderCell::ControlSize size)
{
    mCell->setControlSize(size);
    update();
}

void YRCircularSlider::updateValues()
{
    const auto info = KPBinding::infoForBinding(this, QStringLiteral("totalFloatValue"));
    // Without a binding, or once its object is gone, nothing is written.
    if (!info || !info->observedObject)
        return;
    info->observedObject->setValueForKeyPath(QVariant(totalFloatValue()), info->observedKeyPath);
}

void YRCircularSlider::resetPosition(QObject*)
{
    // The default passes through the cell like any other value, so it is wrapped or clamped too.
    setTotalFloatValue(mDefaultValue);
}

void YRCircularSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    mCell->paint(&painter, QRectF(rect()));
}

void YRCircularSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        mCell->mousePress(event->position(), event->globalPosition(), 1);
}

void YRCircularSlider::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this event in place of the second press, so the click count is given here by hand.
    if (event->button() == Qt::LeftButton)
        mCell->mousePress(event->position(), event->globalPosition(), 2);
}

void YRCircularSlider::mouseMoveEvent(QMouseEvent* event)
{
    mCell->mouseMove(event->globalPosition());
}

void YRCircularSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        mCell->mouseRelease();
}

void YRCircularSlider::wheelEvent(QWheelEvent* event)
{
    // Accepting the event keeps it from passing to the parent, so an enclosing scroll area does
    // not scroll while the pointer is over the knob.
    event->accept();
}
