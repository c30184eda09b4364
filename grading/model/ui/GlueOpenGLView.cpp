/*
 * Paints a lattice as translucent boxes in software. For each frame drawRect turns the scene
 * values into drawing state, builds the camera matrix and walks the nodes, which emit faces and
 * lines into a FrameSink that projects, fogs and paints them at once. There is no depth buffer, so
 * the far-to-near order of the nodes decides what covers what. The mood and fog methods only
 * change scene values, which the next frame picks up. The last frame's matrix and viewport stay in
 * the view for projectLatticePoint, while the fog colour and the sound hook are shared by the
 * whole process.
 */
#include "grading/model/ui/GlueOpenGLView.h"

#include "grading/model/lattice/KGCube.h"
#include "grading/model/ui/MyButton.h"
#include "platform/core/KPClock.h"
#include "platform/core/KPMainThread.h"

#include <QMatrix4x4>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {

// The fog colour shared by every view.
float gFogColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};

std::function<void(const QString&, bool)>& soundHook()
{
    static std::function<void(const QString&, bool)> hook;
    return hook;
}

void playSound(const QString& name, bool start)
{
    if (soundHook())
        soundHook()(name, start);
}

// Stretches the camera's distance from the lattice's centre: the home view's radius of 6 becomes
// 37.2 scene units, in which the lattice is kLatticeWidth across.
constexpr float kCameraScale = 6.2f;
constexpr float kLatticeWidth = 20.0f;
constexpr float kFogStart = 5.0f;
constexpr float kFogEnd = 15.0f;

} // namespace

// Projects what the nodes draw and fills it: each face a flat translucent polygon, each line
// a thin stroke, in the order they arrive.
class GlueOpenGLView::FrameSink final : public KGLatticeSink
{
public:
    // Copies the viewport, bounds and pixel ratio but only points to the view's matrix, so
    // drawRect has to set all of them before it makes the sink. mSide serves both directions
    // because the viewport is square.
    FrameSink(GlueOpenGLView& view, QPainter* painter) : mView(view), mPainter(painter), m(view.mMatrix)
    {
        mSide = float(view.mViewport.width());
        mLeft = float(view.mViewport.x());
        mBottom = float(view.mViewport.y());
        mHeight = float(view.mBounds.height());
        mInverseRatio = float(1.0 / view.mPixelRatio);
    }

    // Where the box's coordinates start and how they scale, in lattice units.
    void place(int node, const _Point3D& origin, float scale, const float rgba[4])
    {
        mNode = node;
        mOrigin = origin;
        mScale = scale;
        std::copy(rgba, rgba + 4, mColor);
        // The next box has its own colour and corners, so neither the brush nor the cached
        // projections may carry over.
        mBrushSet = false;
        mProjected = 0;
    }

    void beginFace(const _Point3D&) override
    {
        mCorners = 0;
        mDepth = 0;
        mBehind = false;
    }

    void vertex(const _Point3D& point) override
    {
        if (mCorners >= 4)
            return;
        QPointF at;
        float depth;
        // The box's corners are shared by three faces each: each is projected once per box.
        const auto unit = [](float v) { return v == 0.0f || v == 1.0f; };
        if (unit(point.x) && unit(point.y) && unit(point.z)) {
            // x, y and z become the bits of the index: (1, 0, 1) gives 1 + 0 + 4 = 5, which is
            // also the corner's bit in mProjected.
            const int corner = int(point.x) + 2 * int(point.y) + 4 * int(point.z);
            if (!(mProjected & (1u << corner))) {
                // A depth of -1 marks a corner behind the camera, which cannot be confused with a
                // real one because project only yields depths above 0. The mark is cached, so the
                // other faces at this corner are dropped too.
                if (!project(point, mCornerPoints[corner], mCornerDepth[corner]))
                    mCornerDepth[corner] = -1.0f;
                mProjected |= 1u << corner;
            }
            at = mCornerPoints[corner];
            depth = mCornerDepth[corner];
        } else if (!project(point, at, depth)) {
            depth = -1.0f;
        }
        if (depth < 0)
            mBehind = true;
        mDepth += depth;
        mPoints[mCorners++] = at;
    }

