#include "ui/colour/YRSquare.h"

#include "platform/ui/KPCursor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

namespace {

float clampedPosition(float value)
{
    return std::isnan(value) ? 0.0f : std::clamp(value, -1.0f, 1.0f);
}

} // namespace

QPointF yrSquareIndicatorPoint(const QRectF& frame, float x, float y)
{
    const double cx = (double(clampedPosition(x)) + 1) / 2 * (frame.width() - 20) + 10;
    const double cy = (double(clampedPosition(y)) + 1) / 2 * (frame.height() - 20) + 10;
    return frame.topLeft() + QPointF(cx, cy);
}

YRSquareDrag yrSquareDragStart(const QRectF& frame, float x, float y)
{
    YRSquareDrag drag;
    drag.start = yrSquareIndicatorPoint(frame, x, y);
    drag.x = x;
    drag.y = y;
    drag.returnPoint = drag.start;
    return drag;
}

YRSquareDrag yrSquareDragStep(const YRSquareDrag& drag, const QPointF& movement)
{
    YRSquareDrag next = drag;
    const float ex = float(movement.x()) * 0.005f;
    const float ey = float(movement.y()) * 0.005f;
    next.x = clampedPosition(drag.x + ex / 5);
    next.y = clampedPosition(drag.y - ey / 5);
    next.returnPoint = drag.start + QPointF(ex, ey);
    return next;
}

YRSquareCell::YRSquareCell()
    : mDrag({QStringLiteral("YRSquareCell"), QStringLiteral("-[YRSquareCell trackMouseForTimeChangeEvent:inRect:ofView:]"),
             this, QStringLiteral("WARNING: Mouse courser could not be deactivated. Error #%d")})
{
}

YRSquareCell::~YRSquareCell() = default;

std::unique_ptr<YRSquareCell> YRSquareCell::copy() const
{
    auto cell = std::make_unique<YRSquareCell>();
    cell->mX = mX;
    cell->mY = mY;
    return cell;
}

QPointF YRSquareCell::indicatorPositionInCellFrame(const QRectF& frame) const
{
    return yrSquareIndicatorPoint(frame, mX, mY);
}

void YRSquareCell::drawWithFrame(QPainter& painter, const QRectF& frame) const
{
    kiDrawIndicatorBall(painter, indicatorPositionInCellFrame(frame));
}

void YRSquareCell::trackMouse(const QPointF& globalPress)
{
    mState = yrSquareDragStart(cellFrame(), mX, mY);
    mDrag.begin(controlView(), globalPress, [this](const QPointF& movement) { step(movement); });
}

void YRSquareCell::step(const QPointF& movement)
{
    // Each step starts from the cell's current positions.
    mState.x = mX;
    mState.y = mY;
    mState = yrSquareDragStep(mState, movement);
    mX = mState.x;
    mY = mState.y;
    updateCell();
    sendActionToTarget();
}

void YRSquareCell::continueTracking(const QPointF& global)
{
    mDrag.move(global);
}

void YRSquareCell::stopTracking()
{
    mDrag.finish(viewPoint(mState.returnPoint));
}

YRSquareDelegate::~YRSquareDelegate() = default;

YRSquare::YRSquare(QWidget* parent) : QWidget(parent), mCell(std::make_unique<YRSquareCell>())
{
    mCell->setControlView(this);
}

YRSquare::~YRSquare() = default;

QStringList YRSquare::exposedBindingNames()
{
    static const QStringList names{QStringLiteral("positionX"), QStringLiteral("positionY"), QStringLiteral("intensity")};
    return names;
}

void YRSquare::awakeFromNib()
{
    mCell->setPositionX(mX);
    mCell->setPositionY(mY);
}

void YRSquare::setPositionX(float x)
{
    mX = x;
    mCell->setPositionX(x);
    update();
}

void YRSquare::setPositionY(float y)
{
    mY = y;
    mCell->setPositionY(y);
    update();
}

void YRSquare::updateValues()
{
    if (mDelegate)
        mDelegate->squareDidChangeValues(this);
}

void YRSquare::resetPosition(QObject*)
{
    setPositionX(0);
    setPositionY(0);
}

void YRSquare::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    kiFlipPainter(painter, height());
    mCell->drawWithFrame(painter, mCell->cellFrame());
}

void YRSquare::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        mCell->trackMouse(event->globalPosition());
}

void YRSquare::mouseMoveEvent(QMouseEvent* event)
{
    mCell->continueTracking(event->globalPosition());
}

void YRSquare::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        mCell->stopTracking();
}

void YRSquare::wheelEvent(QWheelEvent* event)
{
    setIntensity(float(double(mIntensity) + kpScrollDeltaY(*event) * 0.0007));
    mCell->sendActionOnly();
    event->accept();
}
