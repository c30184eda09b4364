// The lattice: one offscreen frame of the lattice view (16 and 7 points per axis) against a
// hand-written loop that sorts the same positions and fills the same translucent polygons with
// QPainter into the same image, and one relaxation step of a 16-point lattice with high quality
// on against a hand-written loop over flat arrays. Exits 1 when a goal is over.

#include "bench/KorvaneBenchGoal.h"
#include "grading/model/lattice/KGCube.h"
#include "grading/model/ui/GlueOpenGLView.h"
#include "grading/model/ui/KGLatticeViewLayout.h"
#include "grading/model/ui/MyButton.h"

#include <QApplication>
#include <QImage>
#include <QMatrix4x4>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

namespace {

// Times two parts of the lattice code against plain loops over copied values. frameGoal bends a
// cube, lets the view draw it, then copies the cube into a HandFrame and times that on the same
// image with the view's camera. stepGoal copies the bent positions into flat vectors before
// anything runs, so animateStep and handStep start from the same positions and then move on
// separately. Each pair of fastest times becomes a ratio for korvaneBenchGoal, and main folds the
// three results into the exit code.
constexpr int kFrameRuns = 15;
constexpr int kStepRuns = 41;
const QSize kViewSize(400, 300);

// A LUT's display lattice: every node moved off rest by a smooth function of its place.
void bend(KGCube& cube)
{
    // The shape is computed from the rest position and written only to the animated one, so a
    // second call gives the same shape instead of bending further. span is a divisor and must not
    // be zero.
    const float span = cube.cubeSizeFloatMinusOne();
    for (Object3D* node : cube.getCubes()) {
        _Point3D* p = node->animPos();
        const _Point3D rest = *node->pos();
        p->x = rest.x + 0.3f * std::sin(rest.y / span * 3.0f);
        p->y = rest.y + 0.2f * std::cos(rest.z / span * 2.0f);
        p->z = rest.z - 0.25f * std::sin(rest.x / span * 4.0f);
    }
}

// The hand-written frame: the same camera, sort, boxes and colours, drawn straight from flat
// arrays.
struct HandFrame
{
    // Entry i of the two colour lists belongs to the three floats starting at 3 * i here and in
    // accelerations. draw sorts indices alone and depends on this shared order.
    std::vector<float> positions; // current positions, three per node
    std::vector<QColor> colours;  // the box colours with their alpha
    std::vector<float> accelerations;
    std::vector<QColor> lineColours;
    float n = 0;

    // Takes a snapshot: changes made to the cube afterwards don't reach draw, so the cube must
    // already be bent.
    explicit HandFrame(KGCube& cube)
    {
        n = cube.cubeSizeFloat();
        for (Object3D* node : cube.getCubes()) {
            const _Point3D p = *node->animPos();
            positions.insert(positions.end(), {p.x, p.y, p.z});
            const float* a = node->externalAcceleration();
            accelerations.insert(accelerations.end(), {a[0], a[1], a[2]});
            QColor c = node->color();
            c.setAlphaF(0.081f);
            colours.push_back(c);
            c.setAlphaF(0.03f);
            lineColours.push_back(c);
        }
    }