    void endFace() override
    {
        // A face with even one corner behind the camera is left out whole, not clipped, since that
        // corner has no usable point.
        if (mCorners < 3 || mBehind)
            return;
        float rgba[4];
        colourAtDepth(mDepth / float(mCorners), rgba);
        // Without fog the faces of a box share one colour, so pen and brush are set once per box.
        // With fog the colour depends on each face's mean depth.
        if (mView.mFogEnabled || !mBrushSet) {
            mPainter->setPen(Qt::NoPen);
            mPainter->setBrush(QColor::fromRgbF(rgba[0], rgba[1], rgba[2], rgba[3]));
            mBrushSet = true;
        }
        mPainter->drawPolygon(mPoints, mCorners);
        if (mView.mRecordsFrames)
            record(false, rgba, mCorners);
    }

    void line(const _Point3D& from, const _Point3D& to) override
    {
        float near, far;
        if (!project(from, mPoints[0], near) || !project(to, mPoints[1], far))
            return;
        float rgba[4];
        colourAtDepth((near + far) / 2.0f, rgba);
        // Recorded before the length test, so a line of zero length is in the recorded frame
        // though nothing is painted for it.
        if (mView.mRecordsFrames)
            record(true, rgba, 2);
        if (from.x == to.x && from.y == to.y && from.z == to.z)
            return;
        mPainter->setPen(QPen(QColor::fromRgbF(rgba[0], rgba[1], rgba[2], rgba[3]), 1.0));
        mPainter->drawLine(mPoints[0], mPoints[1]);
        // The pen is now a stroke; the next face has to set its own pen and brush again, or it
        // would get an outline.
        mBrushSet = false;
    }

private:
    // The point in widget coordinates and its distance along the view axis; false behind the
    // camera.
    bool project(const _Point3D& v, QPointF& at, float& depth) const
    {
        const float x = mOrigin.x + mScale * v.x, y = mOrigin.y + mScale * v.y, z = mOrigin.z + mScale * v.z;
        // The clip z is not computed, as nothing is tested against the near and far planes. With
        // this perspective matrix cw is the distance in front of the camera in scene units, the
        // depth the fog works with.
        const float cx = m[0] * x + m[4] * y + m[8] * z + m[12];
        const float cy = m[1] * x + m[5] * y + m[9] * z + m[13];
        const float cw = m[3] * x + m[7] * y + m[11] * z + m[15];
        if (cw <= 0)
            return false;
        depth = cw;
        // Maps -1 … 1 onto the viewport in device pixels, counted from the bottom left: with mLeft
        // 0 and side 400, cx / cw = 0.5 gives 300. Qt counts y from the top, hence the subtraction
        // from mHeight below.
        const float sx = mLeft + (cx / cw + 1.0f) * 0.5f * mSide;
        const float sy = mBottom + (cy / cw + 1.0f) * 0.5f * mSide;
        at = QPointF(sx * mInverseRatio, (mHeight - sy) * mInverseRatio);
        return true;
    }

    // Linear fog between its start and end distance, when on.
    void colourAtDepth(float depth, float rgba[4]) const
    {
        std::copy(mColor, mColor + 4, rgba);
        if (!mView.mFogEnabled)
            return;
        // The share of the node's own colour: 1 up to depth 5, 0.25 at 12.5 and 0 from 15 on.
        // Alpha is not touched, so fog leaves a box as translucent as it was.
        const float f = std::clamp((kFogEnd - depth) / (kFogEnd - kFogStart), 0.0f, 1.0f);
        for (int i = 0; i < 3; ++i)
            rgba[i] = f * mColor[i] + (1.0f - f) * gFogColor[i];
    }

    void record(bool isLine, const float rgba[4], int count)
    {
        DrawnItem item{mNode, isLine, {rgba[0], rgba[1], rgba[2], rgba[3]}, QPolygonF()};
        for (int i = 0; i < count; ++i)
            item.points << mPoints[i];
        mView.mRecorded.push_back(std::move(item));
    }

    GlueOpenGLView& mView;
    QPainter* mPainter;
    const float* m;
    float mSide, mLeft, mBottom, mHeight, mInverseRatio;
    int mNode = 0;
    _Point3D mOrigin{0, 0, 0};
    float mScale = 1;
    float mColor[4] = {0, 0, 0, 0};
    bool mBrushSet = false;
    QPointF mPoints[4];
    QPointF mCornerPoints[8];
    float mCornerDepth[8] = {};
    unsigned mProjected = 0;
    int mCorners = 0;
    float mDepth = 0;
    bool mBehind = false;
};

GlueOpenGLView::GlueOpenGLView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

GlueOpenGLView::~GlueOpenGLView() = default;

const float* GlueOpenGLView::fogColor()
{
    return gFogColor;
}

void GlueOpenGLView::setSoundHook(std::function<void(const QString&, bool)> hook)
{
    soundHook() = std::move(hook);
}

