/*
 * Lets the user pick an angle and a radius by moving a ball inside a hue ring. The cell keeps both
 * numbers; a drag turns them into a point, shifts it by scaled mouse movement and converts it back
 * to polar form, and accepted steps are stored and sent as an action. Angles run clockwise in
 * degrees from straight up, and the radius is a fraction of the wheel's. The ring is computed
 * pixel by pixel once, its grey version is derived from it, and all cells share both images.
 */
#include "ui/colour/YRColorWheel.h"

#include "utilities/colour/KUTriple.h"

#include <QPainter>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kRingSize = 640;
constexpr double kRingCentre = 320;
// The ball moves far more slowly than the mouse: 50 units of movement shift it by one point.
constexpr float kDragScale = 0.02f;
// A point recomputed from the rim lies there within rounding.
constexpr double kRimTolerance = 1e-6;

int& ringImageCount()
{
    static int count = 0;
    return count;
}

QImage makeRingImage()
{
    // Counted before the image is created, so a failed attempt counts too.
    ++ringImageCount();
    QImage image(kRingSize, kRingSize, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        std::fputs("Context not created!\n", stderr);
        return {};
    }
    image.fill(Qt::transparent);
    // Row i is stored top row first; its y-up distance from the centre is c − i.
    for (int i = 0; i < kRingSize; ++i) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(i));
        for (int j = 0; j < kRingSize; ++j) {
            const double s = std::hypot(j - kRingCentre, kRingCentre - i) / kRingCentre;
            // Only the band from 85 to 100 percent of the radius is coloured; the rest stays
            // transparent and lets what was drawn beneath show through.
            if (s < 0.85 || s > 1.0)
                continue;
            const double theta = yrAngleAndDistance(QPointF(j, i), QPointF(kRingCentre, kRingCentre), true).angle;
            // The hue falls as the angle grows clockwise, shifted so that red lies at 328 degrees.
            // Straight up, theta 0, gives 1.911 and after the subtraction 0.911, a hue of 328
            // degrees. Theta stays below 360, so the sum is below 2 and one subtraction is enough.
            double hue = 1.0 - theta / 360.0 + 328.0 / 360.0;
            if (hue >= 1.0)
                hue -= 1.0;
            const auto rgb = KUHSVTriple::tripleWithHue(float(hue), float(s), 1.0f)->rgbTriple();
            row[j] = qRgba(int(rgb->red() * 255), int(rgb->green() * 255), int(rgb->blue() * 255), 255);
        }
    }
    return image;
}

QImage makeGreyImage(const QImage& ring)
{
    if (ring.isNull())
        return {};
    QImage grey = ring.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < grey.height(); ++i) {
        auto* row = reinterpret_cast<QRgb*>(grey.scanLine(i));
        for (int j = 0; j < grey.width(); ++j) {
            // The pixels are premultiplied, so no channel exceeds the alpha; neither does their
            // mean, and transparent pixels stay fully transparent.
            const int mean = (qRed(row[j]) + qGreen(row[j]) + qBlue(row[j])) / 3;
            row[j] = qRgba(mean, mean, mean, qAlpha(row[j]));
        }
    }
    return grey;
}

} // namespace

YRColorWheelGeometry yrColorWheelGeometry(const QRectF& frame)
{
    // The shorter side sets the size, with a margin of 10 for the wheel. A frame of 200 by 260 at
    // the origin gives radius 90 and centre (100, 100): the wheel stays at the frame's origin
    // corner and the spare height is left beyond it. A side of 20 or less gives a radius of zero
    // or below.
    const double side = std::min(frame.width(), frame.height());
    const double radius = side / 2 - 10;
    const QRectF wheel(frame.x() + 10, frame.y() + 10, 2 * radius, 2 * radius);
    return {wheel, wheel.center(), radius};
}