    void draw(QPainter& painter, const _Point3D& cam, int w, int h) const
    {
        painter.fillRect(QRect(0, 0, w, h), QColor::fromRgbF(0, 0, 0, 0));
        const int side = std::max(w, h);
        // The square viewport has the longer side as its edge and is centred on the image. For 400
        // × 300, side is 400, left 0 and bottom -50, so the view centre lands at x = 200 and y =
        // 300 - (-50 + 200) = 150.
        const float left = h > w ? float(w - h) / 2 : 0, bottom = w > h ? float(h - w) / 2 : 0;
        QMatrix4x4 m;
        m.perspective(60, 1, 0.03f, 90);
        m.lookAt(QVector3D(cam.x, cam.y, cam.z), QVector3D(), QVector3D(0, 1, 0));
        m.scale(20 / n);
        // QMatrix4x4 multiplies on the right, so a point meets these calls in reverse: centred on
        // the origin, scaled to an edge of 20, then seen by the camera and projected.
        m.translate(-n / 2, -n / 2, -n / 2);
        const float* k = m.constData();
        const float toLattice = n / 20;
        // Undoes the scale and translation for the camera, so distances can use raw lattice
        // coordinates. With n = 16 a camera coordinate of 10 becomes 10 * 0.8 + 8 = 16.
        const float eye[3] = {cam.x * toLattice + n / 2, cam.y * toLattice + n / 2, cam.z * toLattice + n / 2};
        const std::size_t count = colours.size();
        std::vector<float> distance(count);
        std::vector<int> order(count);
        for (std::size_t i = 0; i < count; ++i) {
            const float* p = &positions[3 * i];
            const float dx = p[0] - eye[0], dy = p[1] - eye[1], dz = p[2] - eye[2];
            // The square root is left out because squared distances sort in the same order.
            distance[i] = dx * dx + dy * dy + dz * dz;
        }
        std::iota(order.begin(), order.end(), 0);
        // Farthest first: there is no depth buffer, and translucent boxes blend correctly only
        // when nearer ones are painted over farther ones.
        std::sort(order.begin(), order.end(), [&](int a, int b) { return distance[a] > distance[b]; });
        const auto project = [&](float x, float y, float z) {
            // The matrix data is column-major, so one row is read at a stride of four. The depth
            // row is skipped because the sort already settles the order. cw must not be zero.
            const float cx = k[0] * x + k[4] * y + k[8] * z + k[12];
            const float cy = k[1] * x + k[5] * y + k[9] * z + k[13];
            const float cw = k[3] * x + k[7] * y + k[11] * z + k[15];
            return QPointF(left + (cx / cw + 1) * 0.5f * side, h - (bottom + (cy / cw + 1) * 0.5f * side));
        };
        // Corners 0 to 3 lie at z = 0 and 4 to 7 at z = 1. All six faces are filled, since the far
        // ones show through the near ones.
        static const int faces[6][4] = {{0, 1, 2, 3}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 3, 7, 6}, {4, 0, 3, 7}, {7, 6, 5, 4}};
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int i : order) {
            const float* p = &positions[3 * std::size_t(i)];
            QPointF corners[8];
            // The unit box's corners.
            static const float bx[8] = {0, 1, 1, 0, 0, 1, 1, 0}, by[8] = {0, 0, 1, 1, 0, 0, 1, 1},
                               bz[8] = {0, 0, 0, 0, 1, 1, 1, 1};
            // The box spans 0.3 to 0.7 of the node's unit cell on each axis, so its centre is at
            // 0.5, where the acceleration line starts.
            for (int c = 0; c < 8; ++c)
                corners[c] = project(p[0] + 0.3f + 0.4f * bx[c], p[1] + 0.3f + 0.4f * by[c], p[2] + 0.3f + 0.4f * bz[c]);
            painter.setBrush(colours[std::size_t(i)]);
            for (const auto& face : faces) {
                const QPointF quad[4] = {corners[face[0]], corners[face[1]], corners[face[2]], corners[face[3]]};
                painter.drawPolygon(quad, 4);
            }
            const float* a = &accelerations[3 * std::size_t(i)];
            if (a[0] != 0 || a[1] != 0 || a[2] != 0) {
                painter.setPen(QPen(lineColours[std::size_t(i)], 1.0));
                painter.drawLine(project(p[0] + 0.5f, p[1] + 0.5f, p[2] + 0.5f),
                                 project(p[0] + 0.5f + a[0], p[1] + 0.5f + a[1], p[2] + 0.5f + a[2]));
                // Without this reset the next box would get outlines.
                painter.setPen(Qt::NoPen);
            }
        }
    }
};

