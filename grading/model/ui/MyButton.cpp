/*
 * Turns drags on a small button into the heading and pitch of an orbiting camera, and has the
 * attached view redraw after each change. Mouse events are turned into y-up screen points and
 * passed to the cell, which hands the accepted steps back to the button. Each change of angle must
 * be followed by updatePos and then redrawView, in that order, so the view reads a position that
 * matches the angles.
 */
#include "grading/model/ui/MyButton.h"

#include "grading/model/ui/GlueOpenGLView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

float initPitch = 30.0f;
float initHeading = 50.0f;

namespace {

constexpr double kDegrees = 3.14159265358979323846 / 180.0;

} // namespace

MyButtonCell::MyButtonCell() : mImage(std::make_unique<QSvgRenderer>(QStringLiteral(":/grading/lattice/rotate_klein.svg")))
{
}

MyButtonCell::~MyButtonCell() = default;

bool MyButtonCell::startTrackingAt(const QPointF&, MyButton*)
{
    return true;
}

bool MyButtonCell::continueTracking(const QPointF& last, const QPointF& current, MyButton* control)
{
    // The count stops at 2, so from the third step on each one reaches the control.
    if (mCount < 2)
        ++mCount;
    else if (control)
        control->setLastPointAndCurrentPoint(last, current);
    return true;
}

void MyButtonCell::stopTracking(const QPointF&, const QPointF&, MyButton*, bool)
{
    // Without this reset the next drag would turn the camera from its first step.
    mCount = 0;
}

void MyButtonCell::drawWithFrame(QPainter* painter, const QRectF& frame, bool highlighted) const
{
    if (mImage->isValid()) {
        const QSizeF size = QSizeF(mImage->defaultSize()).scaled(frame.size(), Qt::KeepAspectRatio);
        const QRectF target(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2, size.width(),
                            size.height());
        mImage->render(painter, target);
    }
    if (highlighted)
        painter->fillRect(frame, QColor(0, 0, 0, 90));
}

MyButton::MyButton(QWidget* parent) : QAbstractButton(parent), mCell(std::make_unique<MyButtonCell>())
{
    setFocusPolicy(Qt::NoFocus);
}

MyButton::~MyButton() = default;

void MyButton::awakeFromNib()
{
    // This replaces the cell made by the constructor, so a reference taken from cell() earlier
    // must not be kept.
    mCell = std::make_unique<MyButtonCell>();
    setText(QString());
    setCheckable(false);
    mXmax = 300;
    mYmax = 200;
    mDistance = 6;
    fRotationPitch = initPitch;
    fRotationHeading = initHeading;
    updatePos();
}

void MyButton::updatePos()
{
    // Heading turns about the y axis, pitch lifts towards +y: angles 0 and 0 give (0, 0, 6), the
    // home angles about (3.98, 3, 3.34).
    const double pitch = fRotationPitch * kDegrees, heading = fRotationHeading * kDegrees;
    fPosX = float(mDistance * std::cos(pitch) * std::sin(heading));
    fPosY = float(mDistance * std::sin(pitch));
    fPosZ = float(mDistance * std::cos(pitch) * std::cos(heading));
}

void MyButton::redrawView()
{
    if (mItsOpenGLView)
        mItsOpenGLView->updateView();
}

void MyButton::setLastPointAndCurrentPoint(const QPointF& last, const QPointF& current)
{
    // Moving left raises the heading: 300 points add 180°. A single correction each way keeps it
    // in [0, 360) as long as one step is shorter than 600 points.
    fRotationHeading += float((last.x() - current.x()) * 180.0 / mXmax);
    if (fRotationHeading >= 360.0f)
        fRotationHeading -= 360.0f;
    if (fRotationHeading < 0.0f)
        fRotationHeading += 360.0f;
    fRotationPitch += float((current.y() - last.y()) * 90.0 / mYmax);
    fRotationPitch = std::clamp(fRotationPitch, -90.0f, 90.0f);
    updatePos();
    redrawView();
}

void MyButton::setRotation(float heading, float pitch)
{
    // The angles are stored as given, without the wrap and clamp of a drag step.
    fRotationHeading = heading;
    fRotationPitch = pitch;
    updatePos();
    redrawView();
}

void MyButton::goHome()
{
    setRotation(initHeading, initPitch);
}

void MyButton::setToBlackWhiteAxis(QObject*)
{
    setRotation(45.0f, -41.072418f);
}

void MyButton::setHue(QObject*)
{
    setRotation(45.0f, 35.461514f);
}

void MyButton::setEnabled(bool enabled)
{
    if (mItsOpenGLView) {
        mItsOpenGLView->setEnabled(enabled);
        mItsOpenGLView->updateView();
    }
    QAbstractButton::setEnabled(enabled);
}

void MyButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!isEnabled())
        painter.setOpacity(0.5);
    mCell->drawWithFrame(&painter, QRectF(rect()), isDown());
}

// Drags are measured on the screen, with y upwards as the drag step expects.
QPointF MyButton::upwards(const QPointF& point) const
{
    return QPointF(point.x(), -point.y());
}

void MyButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setDown(true);
    mLastPoint = upwards(event->globalPosition());
    mTracking = mCell->startTrackingAt(mLastPoint, this);
}

void MyButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!mTracking)
        return;
    const QPointF current = upwards(event->globalPosition());
    // A move event without movement would otherwise use up one of the steps the cell ignores.
    if (current == mLastPoint)
        return;
    mTracking = mCell->continueTracking(mLastPoint, current, this);
    mLastPoint = current;
}

void MyButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (mTracking)
        mCell->stopTracking(mLastPoint, upwards(event->globalPosition()), this, true);
    mTracking = false;
    setDown(false);
}

void MyButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // No press is tracked here, so the release that follows does not end a drag.
    goHome();
}
