#pragma once

#include "grading/model/lattice/Object3D.h"
#include "platform/core/KPNotificationCenter.h"

#include <QPolygonF>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class KGCube;
class MyButton;

inline const QString KGModelUpdatedNotification = QStringLiteral("ModelUpdated");

// Draws a lattice (KGCube) as a cloud of small translucent boxes, one per node at its current
// position in its colour, seen from the camera of its rotation button (MyButton) that orbits
// the lattice's centre. Drawn with QPainter: each box's faces are projected with a perspective
// of 60° (near 0.03, far 90) into a square viewport of side max(w, h) and filled flat, far to
// near, with depth writes off as the translucent boxes need. Two effects: the evening mood
// (the scene dims over 1.6 s, advanced by its caller) and linear fog from 5 to 15.
class GlueOpenGLView : public QWidget
{
public:
    // One thing drawn in the last frame, kept when recording: a face (four corners) or a line
    // (two), in widget coordinates, with its colour.
    struct DrawnItem
    {
        int node;
        bool line;
        float rgba[4];
        QPolygonF points;
    };

    explicit GlueOpenGLView(QWidget* parent = nullptr);
    ~GlueOpenGLView() override;

    // What loading from the layout does: awake, enabled, and a redraw on every "ModelUpdated".
    void awakeFromNib();

    // One frame into the painter (the view's own in paintEvent); nothing while the view is
    // hidden or not awake.
    void drawRect(QPainter* painter);
    void updateView();
    void interfaceChanged(QObject* sender);
    void modelUpdated(const KPNotification& notification);
    void initCubeData();
    // The drawing state of the frame from the current values (every frame).
    void initOpenGL();
    // The bounds in device pixels.
    QRect boundsOfViewRespectingHighDPIMode() const;

    void startEveningMood(QObject* sender = nullptr);
    void stopEveningMood();
    void startFog(QObject* sender = nullptr);
    void stopFog();
    bool isOpaque() const { return false; }

    // The drawing flag: off draws unlocked nodes and every acceleration in grey. (It shadows
    // QWidget::setEnabled, which the view does not use.)
    bool enabled() const { return mEnabled; }
    void setEnabled(bool enabled);
    std::shared_ptr<KGCube> actualWorld() const { return mActualWorld; }
    void setActualWorld(std::shared_ptr<KGCube> world);
    bool cubes() const { return mCubes; }
    void setCubes(bool cubes) { mCubes = cubes; }
    bool awake() const { return mAwake; }
    void setAwake(bool awake) { mAwake = awake; }
    bool transparentBackground() const { return mTransparentBackground; }
    void setTransparentBackground(bool transparent) { mTransparentBackground = transparent; }
    bool lighterAcceleration() const { return mLighterAcceleration; }
    void setLighterAcceleration(bool lighter) { mLighterAcceleration = lighter; }
    MyButton* itsButton() const { return mItsButton; }
    void setItsButton(MyButton* button) { mItsButton = button; }
    _Point3D camPos() const { return mCamPos; }

    // The scene's values.
    int eveningMood() const { return mEveningMood; }
    int fog() const { return mFog; }
    const float* background() const { return mBackground; }
    float colorIntensity() const { return mColorIntensity; }
    const float* diffuse() const { return mDiffuse; }
    const float* lightPosition() const { return mLightPosition; }
    float specular() const { return mSpecular; }
    // The drawing state initOpenGL made: clear colour (RGBA) and light values.
    const float* clearColor() const { return mClearColor; }
    const float* lightAmbient() const { return mLightAmbient; }
    const float* lightDiffuse() const { return mLightDiffuse; }
    const float* lightPositionState() const { return mLightPositionState; }
    const float* specularState() const { return mSpecularState; }
    float shininess() const { return mShininess; }
    bool fogEnabled() const { return mFogEnabled; }

    // The fog colour every view shares (RGBA).
    static const float* fogColor();
    // Starts (true) or stops the named sound; by default plays nothing.
    static void setSoundHook(std::function<void(const QString& name, bool start)> hook);

    // The last frame's viewport in the drawing's own coordinates (origin at the bottom left, in
    // device pixels), and where a point in lattice units appears in the widget.
    QRect viewport() const { return mViewport; }
    QPointF projectLatticePoint(const _Point3D& point) const;

    void setRecordsFrames(bool records) { mRecordsFrames = records; }
    const std::vector<DrawnItem>& recordedFrame() const { return mRecorded; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class FrameSink;
    // The node colour at the colour intensity, with its alpha.
    void sceneColor(const QColor& color, float alpha, float out[4]) const;
    void setLightValues(float t);
    void refreshFogColorWhenOn();

    bool mEnabled = true;
    std::shared_ptr<KGCube> mActualWorld;
    bool mCubes = false;
    bool mAwake = false;
    bool mTransparentBackground = false;
    bool mLighterAcceleration = false;
    _Point3D mCamPos{0, 0, 0};
    MyButton* mItsButton = nullptr;
    KPNotificationObservation mModelUpdated;

    int mEveningMood = 0;
    double mEveningMoodStartTime = 0;
    float mEveningMoodDuration = 1.6f;
    float mEveningMoodMinColorIntensity = 0.3f;
    int mFog = 0;
    float mBackground[3] = {0, 0, 0};
    float mColorIntensity = 1.0f;
    float mDiffuse[3] = {0.7f, 0.7f, 0.7f};
    float mDiffuseNorm[3] = {0.7f, 0.7f, 0.7f};
    float mDiffuseEvening[3] = {0.35f, 0.3f, 0.3f};
    float mLightPosition[3] = {5, -5, 10};
    float mLightPositionNorm[3] = {5, -5, 10};
    float mLightPositionEvening[3] = {-5, -5, 1};
    float mSpecular = 1.0f;
    float mSpecularNorm = 1.0f;
    float mSpecularEvening = 0.2f;

    float mClearColor[4] = {0, 0, 0, 0};
    float mLightAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    float mLightDiffuse[4] = {0, 0, 0, 1};
    float mLightPositionState[4] = {0, 0, 0, 0};
    float mSpecularState[4] = {0, 0, 0, 1};
    float mShininess = 100.0f;
    bool mFogEnabled = false;

    // The last frame's transform: clip = mMatrix × (lattice point, 1), column-major.
    float mMatrix[16] = {};
    QRect mViewport;
    QRect mBounds;
    qreal mPixelRatio = 1;
    bool mRecordsFrames = false;
    std::vector<DrawnItem> mRecorded;
};
