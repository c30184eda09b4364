#pragma once

#include "ui/colour/KIColourControl.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

// The colour wheel's geometry in a y-up cell frame: the wheel rectangle 10 points in from the
// frame's origin with side min(w, h) − 20, its centre and usable radius R = min(w, h) / 2 − 10.
struct YRColorWheelGeometry
{
    QRectF wheelRect;
    QPointF centre;
    double radius = 0;
};
YRColorWheelGeometry yrColorWheelGeometry(const QRectF& frame);
// The indicator's centre for an angle (degrees clockwise from up) and radius (at most the rim);
// the centre for a value that is not a number.
QPointF yrColorWheelIndicatorPoint(const QRectF& frame, float angle, float radius);

// The angle (degrees in [0, 360), 0 up, clockwise) and distance of a point around a centre; y
// is taken as pointing down when flipped.
struct YRAngleAndDistance
{
    double angle = 0;
    double distance = 0;
};
YRAngleAndDistance yrAngleAndDistance(const QPointF& point, const QPointF& centre, bool flipped);

// The wheel's drag: the indicator's start point, the accumulated offsets (0.02 point per unit of
// movement) and the last accepted point. A step past the rim is refused and taken back.
struct YRColorWheelDrag
{
    QPointF start;
    QPointF centre;
    double radius = 0;
    float dx = 0;
    float dy = 0;
    QPointF lastAccepted;
    // The step's result.
    bool accepted = false;
    float angle = 0;
    float wheelRadius = 0;
};
YRColorWheelDrag yrColorWheelDragStart(const QRectF& frame, float angle, float radius);
// The next state for a step's movement (y down).
YRColorWheelDrag yrColorWheelDragStep(const YRColorWheelDrag& drag, const QPointF& movement);

class YRColorWheel;

// The wheel's value, drawing and tracking.
class YRColorWheelCell : public KIColourCell
{
public:
    YRColorWheelCell();
    ~YRColorWheelCell() override;
    // A new cell with the angle and radius only.
    std::unique_ptr<YRColorWheelCell> copy() const;

    float angle() const { return mAngle; }
    void setAngle(float angle) { mAngle = angle; }
    float radius() const { return mRadius; }
    void setRadius(float radius) { mRadius = radius; }
    float colorWheelAngle() const { return mColorWheelAngle; }

    // The ring image (640 × 640, made once per process) and its grey form (made once from it).
    static QImage colorWheelImage();
    static QImage disabledColorWheelImage();
    // How often the ring image was computed in this process.
    static int colorWheelImageCount();

    QPointF indicatorPositionInCellFrame(const QRectF& frame) const;
    void drawWithFrame(QPainter& painter, const QRectF& frame) const override;
    void drawLineWithAngle(QPainter& painter, double angle, const QRectF& rect) const;
    void drawCenterWithFrame(QPainter& painter, const QRectF& frame) const;

protected:
    void dragWillBegin() override;
    void dragStep(const QPointF& movement) override;
    // On the indicator: the last accepted point.
    std::optional<QPointF> dragReturnPoint() const override { return mState.lastAccepted; }

private:
    float mAngle = 0;
    float mRadius = 0;
    float mColorWheelAngle = 328;
    YRColorWheelDrag mState;
};

// Told of every accepted drag step of a wheel.
class YRColorWheelDelegate
{
public:
    virtual ~YRColorWheelDelegate();
    virtual void colorWheelDidChangeValues(YRColorWheel* wheel) = 0;
};

// A round control editing an angle and a radius on a ring of hues by a drag with the cursor
// detached; the scroll wheel changes the intensity. Setting the angle or radius sends nothing.
class YRColorWheel : public KIColourControl
{
    Q_OBJECT
    Q_PROPERTY(float angle READ angle WRITE setAngle)
    Q_PROPERTY(float radius READ radius WRITE setRadius)

public:
    explicit YRColorWheel(QWidget* parent = nullptr);
    ~YRColorWheel() override;

    // The bindings the class offers.
    static QStringList exposedBindingNames();

    YRColorWheelCell* cell() const { return static_cast<YRColorWheelCell*>(colourCell()); }
    float angle() const { return cell()->angle(); }
    void setAngle(float angle);
    float radius() const { return cell()->radius(); }
    void setRadius(float radius);
    YRColorWheelDelegate* delegate() const { return mDelegate; }
    void setDelegate(YRColorWheelDelegate* delegate) { mDelegate = delegate; }

    Q_INVOKABLE void updateValues();
    Q_INVOKABLE void resetPosition(QObject* sender = nullptr);
    QSize sizeHint() const override { return QSize(220, 220); }

private:
    YRColorWheelDelegate* mDelegate = nullptr;
};
