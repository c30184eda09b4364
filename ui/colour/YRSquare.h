#pragma once

#include "ui/colour/KIColourCell.h"
#include "ui/colour/KIDetachedCursorDrag.h"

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
    // Draws the indicator only, in y-up coordinates.
    void drawWithFrame(QPainter& painter, const QRectF& frame) const;

    void trackMouse(const QPointF& globalPress);
    void continueTracking(const QPointF& global);
    void stopTracking();
    bool isTracking() const { return mDrag.isActive(); }
    KIDetachedCursorDrag& drag() { return mDrag; }

private:
    void step(const QPointF& movement);

    float mX = 0;
    float mY = 0;
    YRSquareDrag mState;
    KIDetachedCursorDrag mDrag;
};

class YRSquareDelegate
{
public:
    virtual ~YRSquareDelegate();
    virtual void squareDidChangeValues(YRSquare* square) = 0;
};

// A control editing a point from (−1, −1) to (1, 1) by a drag with the cursor detached; the scroll
// wheel changes the intensity. It draws its indicator only.
class YRSquare : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(float positionX READ positionX WRITE setPositionX)
    Q_PROPERTY(float positionY READ positionY WRITE setPositionY)
    Q_PROPERTY(float intensity READ intensity WRITE setIntensity)

public:
    explicit YRSquare(QWidget* parent = nullptr);
    ~YRSquare() override;

    static QStringList exposedBindingNames();

    YRSquareCell* cell() const { return mCell.get(); }
    // Pushes the positions last set into the cell.
    void awakeFromNib();
    float positionX() const { return mCell->positionX(); }
    void setPositionX(float x);
    float positionY() const { return mCell->positionY(); }
    void setPositionY(float y);
    float intensity() const { return mIntensity; }
    void setIntensity(float intensity) { mIntensity = intensity; }
    YRSquareDelegate* delegate() const { return mDelegate; }
    void setDelegate(YRSquareDelegate* delegate) { mDelegate = delegate; }
    void setTarget(KPResponder* target) { mCell->setTarget(target); }
    void setAction(const QString& action) { mCell->setAction(action); }

    Q_INVOKABLE void updateValues();
    Q_INVOKABLE void resetPosition(QObject* sender = nullptr);
    QSize sizeHint() const override { return QSize(120, 120); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    std::unique_ptr<YRSquareCell> mCell;
    YRSquareDelegate* mDelegate = nullptr;
    float mX = 0;
    float mY = 0;
    float mIntensity = 0;
};