QPointF yrColorWheelIndicatorPoint(const QRectF& frame, float angle, float radius)
{
    const YRColorWheelGeometry g = yrColorWheelGeometry(frame);
    // An angle that is not finite or a radius that is not a number has no place on the wheel, so
    // the ball goes to the centre. An infinite radius is cut to 1 below.
    if (!std::isfinite(angle) || std::isnan(radius))
        return g.centre;
    const double r = std::min(radius, 1.0f);
    const double a = double(angle) * M_PI / 180.0;
    // Sine goes with x and cosine with y because the angle starts at the top. With a wheel radius
    // of 90, angle 90 and radius 0.5 give a point 45 to the right of the centre.
    return g.centre + QPointF(r * g.radius * std::sin(a), r * g.radius * std::cos(a));
}

// The inverse of the indicator's placing. Pass flipped for points whose y grows downwards, such as
// image rows, so that angle 0 means up there as well.
YRAngleAndDistance yrAngleAndDistance(const QPointF& point, const QPointF& centre, bool flipped)
{
    const double dx = point.x() - centre.x();
    double dy = point.y() - centre.y();
    if (flipped)
        dy = -dy;
    const double distance = std::sqrt(dx * dx + dy * dy);
    // The centre has no direction; it is given angle 0, so a drag that lands exactly on it also
    // sets the angle to 0.
    if (distance == 0)
        return {0, 0};
    // The arguments are swapped against the usual y, x order, which measures clockwise from up. A
    // point straight to the left gives -90 and becomes 270.
    double angle = std::atan2(dx, dy) * 180.0 / M_PI;
    if (angle < 0)
        angle += 360;
    return {angle, distance};
}

YRColorWheelDrag yrColorWheelDragStart(const QRectF& frame, float angle, float radius)
{
    const YRColorWheelGeometry g = yrColorWheelGeometry(frame);
    YRColorWheelDrag drag;
    // The drag begins at the ball's stored position, not at the mouse, so a press alone does not
    // move the ball.
    drag.start = yrColorWheelIndicatorPoint(frame, angle, radius);
    drag.centre = g.centre;
    drag.radius = g.radius;
    drag.lastAccepted = drag.start;
    return drag;
}

YRColorWheelDrag yrColorWheelDragStep(const YRColorWheelDrag& drag, const QPointF& movement)
{
    YRColorWheelDrag next = drag;
    next.dx += float(movement.x()) * kDragScale;
    // Mouse movement has y growing downwards and the wheel upwards, hence the minus.
    next.dy -= float(movement.y()) * kDragScale;
    const QPointF q = next.start + QPointF(next.dx, next.dy);
    const YRAngleAndDistance polar = yrAngleAndDistance(q, next.centre, false);
    // A wheel too small to have a radius gives 0 here, which avoids the division; such a step is
    // accepted with radius 0.
    const double r = next.radius > 0 ? polar.distance / next.radius : 0;
    // The not-a-number test is separate because a comparison with such a value is false and would
    // let the step through.
    if (r > 1 + kRimTolerance || std::isnan(r)) {
        // The refused state is built from the old one, so movement past the rim is not added up
        // and turning back takes effect at once. With radius 90, a point 90.5 from the centre
        // gives 1.0056 and is refused.
        YRColorWheelDrag refused = drag;
        refused.accepted = false;
        return refused;
    }
    next.accepted = true;
    next.angle = float(polar.angle);
    // The tolerance may let r slightly above 1 through; the stored radius is still at most 1.
    next.wheelRadius = float(std::min(r, 1.0));
    next.lastAccepted = q;
    return next;
}

YRColorWheelCell::YRColorWheelCell()
    : KIColourCell({QStringLiteral("YRColorWheelCell"),
                    QStringLiteral("-[YRColorWheelCell trackMouseForTimeChangeEvent:inRect:ofView:]"), this,
                    QStringLiteral("WARNING: Mouse courser could not be deactivated. Error #%d")})
{
}

YRColorWheelCell::~YRColorWheelCell() = default;

std::unique_ptr<YRColorWheelCell> YRColorWheelCell::copy() const
{
    auto cell = std::make_unique<YRColorWheelCell>();
    // Only the angle and radius are carried over; everything else starts as in a new cell.
    cell->mAngle = mAngle;
    cell->mRadius = mRadius;
    return cell;
}

QImage YRColorWheelCell::colorWheelImage()
{
    // Every cell has the same hue rotation, so one ring serves them all.
    static const QImage ring = makeRingImage();
    return ring;
}