void GlueOpenGLView::awakeFromNib()
{
    mAwake = true;
    mEnabled = true;
    // The notification may arrive on another thread and is then passed on to the main thread. The
    // view can be gone before that call runs; the QPointer is null by then and the call does
    // nothing.
    const QPointer<GlueOpenGLView> self(this);
    mModelUpdated = KPNotificationObservation(KGModelUpdatedNotification, nullptr, [self](const KPNotification& n) {
        if (KPMainThread::isMainThread()) {
            if (self)
                self->modelUpdated(n);
            return;
        }
        KPMainThread::perform([self, n]() {
            if (self)
                self->modelUpdated(n);
        });
    });
}

void GlueOpenGLView::updateView()
{
    update();
}

void GlueOpenGLView::interfaceChanged(QObject*)
{
    updateView();
}

void GlueOpenGLView::modelUpdated(const KPNotification&)
{
    updateView();
}

void GlueOpenGLView::setEnabled(bool enabled)
{
    mEnabled = enabled;
}

void GlueOpenGLView::setActualWorld(std::shared_ptr<KGCube> world)
{
    mActualWorld = std::move(world);
}

// Puts the scene back to its start, which also ends the evening mood and the fog. drawRect calls
// this while mCubes is false, so mood or fog started before the first frame is lost unless this
// has run before.
void GlueOpenGLView::initCubeData()
{
    std::fill(mBackground, mBackground + 3, 0.0f);
    mColorIntensity = 1.0f;
    const float diffuse[3] = {0.7f, 0.7f, 0.7f}, diffuseEvening[3] = {0.35f, 0.3f, 0.3f};
    const float light[3] = {5, -5, 10}, lightEvening[3] = {-5, -5, 1};
    std::copy(diffuse, diffuse + 3, mDiffuse);
    std::copy(diffuse, diffuse + 3, mDiffuseNorm);
    std::copy(diffuseEvening, diffuseEvening + 3, mDiffuseEvening);
    std::copy(light, light + 3, mLightPosition);
    std::copy(light, light + 3, mLightPositionNorm);
    std::copy(lightEvening, lightEvening + 3, mLightPositionEvening);
    mSpecular = mSpecularNorm = 1.0f;
    mSpecularEvening = 0.2f;
    mEveningMoodDuration = 1.6f;
    mEveningMoodMinColorIntensity = 0.3f;
    mEveningMood = 0;
    mFog = 0;
    mCubes = true;
}

void GlueOpenGLView::initOpenGL()
{
    for (int i = 0; i < 3; ++i) {
        mClearColor[i] = mBackground[i];
        mLightDiffuse[i] = mDiffuse[i];
        mLightPositionState[i] = mLightPosition[i];
        mSpecularState[i] = mSpecular;
    }
    // With alpha 0 the fill in drawRect leaves what lies below untouched; 0.5 mixes it half and
    // half with the background.
    mClearColor[3] = mTransparentBackground ? 0.0f : 0.5f;
    mLightDiffuse[3] = 1.0f;
    mLightPositionState[3] = 0.0f; // directional
    mSpecularState[3] = 1.0f;
    mShininess = 100.0f;
    mFogEnabled = mFog == 1;
}

QRect GlueOpenGLView::boundsOfViewRespectingHighDPIMode() const
{
    const qreal ratio = devicePixelRatioF();
    return QRect(0, 0, int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
}

// Moves each channel towards the mean of the three by 1 - mColorIntensity, which greys the colour
// but keeps its mean. Pure red at intensity 0.3 becomes about (0.53, 0.23, 0.23).
void GlueOpenGLView::sceneColor(const QColor& color, float alpha, float out[4]) const
{
    const float r = float(color.redF()), g = float(color.greenF()), b = float(color.blueF());
    const float mean = (r + g + b) / 3.0f;
    const float k = 1.0f - mColorIntensity;
    out[0] = r + (mean - r) * k;
    out[1] = g + (mean - g) * k;
    out[2] = b + (mean - b) * k;
    out[3] = alpha;
}

void GlueOpenGLView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawRect(&painter);
}

