/*
 * Exercises the lattice view together with its camera button, from loading the layout to
 * projection, dragging, drawing order, colours, mood and fog. Most tests use a fixture that shows
 * the pair offscreen and paints a frame on request into an image. The view records the items of
 * that frame, and the tests read colours, points and order from the record. A change to the
 * camera, the fog or the enabled flag shows in the record only after another draw.
 */
#include "grading/model/lattice/KGCube.h"
#include "grading/model/ui/GlueOpenGLView.h"
#include "grading/model/ui/KGLatticeViewLayout.h"
#include "grading/model/ui/MyButton.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPResponder.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>

namespace {

// A view and its button as the layout makes them, shown offscreen at a size.
struct Fixture
{
    explicit Fixture(QSize size = QSize(400, 300), int latticeSize = 7)
    {
        box.reset(kgNewLatticeView(&view, &button));
        // The view must count as shown, since a hidden one draws nothing, but no window should
        // appear.
        box->setAttribute(Qt::WA_DontShowOnScreen);
        box->resize(size);
        box->show();
        view->setActualWorld(KGCube::cubeWithSize(latticeSize, 0));
        view->setRecordsFrames(true);
    }
    void draw()
    {
        // Painting directly into an image gives a frame at once, without waiting for the event
        // loop. The black fill makes painted pixels recognisable.
        image = QImage(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        view->drawRect(&painter);
    }
    // Owns the view and the button as child widgets; the two raw pointers below are valid only as
    // long as the box lives.
    std::unique_ptr<QWidget> box;
    GlueOpenGLView* view = nullptr;
    MyButton* button = nullptr;
    QImage image;
};

// The camera by hand: a perspective of 60° (aspect 1) looking from the eye at the origin, y up.
QPointF handProjection(const double eye[3], double n, const double latticePoint[3], double w, double h)
{
    // Moves the lattice's middle to the origin and scales n units to 20. For n = 7, coordinate 0
    // becomes -10 and coordinate 6 about 7.14.
    double world[3];
    for (int i = 0; i < 3; ++i)
        world[i] = (latticePoint[i] - n / 2) * 20.0 / n;
    const double length = std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
    const double f[3] = {-eye[0] / length, -eye[1] / length, -eye[2] / length};    // forward
    // With up = (0, 1, 0) this is (-f[2], 0, f[0]). It has no length when the eye is straight
    // above or below the origin, so the helper must not be used for such cameras.
    double s[3] = {f[1] * 0 - f[2] * 1, f[2] * 0 - f[0] * 0, f[0] * 1 - f[1] * 0}; // forward × up
    const double sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (double& c : s)
        c /= sl;
    // Right × forward gives the camera's real up direction, already of unit length because the two
    // are perpendicular unit vectors.
    const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    const double d[3] = {world[0] - eye[0], world[1] - eye[1], world[2] - eye[2]};
    const double ex = s[0] * d[0] + s[1] * d[1] + s[2] * d[2];
    const double ey = u[0] * d[0] + u[1] * d[1] + u[2] * d[2];
    // The camera looks along its negative z axis, so points in front have a negative ez and the
    // projection divides by -ez.
    const double ez = -(f[0] * d[0] + f[1] * d[1] + f[2] * d[2]);
    // Half of the 60° field of view gives a focal factor of about 1.732.
    const double focal = 1.0 / std::tan(30.0 * M_PI / 180.0);
    const double nx = focal * ex / -ez, ny = focal * ey / -ez;
    // The viewport is a square on the longer side, centred on the widget. For 400 × 300 the side
    // is 400 and bottom is -50, so a point on the camera's axis lands at (200, 150). The final
    // subtraction from h turns y-up into widget coordinates.
    const double side = std::max(w, h);
    const double left = h > w ? (w - h) / 2 : 0, bottom = w > h ? (h - w) / 2 : 0;
    return QPointF(left + (nx + 1) / 2 * side, h - (bottom + (ny + 1) / 2 * side));
}

// Loading passes the owner as a KPResponder; the second base is what lets the builder find it and
// deliver the outlets.
struct Owner : KPResponder, KGLatticeViewOwner
{
    void setLatticeOutlets(GlueOpenGLView* v, MyButton* b) override
    {
        view = v;
        button = b;
    }
    GlueOpenGLView* view = nullptr;
    MyButton* button = nullptr;
};

} // namespace

TEST(KGLatticeView, TheLayoutWakesTheViewAndTheButtonAndConnectsThem)
{
    Owner owner;
    std::unique_ptr<QWidget> box(KPLayouts::load(KGLatticeViewLayoutName, owner));
    ASSERT_TRUE(box);
    ASSERT_TRUE(owner.view && owner.button);
    EXPECT_TRUE(owner.view->awake());
    EXPECT_TRUE(owner.view->enabled());
    // Nothing has been drawn yet, and the first frame is what sets this up.
    EXPECT_FALSE(owner.view->cubes());
    EXPECT_EQ(owner.view->itsButton(), owner.button);
    EXPECT_EQ(owner.button->itsOpenGLView(), owner.view);
    EXPECT_EQ(owner.button->rotationHeading(), 50.0f);
    EXPECT_EQ(owner.button->rotationPitch(), 30.0f);
    EXPECT_EQ(owner.button->xmax(), 300.0f);
    EXPECT_EQ(owner.button->ymax(), 200.0f);
    // At the home pitch of 30° the height is half the distance, 3.
    EXPECT_NEAR(owner.button->posY(), 6 * std::sin(30 * M_PI / 180), 1e-5);
    EXPECT_NEAR(owner.button->posX(), 6 * std::cos(30 * M_PI / 180) * std::sin(50 * M_PI / 180), 1e-5);
    EXPECT_FALSE(owner.view->isOpaque());
    EXPECT_FALSE(owner.button->cell().isOpaque());
}

TEST(KGLatticeView, ViewportAndProjectionOfTheLatticeCorners)
{
    // One wide, one tall and one square size, to cover both viewport offsets and the case without
    // any.
    for (const QSize size : {QSize(400, 300), QSize(300, 400), QSize(250, 250)}) {
        Fixture f(size);
        f.draw();
        const int w = size.width(), h = size.height(), side = std::max(w, h);
        EXPECT_EQ(f.view->viewport(), QRect(h > w ? (w - h) / 2 : 0, w > h ? (h - w) / 2 : 0, side, side));
        const _Point3D cam = f.view->camPos();
        // The view's camera lies in the button's direction but 6.2 times as far out.
        EXPECT_NEAR(cam.x, f.button->posX() * 6.2f, 1e-5);
        const double eye[3] = {cam.x, cam.y, cam.z};
        for (int corner = 0; corner < 8; ++corner) {
            // Each bit of the index picks 0 or 6 on one axis; corner 5, binary 101, is (6, 0, 6).
            const double p[3] = {corner & 1 ? 6.0 : 0.0, corner & 2 ? 6.0 : 0.0, corner & 4 ? 6.0 : 0.0};
            const QPointF expected = handProjection(eye, 7, p, w, h);
            const QPointF got = f.view->projectLatticePoint(_Point3D{float(p[0]), float(p[1]), float(p[2])});
            EXPECT_NEAR(got.x(), expected.x(), 0.5) << w << "x" << h << " corner " << corner;
            EXPECT_NEAR(got.y(), expected.y(), 0.5) << w << "x" << h << " corner " << corner;
        }
    }
    // 400 × 300: a 400 × 400 square 50 below the bottom edge.
    Fixture f;
    f.draw();
    EXPECT_EQ(f.view->viewport(), QRect(0, -50, 400, 400));
}

TEST(KGLatticeView, DraggingTurnsTheCamera)
{
    Fixture f;
    MyButton* b = f.button;
    MyButtonCell& cell = b->cell();
    // The cell drops the first two steps of every drag.
    const auto drag = [&](QPointF from, QPointF step, int steps) {
        // Drives the cell directly with points already y-up, so no mouse events or screen
        // positions are involved.
        cell.startTrackingAt(from, b);
        QPointF last = from;
        for (int i = 0; i < steps; ++i) {
            const QPointF next = last + step;
            cell.continueTracking(last, next, b);
            last = next;
        }
        cell.stopTracking(last, last, b, true);
    };
    // Both steps fall among the ignored ones, and stopping sets the count back to 0 for the next
    // drag.
    drag(QPointF(0, 0), QPointF(-100, 0), 2);
    EXPECT_EQ(b->rotationHeading(), 50.0f);
    EXPECT_EQ(cell.count(), 0);
    drag(QPointF(0, 0), QPointF(-100, 0), 5); // three steps count: 300 points left
    EXPECT_FLOAT_EQ(b->rotationHeading(), 230.0f);

    b->setRotation(10, 30);
    // Four of the six steps count. They would take the pitch from 30° to 120°, so it stops at the
    // upper limit.
    drag(QPointF(0, 0), QPointF(0, 50), 6); // 200 points up
    EXPECT_EQ(b->rotationPitch(), 90.0f);
    // Straight above the lattice the view still shows it whole.
    f.draw();
    // Opposite corners of the lattice's lowest layer. At the pole the viewing direction is
    // parallel to the y axis, where a plain look-at has no sideways direction, so the test asks
    // for finite and well separated points.
    const QPointF a = f.view->projectLatticePoint(_Point3D{0, 0, 0}), c = f.view->projectLatticePoint(_Point3D{6, 0, 6});
    EXPECT_TRUE(std::isfinite(a.x()) && std::isfinite(a.y()) && std::isfinite(c.x()) && std::isfinite(c.y()));
    EXPECT_GT(std::hypot(a.x() - c.x(), a.y() - c.y()), 100.0);
    b->setRotation(10, 89.9f); // and as it was just short of the pole
    f.draw();
    EXPECT_LT(std::hypot(f.view->projectLatticePoint(_Point3D{6, 0, 6}).x() - c.x(),
                         f.view->projectLatticePoint(_Point3D{6, 0, 6}).y() - c.y()),
              3.0);
    b->setRotation(10, 90);
    // Six steps count, each lowering the pitch by 45°: the first four go from 90° to -90° and the
    // last two must leave it there.
    drag(QPointF(0, 0), QPointF(0, -100), 8);
    EXPECT_EQ(b->rotationPitch(), -90.0f);
    f.draw();
    const QPointF d = f.view->projectLatticePoint(_Point3D{0, 0, 0}), e = f.view->projectLatticePoint(_Point3D{6, 0, 6});
    EXPECT_GT(std::hypot(d.x() - e.x(), d.y() - e.y()), 100.0);

    b->setRotation(359, 0);
    // A step of 3.33 points left adds 2°, taking 359° through 361° to 1°. The step after it goes
    // back through -1° to 359°.
    b->setLastPointAndCurrentPoint(QPointF(10, 0), QPointF(10 - 2.0 * 300 / 180, 0));
    EXPECT_NEAR(b->rotationHeading(), 1.0f, 1e-4);
    b->setLastPointAndCurrentPoint(QPointF(0, 0), QPointF(2.0 * 300 / 180, 0));
    EXPECT_NEAR(b->rotationHeading(), 359.0f, 1e-4);

    b->setToBlackWhiteAxis();
    EXPECT_EQ(b->rotationHeading(), 45.0f);
    EXPECT_EQ(b->rotationPitch(), -41.072418f);
    b->setHue();
    EXPECT_EQ(b->rotationHeading(), 45.0f);
    EXPECT_EQ(b->rotationPitch(), 35.461514f);
    EXPECT_NEAR(b->posY(), 6 * std::sin(35.461514 * M_PI / 180), 1e-5);

    // With the mouse: a drag to the left and upwards, then a double click home.
    b->setRotation(100, 0);
    // Of the five moves, each 10 left and 4 up, the last three count. That is 30 points or 18° of
    // heading, and 12 points or 5.4° of pitch.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_TRUE(b->isDown());
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(b, QPoint(16 - 10 * i, 16 - 4 * i));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(16 - 50, 16 - 20));
    EXPECT_FALSE(b->isDown());
    EXPECT_FLOAT_EQ(b->rotationHeading(), 100.0f + 30 * 180.0f / 300);
    EXPECT_FLOAT_EQ(b->rotationPitch(), 12 * 90.0f / 200);
    QTest::mouseDClick(b, Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(b->rotationHeading(), 50.0f);
    EXPECT_EQ(b->rotationPitch(), 30.0f);

    // The camera follows the button at the next frame.
    b->setHue();
    f.draw();
    EXPECT_NEAR(f.view->camPos().y, b->posY() * 6.2f, 1e-5);
}

TEST(KGLatticeView, BoxesAndAccelerationsFarToNearInTheirColours)
{
    Fixture f;
    auto world = f.view->actualWorld();
    // The colour follows the arguments, each divided by 6, while the resting place takes them in
    // another order: the first is y, the second z and the third x.
    Object3D* moved = world->objectAtXYZ(6, 0, 3); // rest (3, 6, 0), colour (1, 0, 0.5)
    moved->animPos()->x += 0.5f;
    Object3D* locked = world->objectAtXYZ(0, 6, 6); // colour (0, 1, 1)
    locked->setFixed(true);
    f.draw();
    EXPECT_TRUE(f.view->cubes());
    const auto& frame = f.view->recordedFrame();
    // Seven items for each of the 343 nodes: six box faces with four points each and one
    // acceleration line with two.
    ASSERT_EQ(frame.size(), std::size_t(343 * 7));
    // Home camera on +x, +y, +z: the node resting at the origin first, the top corner last.
    EXPECT_EQ(frame.front().node, 0);
    EXPECT_EQ(frame.back().node, world->objectAtXYZ(6, 6, 6)->num());
    // Far to near from the camera in the lattice's own units (the view's camera scaled back by
    // 7 / 20 and moved by half the lattice), whatever the angle.
    MyButton* b = f.button;
    for (const std::function<void()>& turn :
         std::vector<std::function<void()>>{[b] { b->setHue(); }, [b] { b->setToBlackWhiteAxis(); },
                                            [b] { b->setRotation(200, -10); }, [b] { b->goHome(); }}) {
        turn();
        f.draw();
        const _Point3D cam = f.view->camPos();
        const _Point3D eye{cam.x * 0.35f + 3.5f, cam.y * 0.35f + 3.5f, cam.z * 0.35f + 3.5f};
        // Larger than any distance here, so the first item passes.
        float last = 1e30f;
        for (const auto& item : f.view->recordedFrame()) {
            const _Point3D p = *world->getCubes()[std::size_t(item.node)]->animPos();
            // Squared distances keep the same order, so no root is needed. The displaced node is
            // measured where it is now, not at rest.
            const float d = (p.x - eye.x) * (p.x - eye.x) + (p.y - eye.y) * (p.y - eye.y) + (p.z - eye.z) * (p.z - eye.z);
            ASSERT_LE(d, last * (1 + 1e-6f)) << item.node;
            last = d;
        }
    }
    int lines = 0;
    // The last turn above went home, so these items belong to the home view again.
    for (const auto& item : frame) {
        Object3D* node = world->getCubes()[std::size_t(item.node)];
        const QColor c = node->color();
        // Lines are drawn at 0.08 and free boxes at 0.081, while the boxes of a fixed node are
        // opaque.
        const float alpha = item.line ? 0.08f : node == locked ? 1.0f : 0.081f;
        ASSERT_FLOAT_EQ(item.rgba[3], alpha) << item.node;
        ASSERT_NEAR(item.rgba[0], c.redF(), 1e-4);
        ASSERT_NEAR(item.rgba[2], c.blueF(), 1e-4);
        ASSERT_EQ(item.points.size(), item.line ? 2 : 4);
        lines += item.line;
    }
    EXPECT_EQ(lines, 343);
    // The displaced node's line reaches back towards rest.
    for (const auto& item : frame)
        if (item.line && item.node == moved->num()) {
            // The resting place (3, 6, 0) shifted by half a unit on each axis, which is the middle
            // of the node's box.
            const QPointF rest = f.view->projectLatticePoint(_Point3D{3.5f, 6.5f, 0.5f});
            EXPECT_NEAR(item.points[1].x(), rest.x(), 1e-3);
            EXPECT_NEAR(item.points[1].y(), rest.y(), 1e-3);
        }
    // Something was painted where the lattice is, and the background is see-through by default
    // only when asked for.
    EXPECT_NE(f.image.pixel(200, 150), QColor(Qt::black).rgb());
    EXPECT_EQ(f.view->clearColor()[3], 0.5f);

    // Switching off the button must reach the view as well, and the next frame is drawn greyed.
    f.button->setEnabled(false);
    EXPECT_FALSE(f.view->enabled());
    EXPECT_FALSE(f.button->isEnabled());
    f.draw();
    for (const auto& item : f.view->recordedFrame()) {
        Object3D* node = world->getCubes()[std::size_t(item.node)];
        const QColor c = node->color();
        // Only the boxes of the fixed node are exempt; its line turns grey like the others.
        if (node == locked && !item.line) {
            ASSERT_EQ(item.rgba[3], 1.0f);
            ASSERT_NEAR(item.rgba[1], 1.0, 1e-4) << "a fixed node keeps its colour";
            continue;
        }
        // Disabled colours are the plain mean of the three channels, so (1, 0, 0.5) becomes 0.5 in
        // each. Box alpha is halved to 0.0405, and line alpha drops from 0.08 to 0.01.
        const float grey = float(c.redF() + c.greenF() + c.blueF()) / 3;
        ASSERT_FLOAT_EQ(item.rgba[3], item.line ? 0.01f : 0.0405f);
        for (int i = 0; i < 3; ++i)
            ASSERT_NEAR(item.rgba[i], grey, 1e-5);
    }
    f.button->setEnabled(true);
    f.view->setLighterAcceleration(true);
    f.draw();
    // Index 6 is the seventh item, the line that follows the first node's six faces.
    EXPECT_TRUE(f.view->recordedFrame()[6].line);
    EXPECT_FLOAT_EQ(f.view->recordedFrame()[6].rgba[3], 0.03f);
}

TEST(KGLatticeView, AHiddenOrSleepingViewDrawsAndInitialisesNothing)
{
    auto world = KGCube::cubeWithSize(7, 0);
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    // Shown but not awake; awake but never shown; awake, shown and hidden again.
    for (const auto& [awake, shown, hidden] : {std::tuple{false, true, false}, {true, false, false}, {true, true, true}}) {
        // A new view for each case, so no setup from an earlier one carries over.
        GlueOpenGLView view;
        if (awake)
            view.awakeFromNib();
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(200, 200);
        if (shown)
            view.show();
        if (hidden)
            view.hide();
        // The view gets a world and recording is switched on, so an empty record can only come
        // from its being asleep or hidden.
        view.setActualWorld(world);
        view.setRecordsFrames(true);
        QPainter painter(&image);
        view.drawRect(&painter);
        // Drawing must also leave the first-frame setup undone, not just paint nothing.
        EXPECT_FALSE(view.cubes()) << awake << shown << hidden;
        EXPECT_TRUE(view.recordedFrame().empty()) << awake << shown << hidden;
    }
    for (int y = 0; y < 200; y += 7)
        for (int x = 0; x < 200; x += 7)
            ASSERT_EQ(image.pixel(x, y), QColor(Qt::black).rgb());
}

TEST(KGLatticeView, EveningMoodAndFog)
{
    KPTestClock clock;
    Fixture f;
    QStringList sounds;
    // The hook is static and refers to a local list, so it has to be cleared before the test ends.
    GlueOpenGLView::setSoundHook([&](const QString& name, bool start) { sounds << (start ? "+" : "-") + name; });
    GlueOpenGLView* v = f.view;
    f.draw(); // the first frame sets the values up
    const float t = 0.75f;
    // What each call must produce at the given clock time. The light's share grows as time / 1.6
    // up to 0.75, reached at 1.2. The background rises from 0 to 1 and settles at 0.6, and the
    // call after the final values moves the mood from 1 to 2.
    const struct
    {
        double at;
        int mood;
        float background, intensity, lightT;
    } steps[] = {
        {0.0, 1, 0.0f, 1.0f, 0.0f}, {0.4, 1, 1.0f, 1.0f, 0.25f}, {0.8, 1, 1.0f, 1.0f, 0.5f},
        {1.2, 1, 0.6f, 0.65f, t},   {1.7, 2, 0.6f, 0.65f, t},
    };
    double now = 0;
    for (const auto& step : steps) {
        // The table holds absolute times, while the clock is moved by differences.
        clock.advance(step.at - now);
        now = step.at;
        // Called again at every step, because each call brings the mood to the current clock time.
        v->startEveningMood();
        SCOPED_TRACE(step.at);
        EXPECT_EQ(v->eveningMood(), step.mood);
        EXPECT_NEAR(v->background()[0], step.background, 1e-5);
        EXPECT_NEAR(v->background()[2], step.background, 1e-5);
        EXPECT_NEAR(v->colorIntensity(), step.intensity, 1e-5);
        // The light values are blends between day and evening. At a share of 0.75 the red part is
        // 0.7 - 0.35 × 0.75 = 0.4375, the light's x is -2.5 and the specular value is 0.4.
        EXPECT_NEAR(v->diffuse()[0], 0.7f - (0.7f - 0.35f) * step.lightT, 1e-5);
        EXPECT_NEAR(v->diffuse()[1], 0.7f - (0.7f - 0.3f) * step.lightT, 1e-5);
        EXPECT_NEAR(v->lightPosition()[0], 5 - 10 * step.lightT, 1e-5);
        EXPECT_NEAR(v->lightPosition()[2], 10 - 9 * step.lightT, 1e-5);
        EXPECT_NEAR(v->specular(), 1 - 0.8f * step.lightT, 1e-5);
    }
    // Five calls, but the sound starts only once.
    EXPECT_EQ(sounds, QStringList{"+Crickets"});
    clock.advance(5);
    v->startEveningMood();
    EXPECT_NEAR(v->background()[0], 0.6f, 1e-5) << "finished: nothing more";

    // The intensity greys the node colours; fog beyond its end distance is all fog colour.
    v->startFog();
    // The fog takes on the background of the evening mood.
    EXPECT_NEAR(GlueOpenGLView::fogColor()[0], 0.6f, 1e-5);
    EXPECT_EQ(GlueOpenGLView::fogColor()[3], 1.0f);
    f.draw();
    EXPECT_TRUE(v->fogEnabled());
    EXPECT_NEAR(v->lightDiffuse()[0], 0.7f - 0.35f * t, 1e-5);
    EXPECT_EQ(v->lightPositionState()[3], 0.0f);
    EXPECT_EQ(v->shininess(), 100.0f);
    // The whole lattice lies beyond the fog's end, so each item has the fog colour whatever its
    // node's own colour is.
    for (const auto& item : v->recordedFrame())
        for (int i = 0; i < 3; ++i)
            ASSERT_NEAR(item.rgba[i], 0.6f, 1e-5);
    v->stopFog();
    f.draw();
    EXPECT_FALSE(v->fogEnabled());
    EXPECT_NEAR(v->background()[0], 0.6f, 1e-5) << "the mood keeps its background";
    const auto& item = v->recordedFrame().front(); // node 0, black: its grey is itself
    EXPECT_NEAR(item.rgba[0], 0.0f, 1e-5);
    Object3D* red = v->actualWorld()->objectAtXYZ(6, 0, 0);
    for (const auto& drawn : v->recordedFrame())
        if (drawn.node == red->num()) {
            // With intensity 0.65 a colour moves 35% of the way to its grey. For pure red the grey
            // is 1/3, so red falls to about 0.767 and green rises to about 0.117.
            const float mean = 1.0f / 3;
            EXPECT_NEAR(drawn.rgba[0], 1 + (mean - 1) * (1 - 0.65f), 1e-5);
            EXPECT_NEAR(drawn.rgba[1], mean * (1 - 0.65f), 1e-5);
            break;
        }

    // Stopping ends the sound and puts the background, intensity and light back to their daytime
    // values at once.
    v->stopEveningMood();
    EXPECT_EQ(sounds, (QStringList{"+Crickets", "-Crickets"}));
    EXPECT_EQ(v->eveningMood(), 0);
    EXPECT_EQ(v->background()[1], 1.0f);
    EXPECT_EQ(v->colorIntensity(), 1.0f);
    EXPECT_EQ(v->diffuse()[0], 0.7f);
    EXPECT_EQ(v->specular(), 1.0f);
    // Without a mood, turning fog on and off must leave the background white.
    v->startFog();
    v->stopFog();
    EXPECT_EQ(v->background()[0], 1.0f);
    GlueOpenGLView::setSoundHook(nullptr);
}

TEST(KGLatticeView, ModelUpdatedRedrawsTheView)
{
    Fixture f(QSize(200, 200), 3);
    // Lets pending paints of the first world, with 27 nodes, finish before the world is exchanged.
    QApplication::processEvents();
    f.view->setActualWorld(KGCube::cubeWithSize(2, 0));
    QApplication::processEvents();
    const std::size_t before = f.view->recordedFrame().size();
    KPNotificationCenter::defaultCenter().post(KGModelUpdatedNotification, nullptr);
    QApplication::processEvents();
    // Exchanging the world must not redraw by itself: 8 nodes would give 56 items, and the record
    // must not hold that number yet.
    EXPECT_NE(before, std::size_t(8 * 7));
    // After the notification and one pass of the event loop the record holds the small world's 56
    // items.
    EXPECT_EQ(f.view->recordedFrame().size(), std::size_t(8 * 7));
}
