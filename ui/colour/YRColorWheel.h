#pragma once

#include "ui/colour/KIColourCell.h"
#include "ui/colour/KIDetachedCursorDrag.h"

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
    // Draws in y-up coordinates.
    void drawWithFrame(QPainter& painter, const QRectF& frame) const;
    void drawLineWithAngle(QPainter& painter, double angle, const QRectF& rect) const;
    void drawCenterWithFrame(QPainter& painter, const QRectF& frame) const;

    // The drag, from the control's press, move and release.
    void trackMouse(const QPointF& globalPress);
    void continueTracking(const QPointF& global);
    void stopTracking();
    bool isTracking() const { return mDrag.isActive(); }
    KIDetachedCursorDrag& drag() { return mDrag; }

private:
    void step(const QPointF& movement);

    float mAngle = 0;
    float mRadius = 0;
    float mColorWheelAngle = 328;
    YRColorWheelDrag mState;
    KIDetachedCursorDrag mDrag;
};

// Told of every accepted drag step of a wheel.
class YRColorWheelDelegate
{
public:
    virtual ~YRColorWheelDelegate();
    virtual void colorWheelDidChangeValues(YRColorWheel* wheel) = 0;
};

// A round control editing an angle and a radius on a ring of hues by a drag with the cursor
// detached; the scroll wheel changes the intensity.
class YRColorWheel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(float angle READ angle WRITE setAngle)
    Q_PROPERTY(float radius READ radius WRITE setRadius)
    Q_PROPERTY(float intensity READ intensity WRITE setIntensity)

public:
    explicit YRColorWheel(QWidget* parent = nullptr);
    ~YRColorWheel() override;

    // The bindings the class offers.
    static QStringList exposedBindingNames();

    YRColorWheelCell* cell() const { return mCell.get(); }
    float angle() const { return mCell->angle(); }
    void setAngle(float angle);
    float radius() const { return mCell->radius(); }
    void setRadius(float radius);
    float intensity() const { return mIntensity; }
    void setIntensity(float intensity) { mIntensity = intensity; }
    YRColorWheelDelegate* delegate() const { return mDelegate; }
    void setDelegate(YRColorWheelDelegate* delegate) { mDelegate = delegate; }
    void setTarget(KPResponder* target) { mCell->setTarget(target); }
    void setAction(const QString& action) { mCell->setAction(action); }

    Q_INVOKABLE void updateValues();
    Q_INVOKABLE void resetPosition(QObject* sender = nullptr);
    QSize sizeHint() const override { return QSize(220, 220); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    std::unique_ptr<YRColorWheelCell> mCell;
    YRColorWheelDelegate* mDelegate = nullptr;
    float mIntensity = 0;
};