void GlueOpenGLView::drawRect(QPainter* painter)
{
    if (!isVisible() || !mAwake)
        return;
    if (!mCubes)
        initCubeData();
    initOpenGL();
    mRecorded.clear();

    mPixelRatio = devicePixelRatioF();
    mBounds = boundsOfViewRespectingHighDPIMode();
    const int w = mBounds.width(), h = mBounds.height();
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->fillRect(rect(), QColor::fromRgbF(mClearColor[0], mClearColor[1], mClearColor[2], mClearColor[3]));

    const int side = std::max(w, h);
    // The square spans the longer side and is centred, so the shorter side crops the picture
    // instead of squeezing it: 400 × 300 pixels give a 400 × 400 viewport starting at y = -50.
    mViewport = QRect(h > w ? (w - h) / 2 : 0, w > h ? (h - w) / 2 : 0, side, side);
    QMatrix4x4 transform;
    transform.perspective(60.0f, 1.0f, 0.03f, 90.0f);
    if (mItsButton)
        mCamPos =
            _Point3D{mItsButton->posX() * kCameraScale, mItsButton->posY() * kCameraScale, mItsButton->posZ() * kCameraScale};
    else {
        // Without a button the home view.
        const double pitch = initPitch * M_PI / 180.0, heading = initHeading * M_PI / 180.0;
        mCamPos = _Point3D{float(6 * std::cos(pitch) * std::sin(heading)) * kCameraScale,
                           float(6 * std::sin(pitch)) * kCameraScale,
                           float(6 * std::cos(pitch) * std::cos(heading)) * kCameraScale};
    }
    // Up is y; straight above or below the lattice (pitch ±90°, where y is the view axis and
    // the picture would collapse to a point) it is the direction the camera came from, as just
    // short of the pole.
    QVector3D up(0, 1, 0);
    // The limit is relative to the height: at 37.2 the camera counts as on the axis within 0.00372
    // of it. Seen from above with heading 0, up becomes (0, 0, -1).
    if (std::hypot(mCamPos.x, mCamPos.z) <= 1e-4f * std::fabs(mCamPos.y)) {
        const double heading = (mItsButton ? mItsButton->rotationHeading() : initHeading) * M_PI / 180.0;
        const float side = mCamPos.y > 0 ? -1.0f : 1.0f;
        up = QVector3D(side * float(std::sin(heading)), 0, side * float(std::cos(heading)));
    }
    transform.lookAt(QVector3D(mCamPos.x, mCamPos.y, mCamPos.z), QVector3D(0, 0, 0), up);

    const std::shared_ptr<KGCube> world = mActualWorld;
    if (!world) {
        std::copy(transform.constData(), transform.constData() + 16, mMatrix);
        painter->restore();
        return;
    }
    const float n = world->cubeSizeFloat();
    // A point is shifted first and scaled second, since QMatrix4x4 multiplies on the right. So n /
    // 2 lands on the origin the camera looks at, and 0 … n spans 20 scene units.
    transform.scale(kLatticeWidth / n);
    transform.translate(-n / 2, -n / 2, -n / 2);
    std::copy(transform.constData(), transform.constData() + 16, mMatrix);

    // The camera in lattice units, the frame the nodes stand in, so that far-to-near holds for
    // what is drawn.
    const float toLattice = n / kLatticeWidth;
    // Undoes that scale and shift: with n = 7 a camera coordinate of 10 becomes 10 × 7 / 20 + 3.5
    // = 7, the lattice's edge.
    const _Point3D eye{mCamPos.x * toLattice + n / 2, mCamPos.y * toLattice + n / 2, mCamPos.z * toLattice + n / 2};
    painter->setRenderHint(QPainter::Antialiasing);
    FrameSink sink(*this, painter);
    const qint64 count = world->cubeElementsCount();
    float rgba[4];
    for (Object3D* node : world->getSortedCubesFromCamPosition(&eye)) {
        if (node->num() == count)
            continue;
        const QColor colour = node->color();
        const _Point3D p = *node->animPos();
        // Tested before mEnabled, so a fixed node stays opaque and keeps its colour in a disabled
        // view.
        if (node->fixed())
            sceneColor(colour, 1.0f, rgba);
        else if (mEnabled)
            sceneColor(colour, 0.081f, rgba);
        else {
            const float grey = float(colour.redF() + colour.greenF() + colour.blueF()) / 3.0f;
            sceneColor(QColor::fromRgbF(grey, grey, grey), 0.0405f, rgba);
        }
        // The box fills 0.3 … 0.7 of a unit cell on each axis and is centred on p + 0.5. For n = 7
        // a node at 3 is thus centred on 3.5, the point the camera orbits.
        sink.place(node->num(), _Point3D{p.x + 0.3f, p.y + 0.3f, p.z + 0.3f}, 0.4f, rgba);
        node->drawFromDirection(&eye, sink);

        if (!mEnabled) {
            const float grey = float(colour.redF() + colour.greenF() + colour.blueF()) / 3.0f;
            sceneColor(QColor::fromRgbF(grey, grey, grey), 0.01f, rgba);
        } else {
            sceneColor(colour, mLighterAcceleration ? 0.03f : 0.08f, rgba);
        }
        // Comes after the box, so the acceleration lies over its own node but under the nodes
        // nearer to the camera.
        sink.place(node->num(), p, 1.0f, rgba);
        node->drawAcceleration(sink);
    }
    painter->restore();
}

