#pragma once

#include "ui/colour/KIColourControl.h"

#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <QWidget>
#include <memory>

// The indicator's centre for positions (each clamped to [−1, 1]) in a y-up frame, 10 points inside
// every edge.
QPointF yrSquareIndicatorPoint(const QRectF& frame, float x, float y);

// The square's drag: each step moves the positions by 0.001 per unit (y down in the movement, up
// in the positions), clamped, and puts the return point at the start point plus the step's own
// scaled movement.
struct YRSquareDrag
{
    QPointF start;
    float x = 0;
    float y = 0;
    QPointF returnPoint;
};
YRSquareDrag yrSquareDragStart(const QRectF& frame, float x, float y);
YRSquareDrag yrSquareDragStep(const YRSquareDrag& drag, const QPointF& movement);

class YRSquare;

class YRSquareCell : public KIColourCell
{
public:
    YRSquareCell();
    ~YRSquareCell() override;
    std::unique_ptr<YRSquareCell> copy() const;

    float positionX() const { return mX; }
    void setPositionX(float x) { mX = x; }
    float positionY() const { return mY; }
    void setPositionY(float y) { mY = y; }

    QPointF indicatorPositionInCellFrame(const QRectF& frame) const;
    // The indicator only.
    void drawWithFrame(QPainter& painter, const QRectF& frame) const override;

protected:
    void dragWillBegin() override;
    void dragStep(const QPointF& movement) override;
    // Near where the indicator was when the drag began.
    std::optional<QPointF> dragReturnPoint() const override { return mState.returnPoint; }

private:
    float mX = 0;
    float mY = 0;
    YRSquareDrag mState;
};

class YRSquareDelegate
{
public:
    virtual ~YRSquareDelegate();
    virtual void squareDidChangeValues(YRSquare* square) = 0;
};

// A control editing a point from (−1, −1) to (1, 1) by a drag with the cursor detached; the scroll
// wheel changes the intensity. It draws its indicator only.
class YRSquare : public KIColourControl
{
    Q_OBJECT
    Q_PROPERTY(float positionX READ positionX WRITE setPositionX)
    Q_PROPERTY(float positionY READ positionY WRITE setPositionY)

public:
    explicit YRSquare(QWidget* parent = nullptr);
    ~YRSquare() override;

    static QStringList exposedBindingNames();

    YRSquareCell* cell() const { return static_cast<YRSquareCell*>(colourCell()); }
    // Pushes the positions last set into the cell.
    void awakeFromNib();
    float positionX() const { return cell()->positionX(); }
    void setPositionX(float x);
    float positionY() const { return cell()->positionY(); }
    void setPositionY(float y);
    YRSquareDelegate* delegate() const { return mDelegate; }
    void setDelegate(YRSquareDelegate* delegate) { mDelegate = delegate; }

    Q_INVOKABLE void updateValues();
    Q_INVOKABLE void resetPosition(QObject* sender = nullptr);
    QSize sizeHint() const override { return QSize(120, 120); }

private:
    YRSquareDelegate* mDelegate = nullptr;
    float mX = 0;
    float mY = 0;
};