bool frameGoal(int size)
{
    GlueOpenGLView* view = nullptr;
    MyButton* button = nullptr;
    std::unique_ptr<QWidget> box(kgNewLatticeView(&view, &button));
    box->setAttribute(Qt::WA_DontShowOnScreen);
    box->resize(kViewSize);
    box->show();
    // Lets the layout settle, because the image below takes its size from the view.
    QApplication::processEvents();
    auto cube = KGCube::cubeWithSize(size, 0);
    bend(*cube);
    view->setActualWorld(cube);
    view->setTransparentBackground(true);
    view->setLighterAcceleration(true);
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    const double viewSeconds = korvaneBenchFastest(kFrameRuns, [&] {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        view->drawRect(&painter);
    });
    // Built after the view's runs and outside the timing, so the cost of copying the nodes isn't
    // charged to the hand loop.
    const HandFrame hand(*cube);
    const _Point3D cam = view->camPos();
    const double handSeconds = korvaneBenchFastest(kFrameRuns, [&] {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        hand.draw(painter, cam, image.width(), image.height());
    });
    std::printf("frame of a %d-point lattice (%lld nodes, %d × %d): view %.2f ms, hand loop %.2f ms\n", size,
                static_cast<long long>(cube->cubeElementsCount()), kViewSize.width(), kViewSize.height(), viewSeconds * 1e3,
                handSeconds * 1e3);
    char what[96];
    std::snprintf(what, sizeof what, "frame of a %d-point lattice / hand loop", size);
    return korvaneBenchGoal(what, viewSeconds / handSeconds, "<=", 1.5);
}

// The hand-written step: every node on its own, pulled to rest with the damping of the missing
// neighbours, four sub-steps each.
float handStep(std::vector<float>& p, const std::vector<float>& rest, std::vector<float>& v, std::vector<float>& previous,
               float k)
{
    // With k = 43.5 the pull is 1 + 0.4 * 43.5 = 18.4. No neighbour is read, which is why a node
    // can finish its four sub-steps before the next one starts.
    const float dt = KGCube::kTimeStep, pull = 1 + 0.4f * k, drag = 4 * dampingEdge + 2 * damping;
    float e = 0;
    for (std::size_t i = 0; i < p.size(); i += 3)
        for (int sub = 0; sub < 4; ++sub)
            for (std::size_t axis = i; axis < i + 3; ++axis) {
                // The acceleration comes from the position before the move, and the position moves
                // with the old velocity. The velocity then takes the mean of the previous and new
                // accelerations, so these lines can't be reordered.
                const float a = -pull * (p[axis] - rest[axis]) - drag * v[axis];
                e += (v[axis] * dt) * (v[axis] * dt);
                p[axis] += v[axis] * dt;
                v[axis] = std::clamp(v[axis] + (previous[axis] + a) * dt * 0.5f, -KGCube::kSpeedLimit, KGCube::kSpeedLimit);
                previous[axis] = a;
            }
    return e;
}

bool stepGoal()
{
    auto cube = KGCube::cubeWithSize(16, 0);
    cube->setHighQuality(true);
    bend(*cube);
    std::vector<float> p, rest, v, previous;
    for (Object3D* node : cube->getCubes()) {
        p.insert(p.end(), {node->animPos()->x, node->animPos()->y, node->animPos()->z});
        rest.insert(rest.end(), {node->pos()->x, node->pos()->y, node->pos()->z});
    }
    v.assign(p.size(), 0.0f);
    previous.assign(p.size(), 0.0f);
    float sink = 0;
    // Every run advances the lattice one step further, so the runs differ in state; the hand
    // loop's vectors advance in the same way.
    const double stepSeconds = korvaneBenchFastest(kStepRuns, [&] { sink += cube->animateStep(); });
    const double handSeconds = korvaneBenchFastest(kStepRuns, [&] { sink += handStep(p, rest, v, previous, 43.5f); });
    // Printing sink keeps the results of both loops in use, so the compiler can't drop their work;
    // the factor 0 keeps the number out of the output.
    std::printf("relaxation step of a 16-point lattice: %.3f ms, hand loop %.3f ms (%g)\n", stepSeconds * 1e3,
                handSeconds * 1e3, double(sink) * 0);
    return korvaneBenchGoal("relaxation step of a 16-point lattice / hand loop", stepSeconds / handSeconds, "<=", 2.0);
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed. A platform
    // set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool ok = true;
    // The &= form doesn't short-circuit, so the later goals still run and print after one has
    // failed.
    ok &= frameGoal(16);
    ok &= frameGoal(7);
    ok &= stepGoal();
    return ok ? 0 : 1;
}