// Repeats the mapping of FrameSink::project with the last frame's matrix. It needs a frame to have
// been drawn, as the matrix is all zeros before, and a point in front of the camera, as cw is not
// tested.
QPointF GlueOpenGLView::projectLatticePoint(const _Point3D& p) const
{
    const float* m = mMatrix;
    const float cx = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    const float cy = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    const float cw = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    const float side = float(mViewport.width());
    const float sx = float(mViewport.x()) + (cx / cw + 1.0f) * 0.5f * side;
    const float sy = float(mViewport.y()) + (cy / cw + 1.0f) * 0.5f * side;
    return QPointF(sx / mPixelRatio, (float(mBounds.height()) - sy) / mPixelRatio);
}

// t goes from 0 (day) to 1 (evening). Each step starts from the day values, so repeated calls do
// not add up: at 0.5 the first diffuse channel is 0.7 - 0.35 × 0.5 = 0.525.
void GlueOpenGLView::setLightValues(float t)
{
    for (int i = 0; i < 3; ++i) {
        mDiffuse[i] = mDiffuseNorm[i] - (mDiffuseNorm[i] - mDiffuseEvening[i]) * t;
        mLightPosition[i] = mLightPositionNorm[i] - (mLightPositionNorm[i] - mLightPositionEvening[i]) * t;
    }
    mSpecular = mSpecularNorm - (mSpecularNorm - mSpecularEvening) * t;
}

// Fog fades into the background colour, so a background changed by the mood has to be copied
// again, or the boxes would fade to the previous one.
void GlueOpenGLView::refreshFogColorWhenOn()
{
    if (mFog == 1)
        startFog();
}

// Advances only when called: mEveningMood is 0 when off, 1 while running and 2 when done. The
// first call just starts the time and the sound, later ones compute the values from the elapsed
// time. Once the duration is over the values stay as the last step before it left them.
void GlueOpenGLView::startEveningMood(QObject*)
{
    const double now = KPClock::current().now();
    if (mEveningMood == 0) {
        mEveningMood = 1;
        mEveningMoodStartTime = now;
        playSound(QStringLiteral("Crickets"), true);
    } else if (mEveningMood == 1) {
        const double elapsed = now - mEveningMoodStartTime;
        if (elapsed < mEveningMoodDuration) {
            const float t = float(elapsed / mEveningMoodDuration);
            // The background is white for the first half, then falls towards 0.2 while the
            // intensity falls towards 0.3. At t = 0.75 they are 0.6 and 0.65.
            if (t > 0.5f) {
                std::fill(mBackground, mBackground + 3, 1.0f - 0.8f * (2.0f * t - 1.0f));
                mColorIntensity = 1.0f - (1.0f - mEveningMoodMinColorIntensity) * (2.0f * t - 1.0f);
            } else {
                std::fill(mBackground, mBackground + 3, 1.0f);
                mColorIntensity = 1.0f;
            }
            setLightValues(t);
        } else {
            mEveningMood = 2;
        }
    }
    refreshFogColorWhenOn();
    updateView();
}

void GlueOpenGLView::stopEveningMood()
{
    playSound(QStringLiteral("Crickets"), false);
    mEveningMood = 0;
    std::fill(mBackground, mBackground + 3, 1.0f);
    mColorIntensity = 1.0f;
    setLightValues(0.0f);
    refreshFogColorWhenOn();
    updateView();
}

// Sets the colour for every view, so the last one to start fog decides it for the others. No
// repaint is requested here; the mood methods do that after calling it.
void GlueOpenGLView::startFog(QObject*)
{
    mFog = 1;
    std::copy(mBackground, mBackground + 3, gFogColor);
    gFogColor[3] = 1.0f;
}

void GlueOpenGLView::stopFog()
{
    mFog = 0;
    // During the evening mood, and after it has finished, the background is the mood's and is
    // kept.
    if (mEveningMood == 0)
        std::fill(mBackground, mBackground + 3, 1.0f);
    updateView();
}