QImage YRColorWheelCell::disabledColorWheelImage()
{
    static const QImage grey = makeGreyImage(colorWheelImage());
    return grey;
}

int YRColorWheelCell::colorWheelImageCount()
{
    return ringImageCount();
}

QPointF YRColorWheelCell::indicatorPositionInCellFrame(const QRectF& frame) const
{
    return yrColorWheelIndicatorPoint(frame, mAngle, mRadius);
}

void YRColorWheelCell::drawLineWithAngle(QPainter& painter, double theta, const QRectF& rect) const
{
    // Turns a hue in degrees into a direction clockwise from up, running against the hue as the
    // ring does. With mColorWheelAngle at 0, hue 120 gives 240 degrees, which points to the lower
    // left.
    const double phi = 2 * M_PI * (1 - theta / 360.0 + double(mColorWheelAngle) / 360.0);
    const QPointF c = rect.center();
    const auto at = [&](double f) {
        return QPointF(c.x() + std::sin(phi) * (rect.width() / 2) * f, c.y() + std::cos(phi) * (rect.height() / 2) * f);
    };
    // A disabled cell drops the saturation to 0, which makes the lines white.
    const QColor colour = QColor::fromHsvF(float(theta / 360.0), isEnabled() ? 1.0f : 0.0f, 1.0f, 1.0f);
    painter.setPen(QPen(colour, 1));
    painter.drawLine(at(0.7), at(1.0));
}

void YRColorWheelCell::drawCenterWithFrame(QPainter& painter, const QRectF& frame) const
{
    const QRectF rect = kiIndicatorRect(yrColorWheelIndicatorPoint(frame, 0, 0));
    painter.save();
    painter.setBrush(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.2f));
    painter.setPen(QPen(QColor::fromRgbF(0.75f, 0.75f, 0.75f, 0.2f), 1));
    painter.drawEllipse(rect);
    painter.restore();
}

void YRColorWheelCell::drawWithFrame(QPainter& painter, const QRectF& frame) const
{
    const YRColorWheelGeometry g = yrColorWheelGeometry(frame);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The marks for red, green and blue go beneath the ring, whose band covers their outer half;
    // the part from 0.7 to 0.85 of the radius stays visible.
    for (const double theta : {0.0, 120.0, 240.0})
        drawLineWithAngle(painter, theta, g.wheelRect);
    kiDrawImageUpright(painter, isEnabled() ? colorWheelImage() : disabledColorWheelImage(), g.wheelRect);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.6f), 1));
    painter.drawEllipse(g.wheelRect);
    drawCenterWithFrame(painter, frame);
    // The ball is drawn last so that neither the ring nor the centre mark covers it.
    kiDrawIndicatorBall(painter, indicatorPositionInCellFrame(frame));
    painter.restore();
}

void YRColorWheelCell::dragWillBegin()
{
    mState = yrColorWheelDragStart(cellFrame(), mAngle, mRadius);
}

void YRColorWheelCell::dragStep(const QPointF& movement)
{
    mState = yrColorWheelDragStep(mState, movement);
    // A refused step changes neither the angle nor the radius and sends no action.
    if (!mState.accepted)
        return;
    mAngle = mState.angle;
    mRadius = mState.wheelRadius;
    updateCell();
    sendActionToTarget();
}

YRColorWheelDelegate::~YRColorWheelDelegate() = default;

YRColorWheel::YRColorWheel(QWidget* parent) : KIColourControl(std::make_unique<YRColorWheelCell>(), parent) {}

YRColorWheel::~YRColorWheel() = default;

QStringList YRColorWheel::exposedBindingNames()
{
    static const QStringList names{QStringLiteral("angle"), QStringLiteral("radius"), QStringLiteral("intensity")};
    return names;
}

void YRColorWheel::setAngle(float angle)
{
    cell()->setAngle(angle);
    update();
}

void YRColorWheel::setRadius(float radius)
{
    cell()->setRadius(radius);
    update();
}

void YRColorWheel::updateValues()
{
    // The delegate is optional and is handed the wheel itself, not the new values.
    if (mDelegate)
        mDelegate->colorWheelDidChangeValues(this);
}

void YRColorWheel::resetPosition(QObject*)
{
    setAngle(0);
    setRadius(0);
}
