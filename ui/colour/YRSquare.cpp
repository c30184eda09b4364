/*
 * Draws a ball at a pair of positions and lets a drag change them. When a drag begins the cell
 * takes its start point from its frame. Each step then works out new positions with the free
 * functions, stores them in the cell, redraws and sends the action. The control keeps its own copy
 * of the positions given to its setters, while a drag writes to the cell alone.
 */
#include "ui/colour/YRSquare.h"

#include <QPainter>
#include <algorithm>

namespace {

// A NaN passes through std::clamp unchanged, since its comparisons are false, so it is turned into
// 0 first.
float clampedPosition(float value)
{
    return std::isnan(value) ? 0.0f : std::clamp(value, -1.0f, 1.0f);
}

} // namespace

QPointF yrSquareIndicatorPoint(const QRectF& frame, float x, float y)
{
    // With a width of 120 and x = 0.5: 1.5 / 2 × 100 + 10 = 85.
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
    // A movement of 50 gives ex = 0.25 and moves x by 0.05.
    next.x = clampedPosition(drag.x + ex / 5);
    next.y = clampedPosition(drag.y - ey / 5);
    next.returnPoint = drag.start + QPointF(ex, ey);
    return next;
}

YRSquareCell::YRSquareCell()
    : KIColourCell({QStringLiteral("YRSquareCell"),
                    QStringLiteral("-[YRSquareCell trackMouseForTimeChangeEvent:inRect:ofView:]"), this,
                    QStringLiteral("WARNING: Mouse courser could not be deactivated. Error #%d")})
{
}

YRSquareCell::~YRSquareCell() = default;

std::unique_ptr<YRSquareCell> YRSquareCell::copy() const
{
    // The copy's drag state stays at its defaults.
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

void YRSquareCell::dragWillBegin()
{
    mState = yrSquareDragStart(cellFrame(), mX, mY);
}

void YRSquareCell::dragStep(const QPointF& movement)
{
    // Each step starts from the cell's current positions.
    mState.x = mX;
    mState.y = mY;
    // Overshoot is not stored up: from x = 1, a movement of −50 gives 0.95 at once.
    mState = yrSquareDragStep(mState, movement);
    mX = mState.x;
    mY = mState.y;
    // The positions are stored before the action goes out, so its receiver reads the new ones.
    updateCell();
    sendActionToTarget();
}

YRSquareDelegate::~YRSquareDelegate() = default;

YRSquare::YRSquare(QWidget* parent) : KIColourControl(std::make_unique<YRSquareCell>(), parent) {}

YRSquare::~YRSquare() = default;

QStringList YRSquare::exposedBindingNames()
{
    static const QStringList names{QStringLiteral("positionX"), QStringLiteral("positionY"), QStringLiteral("intensity")};
    return names;
}

void YRSquare::awakeFromNib()
{
    // After a drag this puts the cell back to the positions last set from code.
    cell()->setPositionX(mX);
    cell()->setPositionY(mY);
}

void YRSquare::setPositionX(float x)
{
    mX = x;
    cell()->setPositionX(x);
    update();
}

void YRSquare::setPositionY(float y)
{
    mY = y;
    cell()->setPositionY(y);
    update();
}

void YRSquare::updateValues()
{
    if (mDelegate)
        mDelegate->squareDidChangeValues(this);
}

void YRSquare::resetPosition(QObject*)
{
    // The setters clear both copies and do not call the delegate.
    setPositionX(0);
    setPositionY(0);
}
