#pragma once

#include <QAbstractButton>
#include <QPointF>
#include <memory>

class GlueOpenGLView;
class MyButton;
class QSvgRenderer;

// The home angles of the lattice camera, in degrees.
extern float initPitch;
extern float initHeading;

// Paints the rotation button and tracks a drag on it: the first two drag steps after tracking
// starts are ignored, every later one turns the button's camera.
class MyButtonCell
{
public:
    MyButtonCell();
    ~MyButtonCell();
    MyButtonCell(const MyButtonCell&) = delete;
    MyButtonCell& operator=(const MyButtonCell&) = delete;

    bool startTrackingAt(const QPointF& start, MyButton* control);
    // Points in the button's coordinates with y upwards.
    bool continueTracking(const QPointF& last, const QPointF& current, MyButton* control);
    void stopTracking(const QPointF& last, const QPointF& stop, MyButton* control, bool mouseIsUp);
    bool isOpaque() const { return false; }
    int count() const { return mCount; }

    // The rotation icon inside the frame, darkened while pushed in.
    void drawWithFrame(QPainter* painter, const QRectF& frame, bool highlighted) const;

private:
    int mCount = 0;
    std::unique_ptr<QSvgRenderer> mImage;
};

// Turns the camera of its lattice view: a drag changes heading (a half turn per xmax points
// sideways) and pitch (a quarter tilt per ymax points up or down, within ±90°), a double click
// returns to the home view, and two actions jump to fixed angles.
class MyButton : public QAbstractButton
{
public:
    explicit MyButton(QWidget* parent = nullptr);
    ~MyButton() override;

    // What loading from the layout does: its cell and image, the drag scales, the orbit and the
    // home angles.
    void awakeFromNib();

    GlueOpenGLView* itsOpenGLView() const { return mItsOpenGLView; }
    void setItsOpenGLView(GlueOpenGLView* view) { mItsOpenGLView = view; }
    MyButtonCell& cell() { return *mCell; }

    // One drag step, points with y upwards.
    void setLastPointAndCurrentPoint(const QPointF& last, const QPointF& current);
    void updatePos();
    void setToBlackWhiteAxis(QObject* sender = nullptr);
    void setHue(QObject* sender = nullptr);
    void goHome();
    // Hands the flag to the view's drawing, redraws it, then enables or disables the button.
    void setEnabled(bool enabled);

    float rotationHeading() const { return fRotationHeading; }
    float rotationPitch() const { return fRotationPitch; }
    void setRotation(float heading, float pitch);
    float posX() const { return fPosX; }
    float posY() const { return fPosY; }
    float posZ() const { return fPosZ; }
    float xmax() const { return mXmax; }
    float ymax() const { return mYmax; }
    float distance() const { return mDistance; }

    QSize sizeHint() const override { return QSize(32, 32); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPointF upwards(const QPointF& point) const;
    void redrawView();

    GlueOpenGLView* mItsOpenGLView = nullptr;
    std::unique_ptr<MyButtonCell> mCell;
    float mXmax = 300;
    float mYmax = 200;
    float mDistance = 6;
    float fPosX = 0, fPosY = 0, fPosZ = 0;
    float fRotationHeading = 0;
    float fRotationPitch = 0;
    bool mTracking = false;
    QPointF mLastPoint;
};
