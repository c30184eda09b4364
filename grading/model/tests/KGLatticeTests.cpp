/*
 * Checks a lattice of colour nodes from the single node up to whole-lattice edits, float buffers,
 * undo and spring relaxation. A node keeps a rest position and a current one: edits, restored data
 * and relaxation move the current one, and the buffers and lookups turn it back into colour.
 * Writing through a node's pointers marks nothing as stale, so the tests call setAllDataInvalid
 * where a later refresh or update must notice the change. Relaxation tests turn high quality on,
 * displace nodes and let a test clock run the timed steps while a log records the notifications.
 * The damping constants are globals shared by all lattices, so the relaxation fixture puts them
 * back after each test.
 */
#include "grading/model/formats/lut/KGIridasCubeLUT.h"
#include "grading/model/lattice/KGCube.h"
#include "grading/model/tests/KGTestSupport.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "utilities/colour/KUColorSpaceController.h"

#include <QStringList>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;

// Records what a node draws: one entry per face (its normal and corners) and per line.
struct RecordingSink : KGLatticeSink
{
    struct Face
    {
        _Point3D normal;
        std::vector<_Point3D> corners;
    };
    std::vector<Face> faces;
    std::vector<std::pair<_Point3D, _Point3D>> lines;
    void beginFace(const _Point3D& normal) override { faces.push_back({normal, {}}); }
    // Needs a beginFace first, since the corner goes to the last face recorded; endFace has
    // nothing to do because the next beginFace opens a new entry.
    void vertex(const _Point3D& point) override { faces.back().corners.push_back(point); }
    void endFace() override {}
    void line(const _Point3D& from, const _Point3D& to) override { lines.emplace_back(from, to); }

    // Each face known by its normal, as the box's face numbers.
    std::vector<int> faceNumbers() const
    {
        // The index in this table is the face number. The comparison is exact, and a face with a
        // normal not listed here adds no number, so the result comes out shorter and fails against
        // a six-face order.
        static const _Point3D normals[6] = {{0, -1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}};
        std::vector<int> out;
        for (const Face& f : faces)
            for (int i = 0; i < 6; ++i)
                if (f.normal.x == normals[i].x && f.normal.y == normals[i].y && f.normal.z == normals[i].z)
                    out.push_back(i);
        return out;
    }
};

// The lattice's notifications in order, with whether each came on the main thread.
struct NotificationLog
{
    // The callback captures this and writes into the two lists, so a log must stay where it was
    // built. An empty name together with the cube as sender lets notifications of different names
    // arrive in one ordered list.
    explicit NotificationLog(const KGCube* cube)
        : observation(QString(), cube, [this](const KPNotification& n) {
              names << n.name;
              onMain.push_back(KPMainThread::isMainThread());
          })
    {
    }
    int count(const QString& name) const { return int(names.count(name)); }
    QStringList names;
    std::vector<bool> onMain;
    // Declared last, so it is constructed after the lists its callback fills and destroyed before
    // them.
    KPNotificationObservation observation;
};

// One step of a node without neighbours, by hand: four sub-steps of
// a = −(1 + 0.4 k) × offset − c × v, the position moved with the old speed and the speed with the
// mean of the old and new accelerations. Answers the motion measure.
float isolatedNodeStep(float k, float c, float& offset, float& v)
{
    // With k 43.5, c 28, offset 1 and v 0 the first acceleration is −18.4 and v becomes −0.253.
    // The offset then runs 1, 0.99304, 0.97485, 0.95247, and the speed ends at −0.7436.
    const float dt = 0.0275f;
    // The previous acceleration starts at 0 in each call instead of carrying over, so the first
    // sub-step adds just half of a × dt to the speed.
    float previous = 0, e = 0;
    for (int i = 0; i < 4; ++i) {
        const float a = -(1 + 0.4f * k) * offset - c * v;
        // Sums the squared path of each sub-step using the old speed. It must come before v is
        // updated, and a node starting at rest adds nothing in its first sub-step.
        e += (v * dt) * (v * dt);
        offset += v * dt;
        v += (previous + a) * dt * 0.5f;
        previous = a;
    }
    return e;
}

// Layout 0 is the RGB one. Node (a, b, c) has index (a × n + b) × n + c, rests at (c, a, b) and
// has the colour (a, b, c) / (n − 1), so blue runs along x, red along y and green along z.
std::shared_ptr<KGCube> rgbCube(int n)
{
    // EXPECT rather than ASSERT, because gtest's ASSERT macros work just in functions that return
    // void.
    auto cube = KGCube::cubeWithSize(n, 0);
    EXPECT_TRUE(cube);
    return cube;
}

// A tolerance of 0 asks for exact equality, which the tests use where a node must not have been
// touched at all. A NaN coordinate fails at any tolerance.
void expectPoint(const _Point3D& p, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
    EXPECT_NEAR(p.z, z, tolerance);
}

QByteArray floatBytes(const std::vector<float>& values)
{
    // QByteArray copies the bytes here, so the result may outlive the vector.
    return QByteArray(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * sizeof(float)));
}

} // namespace

// ---- Nodes

TEST(KGLatticeNode, ConstructionAndTheAccessorsThatDoMoreThanStore)
{
    Object3D node(makePoint3D(2, 3, 4), 7);
    // Without neighbours the distance is 1 on each axis, not 0.
    expectPoint(node.distanceToNeighbours(), 1, 1, 1);
    // A node built alone has mass 10.5 and spring 0; the lattice gives its own nodes 10 and 435,
    // which the relaxation figures rest on.
    EXPECT_EQ(node.mass(), 10.5f);
    EXPECT_EQ(node.spring(), 0.0f);
    expectPoint(_Point3D{node.springLength()[0], node.springLength()[1], node.springLength()[2]}, 1, 1, 1);
    EXPECT_EQ(node.currentImpact(), 0.0f);
    EXPECT_EQ(node.num(), 7);
    EXPECT_FALSE(node.color().isValid());
    EXPECT_EQ(Object3D(makePoint3D(0, 0, 0), 0, 3.0f).mass(), 3.0f);

    // What is written into the external acceleration lasts until the next read.
    node.animPos()->x = 1.5f;
    node.externalAcceleration()[0] = 5.0f;
    // The read recomputes rest − current = 0.5 and overwrites the 5 stored just before.
    EXPECT_EQ(node.externalAcceleration()[0], 2.0f - 1.5f);

    // Locking clears the motion once; locking again changes nothing.
    node.speed()[0] = 1;
    node.speed()[1] = 2;
    node.speed()[2] = 3;
    node.acceleration()[1] = 4;
    node.setFixed(true);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(node.speed()[i], 0.0f);
        EXPECT_EQ(node.acceleration()[i], 0.0f);
    }
    node.speed()[0] = 9;
    // The node is already fixed, so this call must not clear the speed of 9 again.
    node.setFixed(true);
    EXPECT_EQ(node.speed()[0], 9.0f);
    EXPECT_FALSE(node.shallBeAffectedByAnimationClass());

    // Neighbours count per axis, with the floor of 0.2.
    Object3D left(makePoint3D(1, 3, 4), 8), right(makePoint3D(3.1f, 3, 4), 9), above(makePoint3D(2, 3.05f, 4), 10);
    // Slots 2 and 4 are the upper and lower neighbours along x, and slot 5 holds one along y.
    node.neighbours()[4] = &left;
    node.neighbours()[2] = &right;
    node.neighbours()[5] = &above;
    node.animPos()->x = 2;
    // On x the gaps of 1.0 and 1.1 average to 1.05. On y the single gap of 0.05 is raised to 0.2,
    // and z has no neighbour and stays at 1.
    expectPoint(node.distanceToNeighbours(), (1.0f + 1.1f) / 2, 0.2f, 1);
}

TEST(KGLatticeNode, Clipping)
{
    // Judged by how far the current x lies below rest: 0.5 and 1 count as clipping, while 0 and
    // 1.5 do not.
    const struct
    {
        _Point3D rest, current;
        bool clipping;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}, false}, {{0.5f, 0, 0}, {0, 0, 0}, true},  {{2, 2, 2}, {1, 2, 2}, true},
        {{1, 1, 1}, {1, 1, 1}, false}, {{2, 2, 2}, {0.5f, 2, 2}, false},
    };
    for (const auto& c : cases) {
        Object3D node(c.rest, 0);
        *node.animPos() = c.current;
        EXPECT_EQ(node.isClipping(), c.clipping) << c.rest.x << " " << c.current.x;
    }
}

TEST(KGLatticeNode, FacesAreDrawnBackToFrontFromTheEye)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The sign of each eye coordinate orders one pair of opposite faces, far one first: x sorts 4
    // and 2 to the two ends, y sorts 3 and 1 inside them, z sorts 0 and 5 in the middle. If a
    // coordinate is 0 or NaN there is no sign to go by, and the fixed order 4, 3, 0, 5, 1, 2 is
    // used.
    const struct
    {
        _Point3D eye;
        std::vector<int> order;
    } cases[] = {
        {{10, -10, 10}, {4, 3, 0, 5, 1, 2}}, {{-10, 10, -10}, {2, 1, 5, 0, 3, 4}}, {{1, -1, 1}, {4, 3, 0, 5, 1, 2}},
        {{1, -1, -1}, {4, 3, 5, 0, 1, 2}},   {{1, 1, 1}, {4, 1, 0, 5, 3, 2}},      {{1, 1, -1}, {4, 1, 5, 0, 3, 2}},
        {{-1, -1, 1}, {2, 3, 0, 5, 1, 4}},   {{-1, -1, -1}, {2, 3, 5, 0, 1, 4}},   {{-1, 1, 1}, {2, 1, 0, 5, 3, 4}},
        {{-1, 1, -1}, {2, 1, 5, 0, 3, 4}},   {{0, 1, 1}, {4, 3, 0, 5, 1, 2}},      {{-1, 0, -1}, {4, 3, 0, 5, 1, 2}},
        {{-1, 1, 0}, {4, 3, 0, 5, 1, 2}},    {{nan, -1, -1}, {4, 3, 0, 5, 1, 2}},
    };
    for (const auto& c : cases) {
        Object3D node(makePoint3D(0, 0, 0), 0);
        RecordingSink sink;
        node.drawFromDirection(&c.eye, sink);
        EXPECT_EQ(sink.faceNumbers(), c.order) << c.eye.x << " " << c.eye.y << " " << c.eye.z;
    }

    // The eye counts from the current position; the corners are the unit box's, face by face.
    Object3D node(makePoint3D(0, 0, 0), 0);
    *node.animPos() = makePoint3D(5, 5, 5);
    RecordingSink sink;
    const _Point3D eye{4, 6, 4};
    node.drawFromDirection(&eye, sink);
    // Eye minus current position is (−1, 1, −1), so the order is that of the eye (−1, 1, −1) in
    // the table above. Measured from rest, (4, 6, 4) would give another order.
    EXPECT_EQ(sink.faceNumbers(), (std::vector<int>{2, 1, 5, 0, 3, 4}));
    ASSERT_EQ(sink.faces.size(), 6u);
    // Third in this draw order. Its corners share z = 1 although its normal is (0, 1, 0): normals
    // have y and z swapped against the corners, which is why the eye's z decides between faces 0
    // and 5.
    const auto& top = sink.faces[2]; // face 5: corners 7, 6, 5, 4
    ASSERT_EQ(top.corners.size(), 4u);
    expectPoint(top.corners[0], 0, 1, 1);
    expectPoint(top.corners[1], 1, 1, 1);
    expectPoint(top.corners[2], 1, 0, 1);
    expectPoint(top.corners[3], 0, 0, 1);

    RecordingSink wrong, plain;
    node.drawWrongFromDirection(&eye, wrong);
    // This variant ignores the eye and uses the fixed order, although the eye lies clearly to one
    // side on each axis.
    EXPECT_EQ(wrong.faceNumbers(), (std::vector<int>{4, 3, 0, 5, 1, 2}));
    node.draw(plain); // eye at the origin: all offsets negative
    EXPECT_EQ(plain.faceNumbers(), (std::vector<int>{2, 3, 5, 0, 1, 4}));

    // The acceleration line points from the box centre towards rest.
    RecordingSink line;
    node.drawAcceleration(line);
    ASSERT_EQ(line.lines.size(), 1u);
    expectPoint(line.lines[0].first, 0.5f, 0.5f, 0.5f);
    // The line ends at centre plus rest − current, 0.5 − 5 = −4.5 on each axis.
    expectPoint(line.lines[0].second, -4.5f, -4.5f, -4.5f);
}

// ---- The lattice

TEST(KGLattice, NodesRestPositionsColoursAndRefusedSizes)
{
    auto cube = rgbCube(3);
    ASSERT_EQ(cube->cubeElementsCount(), 27);
    EXPECT_EQ(cube->cubeSize(), 3);
    EXPECT_EQ(cube->cubeSizeMinusOne(), 2);
    // Index 5 is (0 × 3 + 1) × 3 + 2, so node (0, 1, 2) resting at (2, 0, 1) with the colour (0,
    // 0.5, 1).
    Object3D* node = cube->getCubes()[5];
    EXPECT_EQ(cube->objectAtXYZ(0, 1, 2), node);
    EXPECT_EQ(node->num(), 5);
    expectPoint(*node->pos(), 2, 0, 1);
    expectPoint(*node->animPos(), 2, 0, 1);
    EXPECT_NEAR(node->color().redF(), 0, 1e-4);
    EXPECT_NEAR(node->color().greenF(), 0.5, 1e-4);
    EXPECT_NEAR(node->color().blueF(), 1, 1e-4);
    EXPECT_NEAR(node->color().alphaF(), 0.5, 1e-4);
    EXPECT_EQ(node->mass(), 10.0f);
    EXPECT_EQ(node->spring(), 435.0f);
    // Each index is checked on its own axis. Out of range gives null, not the node or memory that
    // the flat index 27 or −3 would lead to.
    EXPECT_EQ(cube->objectAtXYZ(3, 0, 0), nullptr);
    EXPECT_EQ(cube->objectAtXYZ(0, -1, 0), nullptr);
    EXPECT_TRUE(cube->lutDataInvalid() && cube->keyDataInvalid() && cube->lockedDataInvalid());
    EXPECT_FALSE(cube->calculating());
    EXPECT_FALSE(cube->initWithSize3D(_Size3D{3, 3, 3}, 0)) << "a second build";

    // Layout 1 still indexes nodes by red, green and blue but rests them in a cylinder: y is the
    // value, and x and z place hue and saturation around the axis at (1, 1). White sits on that
    // axis, red at the full radius of 1 from it.
    auto hsv = KGCube::cubeWithSize(3, 1);
    ASSERT_TRUE(hsv);
    expectPoint(*hsv->objectAtXYZ(2, 2, 2)->pos(), 1, 2, 1); // colour (1, 1, 1)
    expectPoint(*hsv->objectAtXYZ(2, 0, 0)->pos(), 1, 2, 2); // colour (1, 0, 0)
    EXPECT_NEAR(hsv->objectAtXYZ(2, 0, 0)->color().redF(), 1, 1e-4);
    EXPECT_NEAR(hsv->objectAtXYZ(2, 0, 0)->color().alphaF(), 0.5, 1e-4);

    // An unknown layout number still builds a lattice, but with all nodes resting at the origin
    // and no colour.
    auto other = KGCube::cubeWithSize(2, 7);
    ASSERT_TRUE(other);
    for (Object3D* n : other->getCubes()) {
        expectPoint(*n->pos(), 0, 0, 0);
        EXPECT_FALSE(n->color().isValid());
    }

    // Sizes from 2 to 65 nodes per axis are the limits tested here: 1 and 66 are refused, 2 and 65
    // accepted.
    for (int refused : {-1, 0, 1, 66, 1000})
        EXPECT_FALSE(KGCube::cubeWithSize(refused, 0)) << refused;
    EXPECT_TRUE(KGCube::cubeWithSize(65, 0));
    // The width serves for every axis.
    KGCube flat;
    ASSERT_TRUE(flat.initWithSize3D(_Size3D{4, 1, 9}, 0));
    // Width 4 gives 4 × 4 × 4 = 64 nodes; the height 1 and depth 9 are ignored, where 4 × 1 × 9
    // would give 36.
    EXPECT_EQ(flat.cubeElementsCount(), 64);
}

TEST(KGLattice, FloatBuffersAndTheirFlags)
{
    auto cube = rgbCube(3);
    const float* lut = cube->lutFloatArray();
    // Floats 20 to 23 are entry 5. Red is 5 % 3 = 2, green 5 / 3 % 3 = 1 and blue 5 / 9 = 0, each
    // divided by 2. Buffer order therefore differs from node order, where blue runs fastest.
    EXPECT_EQ(std::vector<float>(lut + 20, lut + 24), (std::vector<float>{1, 0.5f, 0, 1}));
    // Reading the array refreshed it and cleared its flag.
    EXPECT_FALSE(cube->lutDataInvalid());
    // An identity LUT with red fastest.
    for (int e = 0; e < 27; ++e) {
        EXPECT_FLOAT_EQ(lut[4 * e], float(e % 3) / 2);
        EXPECT_FLOAT_EQ(lut[4 * e + 1], float(e / 3 % 3) / 2);
        EXPECT_FLOAT_EQ(lut[4 * e + 2], float(e / 9) / 2);
    }
    EXPECT_EQ(cube->lutFloatData().size(), 27 * 16);
    EXPECT_EQ(cube->lutFloatData().constData(), reinterpret_cast<const char*>(lut)) << "a view, not a copy";

    // Key image with the mask off: the grey of the rest colour plus the displacement.
    cube->getCubes()[26]->animPos()->x -= 1; // rest (2, 2, 2)
    cube->setAllDataInvalid();
    const float* key = cube->keyFloatArray();
    EXPECT_FLOAT_EQ(key[0], 0.0f);
    // Node 26 is white, so its grey gives 0.2; a displacement of 1 over a span of 2 adds 0.8 × 2.7
    // / 2 = 1.08. The sum of 1.28 shows that the key image is not clamped to 1.
    EXPECT_FLOAT_EQ(key[4 * 26], 0.2f * 1.0f + 0.8f * 2.7f * 1.0f / 2.0f);
    EXPECT_FLOAT_EQ(key[4 * 26 + 3], 1.0f);

    cube->setShowMask(false);
    EXPECT_FALSE(cube->keyDataInvalid()) << "same value";
    // Set before the mask is switched on, because the impact setter is not relied on to mark the
    // key image stale; the change of mode does that.
    cube->getCubes()[26]->setCurrentImpact(0.25f);
    cube->setShowMask(true);
    EXPECT_TRUE(cube->keyDataInvalid());
    key = cube->keyFloatArray();
    const float m = 0.6f; // 2.4 × 0.25
    // With the mask on, the impact blends between the full grey and its dimmed fifth: 1 × 0.6 +
    // 0.2 × 0.4 = 0.68. The displacement no longer shows.
    EXPECT_FLOAT_EQ(key[4 * 26 + 1], (0.2f + 0.8f) * m + 0.2f * (1 - m));

    cube->getCubes()[0]->setFixed(true);
    const float* locked = cube->lockedFloatArray();
    // The locked node is black, so the 0.8 in red comes from the lock alone; the free white node
    // shows just its dimmed grey of 0.2.
    EXPECT_FLOAT_EQ(locked[0], 0.8f);
    EXPECT_FLOAT_EQ(locked[1], 0.0f);
    EXPECT_FLOAT_EQ(locked[4 * 26], 0.2f);
    cube->setAllDataInvalid();
    // Despite its name the call leaves the lock image valid, since moving nodes does not change
    // which are locked. lockColor marks that image stale itself.
    EXPECT_FALSE(cube->lockedDataInvalid());
    EXPECT_TRUE(cube->lutDataInvalid() && cube->keyDataInvalid());

    // The three buffers start zeroed; the HSV lattice leaves the entries no node rests on.
    auto hsv = KGCube::cubeWithSize(3, 1);
    const float* hsvLut = hsv->lutFloatArray();
    int unwritten = 0;
    for (int e = 0; e < 27; ++e)
        unwritten += hsvLut[4 * e + 3] == 0.0f;
    EXPECT_GT(unwritten, 0);
}

TEST(KGLattice, ColourLookup)
{
    // Size 3 puts 0.25 halfway between two nodes and 0.5 exactly on one; size 7 puts 0.25 at 1.5.
    // Both the node hits and the interpolation are covered.
    for (int n : {3, 7}) {
        auto cube = rgbCube(n);
        const struct
        {
            KUColor in;
            double r, g, b;
        } cases[] = {
            {KUColor(0.5, 0.5, 0.5, 1), 0.5, 0.5, 0.5},
            {KUColor(1, 1, 1, 1), 1, 1, 1},
            // Not grey: the cell's corners surround the colour, so a fresh lattice answers it.
            {KUColor(0.25, 0.5, 0.75, 1), 0.25, 0.5, 0.75},
            {KUColor(0.9, 0.1, 0.3, 1), 0.9, 0.1, 0.3},
            // Clamped, NaN as 0.
            {KUColor(1.5, -2, std::nan(""), 1), 1, 0, 0},
        };
        for (const auto& c : cases) {
            const KUColor out = cube->transformedColor(c.in);
            EXPECT_NEAR(out.red(), c.r, 1e-6) << n;
            EXPECT_NEAR(out.green(), c.g, 1e-6) << n;
            EXPECT_NEAR(out.blue(), c.b, 1e-6) << n;
            EXPECT_EQ(out.alpha(), 1.0);
        }
    }
}

TEST(KGLattice, SerializedRecordAndRestoringLUTData)
{
    auto cube = rgbCube(3);
    const QByteArray record = cube->serializedData();
    // Each record is six floats, 24 bytes per node: the rest position first, then three values
    // that are 0 on a fresh lattice.
    ASSERT_EQ(record.size(), 27 * 24);
    const float* f = reinterpret_cast<const float*>(record.constData());
    for (int k = 0; k < 27; ++k) {
        expectPoint(*cube->getCubes()[std::size_t(k)]->pos(), f[6 * k], f[6 * k + 1], f[6 * k + 2]);
        expectPoint(_Point3D{f[6 * k + 3], f[6 * k + 4], f[6 * k + 5]}, 0, 0, 0);
    }

    auto seven = rgbCube(7);
    std::vector<float> lut(343 * 4, 0.0f);
    // Entries here are in node order, not in the order of lutFloatArray. 100 = (2 × 7 + 0) × 7 + 2
    // is node (2, 0, 2), resting at (2, 2, 0).
    const int entry = 100;
    lut[4 * entry] = 0.2f;
    lut[4 * entry + 1] = 0.4f;
    lut[4 * entry + 2] = 0.6f;
    lut[4 * entry + 3] = 1.0f;
    Object3D* node = seven->getCubes()[entry];
    node->speed()[0] = 3;
    (void)seven->lutFloatArray();
    ASSERT_TRUE(seven->setSerializedData(floatBytes(lut)));
    // Blue goes to x, red to y and green to z, each times the span of 6: 0.6 gives 3.6, 0.2 gives
    // 1.2 and 0.4 gives 2.4.
    expectPoint(*node->animPos(), 3.6f, 1.2f, 2.4f);
    EXPECT_EQ(node->speed()[0], 0.0f);
    expectPoint(*node->newPos(), node->pos()->x, node->pos()->y, node->pos()->z);
    EXPECT_TRUE(seven->lutDataInvalid());

    // A length that is not the lattice's changes nothing.
    const _Point3D before = *node->animPos();
    // With high quality off just the 16-byte LUT entries fit, 343 × 16 = 5488 bytes, so even the
    // lattice's own 24-byte record length is refused.
    for (qsizetype length : {qsizetype(0), qsizetype(343 * 16 - 4), qsizetype(343 * 24), qsizetype(343 * 16 + 16)}) {
        EXPECT_FALSE(seven->setSerializedData(QByteArray(length, '\0'))) << length;
        EXPECT_FALSE(seven->setLutFloatData(QByteArray(length, '\0'))) << length;
    }
    expectPoint(*node->animPos(), before.x, before.y, before.z);
    seven->setHighQuality(true);
    // High quality swaps the accepted format: the LUT length now fails, and the record from
    // serializedData passes and brings the moved node back to where it was.
    EXPECT_FALSE(seven->setSerializedData(QByteArray(343 * 16, '\0')));
    EXPECT_TRUE(seven->setSerializedData(seven->serializedData()));
    expectPoint(*node->animPos(), before.x, before.y, before.z);
}

TEST(KGLattice, TheDisplayLatticeOfALUT)
{
    KGIridasCubeLUT identity;
    // The LUT has 33 steps and the display lattice 7, so most sample points fall between LUT
    // entries (1/6 is entry 5.33) and the comparison allows for rounding.
    ASSERT_TRUE(identity.initWithLutData(kgIdentityLattice(33), 33));
    auto cube = rgbCube(7);
    ASSERT_TRUE(cube->setSerializedData(identity.lutDataForDisplay()));
    for (Object3D* node : cube->getCubes())
        expectPoint(*node->animPos(), node->pos()->x, node->pos()->y, node->pos()->z, 1e-4f);

    KGIridasCubeLUT skewed;
    ASSERT_TRUE(skewed.initWithLutData(kgLattice(33, kgSkewedColour), 33));
    const QByteArray display = skewed.lutDataForDisplay();
    ASSERT_EQ(display.size(), 343 * 16);
    cube = rgbCube(7);
    ASSERT_TRUE(cube->setSerializedData(display));
    const float* e = kgEntries(display);
    int moved = 0;
    for (int a = 0; a < 7; ++a)
        for (int b = 0; b < 7; ++b)
            for (int c = 0; c < 7; ++c) {
                Object3D* node = cube->objectAtXYZ(a, b, c);
                expectPoint(*node->pos(), float(c), float(a), float(b));
                const float* rgb = e + 4 * ((a * 7 + b) * 7 + c); // the LUT at (a, b, c) / 6
                expectPoint(*node->animPos(), rgb[2] * 6, rgb[0] * 6, rgb[1] * 6);
                // Counts nodes that left their rest height, so that the comparison cannot pass on
                // a lattice nothing has happened to.
                moved += std::fabs(node->animPos()->y - node->pos()->y) > 0.01f;
            }
    EXPECT_GT(moved, 100);
}

// ---- Edits

TEST(KGLatticeEdits, ReachFallOffAndTheOperationsAroundThem)
{
    const float span = 6;
    {
        // Sensitivity 0 reaches nothing but still sets the springs and invalidates.
        auto cube = rgbCube(7);
        // Springs are set to a wrong value and both buffers are read first; otherwise the checks
        // below would already hold before the edit.
        for (Object3D* n : cube->getCubes())
            n->setSpring(1);
        (void)cube->lutFloatArray();
        (void)cube->keyFloatArray();
        cube->whitenPickedColor(KUColor(0.5, 0.5, 0.5, 1));
        for (Object3D* n : cube->getCubes()) {
            expectPoint(*n->animPos(), n->pos()->x, n->pos()->y, n->pos()->z, 0);
            EXPECT_EQ(n->currentImpact(), 0.0f);
            EXPECT_EQ(n->spring(), 435.0f);
        }
        EXPECT_TRUE(cube->lutDataInvalid() && cube->keyDataInvalid());
    }
    {
        // Blacken (0, 0, 0): the node at the target stays, its neighbour along x moves towards it.
        auto cube = rgbCube(7);
        cube->setModificationSensitivity(2);
        cube->setModificationStrength(1);
        cube->blackenPickedColor(KUColor(0, 0, 0, 1));
        Object3D* atTarget = cube->objectAtXYZ(0, 0, 0);
        Object3D* next = cube->objectAtXYZ(0, 0, 1); // rest (1, 0, 0)
        EXPECT_EQ(atTarget->currentImpact(), 1.0f);
        expectPoint(*atTarget->animPos(), 0, 0, 0, 0);
        // Sensitivity 2 is the reach in lattice units, so distance 1 gives the impact cos(45°) =
        // 0.7071. The 1.5 is (2 − 1) × 0.5 + 1, and the step comes to about 0.00195 towards the
        // target.
        const float step = 0.02f * std::cos(kPi / 4) / (std::pow(1.5f, 1.6f) * 3.8f);
        EXPECT_NEAR(next->currentImpact(), std::cos(kPi / 4), 1e-6);
        expectPoint(*next->animPos(), 1 - step, 0, 0, 1e-6f);
        // A node exactly at distance s gets nothing from an edit, but lockColor reaches it.
        Object3D* atRadius = cube->objectAtXYZ(0, 0, 2); // rest (2, 0, 0)
        // At distance 2 the fall-off has just reached 0. The edit leaves out its radius, while the
        // lock includes it, so a lock takes in one more shell of nodes than an edit of the same
        // sensitivity.
        EXPECT_EQ(atRadius->currentImpact(), 0.0f);
        expectPoint(*atRadius->animPos(), 2, 0, 0, 0);
        cube->lockColor(KUColor(0, 0, 0, 1));
        EXPECT_TRUE(atRadius->fixed());
        EXPECT_FALSE(cube->objectAtXYZ(0, 0, 3)->fixed());
        EXPECT_TRUE(cube->lockedDataInvalid());
        // Locked nodes are skipped by the edits.
        const _Point3D lockedAt = *next->animPos();
        cube->blackenPickedColor(KUColor(0, 0, 0, 1));
        expectPoint(*next->animPos(), lockedAt.x, lockedAt.y, lockedAt.z, 0);
        // A skipped node does not keep its old impact of 0.7071 but drops to 0, so the mask shows
        // what the latest edit reached.
        EXPECT_EQ(next->currentImpact(), 0.0f);
        // The top corner is reached like any other node; unlocking shows no lock.
        cube->lockColor(KUColor(1, 1, 1, 1));
        EXPECT_TRUE(cube->getCubes().back()->fixed());
        cube->unlockColors();
        const float* locked = cube->lockedFloatArray();
        for (int e = 0; e < 343; ++e)
            ASSERT_EQ(locked[4 * e + 1], locked[4 * e + 2]) << e;
        for (Object3D* n : cube->getCubes())
            ASSERT_FALSE(n->fixed());
        cube->revertCube();
        for (Object3D* n : cube->getCubes())
            expectPoint(*n->animPos(), n->pos()->x, n->pos()->y, n->pos()->z, 0);
    }
    {
        // Brightness with r = g = 0: only the distance along x counts.
        auto cube = rgbCube(7);
        cube->setModificationSensitivity(1.5f);
        cube->setModificationStrength(1);
        // The picked components go to x, y and z in their given order, unlike LUT colours, whose
        // blue lies on x.
        cube->brightenPickedColor(KUColor(0, 0, 1, 1)); // P = (0, 0, 6)
        for (Object3D* n : cube->getCubes()) {
            // The two node layers at x 0 and x 1 are reached, whatever their y and z, with impacts
            // cos(0°) = 1 and cos(60°) = 0.5.
            const bool near = n->pos()->x < 1.5f;
            ASSERT_EQ(n->currentImpact() > 0, near) << n->num();
            if (near) {
                ASSERT_NEAR(n->currentImpact(), std::cos(n->pos()->x / 1.5f * kPi / 2), 1e-6);
            }
        }
        // The amount goes onto x, positive for brighten.
        Object3D* n = cube->objectAtXYZ(3, 5, 0);
        const float divisor = ((1.5f - 1) * 0.5f + 1) / 3.8f;
        // The node rests at (0, 3, 5) and has impact 1, so it moves by about 0.0003.
        EXPECT_NEAR(n->animPos()->x, 0.02f * 1 * 1 / divisor * 0.05f * 0.1f * 1.0f, 1e-7);
        // Back to rest first, so that the sign of x below comes from the darkening alone.
        cube->revertCube();
        cube->darkenPickedColor(KUColor(0, 0, 1, 1));
        EXPECT_LT(n->animPos()->x, 0);
    }
    {
        // With r = g = 1 the plain distance counts, z wrapping round: a pick at z 0.5 reaches the
        // nodes at z 5.5 (dz 1, not 5).
        const float z = 0.5f / span;
        auto cube = rgbCube(7);
        cube->setModificationSensitivity(1.2f);
        cube->setModificationStrength(1);
        cube->saturatePickedColor(KUColor(1, 1, z, 1));                                                  // P = (6, 6, 0.5)
        EXPECT_NEAR(cube->objectAtXYZ(6, 0, 6)->currentImpact(), std::cos(0.5f / 1.2f * kPi / 2), 1e-6); // z 0
        // The node ends slightly above 6: current positions may leave the lattice's range and are
        // not clamped by the edit.
        EXPECT_NEAR(cube->objectAtXYZ(6, 0, 6)->animPos()->y,
                    6 + 0.02f * 0.05f * std::cos(0.5f / 1.2f * kPi / 2) * 3.8f / ((1.2f - 1) * 0.5f + 1), 1e-6);
        // Rest z 5.5 is no lattice point; put a node there to see the wrap.
        Object3D* far = cube->objectAtXYZ(6, 6, 6); // rest (6, 6, 6)
        far->pos()->z = 5.5f;
        cube->desaturatePickedColor(KUColor(1, 1, z, 1));
        // The current z is still 6 and only the rest z was moved, so the impact of cos(75°) shows
        // that reach is measured from rest positions.
        EXPECT_NEAR(far->currentImpact(), std::cos(1.0f / 1.2f * kPi / 2), 1e-6);
        // 4.5 apart directly and 6 − 4.5 = 1.5 round the end, which is still beyond the reach of
        // 1.2.
        EXPECT_EQ(cube->objectAtXYZ(6, 5, 6)->currentImpact(), 0.0f); // rest (6, 6, 5): dz 1.5
    }
    {
        // Contrast: increasing pushes away from the picked x, decreasing pulls towards it.
        auto cube = rgbCube(7);
        cube->setModificationSensitivity(3);
        cube->setModificationStrength(1);
        const KUColor pick(0.5, 0.5, 0.5, 1);         // P = (3, 3, 3)
        Object3D* below = cube->objectAtXYZ(3, 3, 2); // rest (2, 3, 3)
        Object3D* above = cube->objectAtXYZ(3, 3, 4); // rest (4, 3, 3)
        cube->increaseContrastForPickedColor(pick);
        EXPECT_LT(below->animPos()->x, 2);
        EXPECT_GT(above->animPos()->x, 4);
        cube->revertCube();
        cube->decreaseContrastForPickedColor(pick);
        EXPECT_GT(below->animPos()->x, 2);
        EXPECT_LT(above->animPos()->x, 4);
    }
    {
        // High quality: impacts change, positions do not, and the pull stays rest − current.
        auto cube = rgbCube(7);
        // In this mode moving nodes is left to the relaxation, so an edit must not write positions
        // itself.
        cube->setHighQuality(true);
        cube->setModificationSensitivity(2);
        cube->setModificationStrength(1);
        cube->getCubes()[10]->animPos()->y += 0.5f;
        cube->whitenPickedColor(KUColor(0, 0, 0, 1));
        EXPECT_GT(cube->objectAtXYZ(0, 0, 1)->currentImpact(), 0);
        expectPoint(*cube->objectAtXYZ(0, 0, 1)->animPos(), 1, 0, 0, 0);
        const float* a = cube->getCubes()[10]->externalAcceleration();
        // Node 10 rests at (3, 0, 1), about 3.16 from the pick and outside the reach of 2. Its
        // pull is just the way back from the 0.5 added above.
        EXPECT_EQ(a[1], -0.5f);
    }
}

// Picked components beyond 0 … 1 only move the picked point: the fall-off towards the darker
// and less saturated picks treats them as the edge of the range, so the nodes near the point are
// still reached and nothing turns into NaN.
TEST(KGLatticeEdits, ComponentsOutsideTheUnitRangeOnlyMoveThePickedPoint)
{
    auto cube = rgbCube(7);
    cube->setModificationSensitivity(5);
    cube->setModificationStrength(1);
    cube->brightenPickedColor(KUColor(1.2, 1.2, 0.5, 1)); // P = (7.2, 7.2, 3)
    int moved = 0;
    for (Object3D* n : cube->getCubes()) {
        const _Point3D p = *n->animPos();
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(n->currentImpact())) << n->num();
        moved += p.x != n->pos()->x;
    }
    // Guards against the loop passing because no node was reached at all.
    EXPECT_GT(moved, 0);
    EXPECT_GT(cube->objectAtXYZ(6, 3, 6)->currentImpact(), 0.0f); // rest (6, 6, 3)
}

TEST(KGLatticeEdits, BlendingAndCopyingBetweenLattices)
{
    auto a = rgbCube(3), b = rgbCube(3), c = rgbCube(3);
    a->getCubes()[4]->animPos()->x += 0.5f;
    b->getCubes()[4]->animPos()->y += 0.25f;
    c->getCubes()[4]->setSpring(1);
    a->addCube(b.get(), 1.0, c.get(), false, false);
    const _Point3D rest = *a->getCubes()[4]->pos();
    // The target gets b's position plus a's displacement from rest. Node 4 rests at (1, 0, 1) and
    // lands at (1.5, 0.25, 1).
    expectPoint(*c->getCubes()[4]->animPos(), rest.x + 0.5f, rest.y + 0.25f, rest.z);
    EXPECT_EQ(c->getCubes()[4]->spring(), 435.0f);
    for (std::size_t k = 0; k < 27; ++k)
        if (k != 4)
            expectPoint(*c->getCubes()[k]->animPos(), b->getCubes()[k]->animPos()->x, b->getCubes()[k]->animPos()->y,
                        b->getCubes()[k]->animPos()->z);

    // Hidden: a's own positions, weighted towards rest.
    a->addCube(b.get(), 0.5, c.get(), true, true);
    // b is left out here: half of a's displacement of 0.5 is 0.25 on x, and b's 0.25 on y does not
    // appear.
    expectPoint(*c->getCubes()[4]->animPos(), rest.x + 0.25f, rest.y, rest.z);
    EXPECT_TRUE(c->lutDataInvalid());

    // Copying: positions only, the target's buffers untouched; smaller targets are left alone.
    auto d = rgbCube(3);
    (void)d->lutFloatArray();
    a->copyAnimPosToCube(d.get());
    expectPoint(*d->getCubes()[4]->animPos(), rest.x + 0.5f, rest.y, rest.z);
    // The copy does not mark the target's LUT stale, so a caller that wants new colours must
    // invalidate it.
    EXPECT_FALSE(d->lutDataInvalid());
    auto small = rgbCube(2);
    a->copyAnimPosToCube(small.get());
    a->addCube(small.get(), 1.0, c.get(), false, false);
    a->addCube(b.get(), 1.0, small.get(), false, false);
    for (Object3D* n : small->getCubes())
        expectPoint(*n->animPos(), n->pos()->x, n->pos()->y, n->pos()->z, 0);
}

// ---- Relaxation and undo

class KGLatticeRelaxation : public testing::Test
{
protected:
    void TearDown() override
    {
        // setFunnyFlag overwrites these globals for all lattices. Left changed, they would spoil
        // the figures of later tests, which count on 4 × 3 + 2 × 8 = 28.
        damping = 8.0f;
        dampingEdge = 3.0f;
    }
    KPTestClock clock;
};

TEST_F(KGLatticeRelaxation, HighQualityOffOnlyTellsThatRenderingIsDone)
{
    auto cube = rgbCube(3);
    NotificationLog log(cube.get());
    cube->getCubes()[3]->animPos()->x += 1;
    EXPECT_EQ(cube->animateStep(), 0.0f);
    cube->updateCubePositions();
    EXPECT_EQ(log.names, QStringList{KGCubeRenderFinishedNotification});
    (void)cube->lutFloatArray();
    (void)cube->keyFloatArray();
    // The reads above made the buffers valid, so this update finds nothing to do and posts
    // nothing.
    cube->updateCubePositions();
    EXPECT_EQ(log.names.size(), 1);
    EXPECT_EQ(cube->threadRunning(), 0);
    EXPECT_EQ(clock.pendingCount(), 0);
    EXPECT_EQ(cube->getCubes()[3]->animPos()->x, cube->getCubes()[3]->pos()->x + 1);
}

TEST_F(KGLatticeRelaxation, OneDisplacedNodeSettlesInOneStep)
{
    auto cube = rgbCube(3);
    cube->setHighQuality(true);
    NotificationLog log(cube.get());
    EXPECT_EQ(cube->animateStep(), 0.0f) << "at rest";
    EXPECT_EQ(log.names, QStringList{KGCubeDataChangedNotification});

    Object3D* node = cube->getCubes()[13];
    const float restX = node->pos()->x;
    node->animPos()->x += 1.0f;
    cube->setAllDataInvalid();
    cube->updateCubePositions();
    EXPECT_NEAR(node->animPos()->x - restX, 0.9525f, 5e-5);
    EXPECT_NEAR(node->speed()[0], -0.7436f, 5e-5);
    // newPos holds the offset from which the last of the four sub-steps started, 0.97485, and not
    // the final 0.95247.
    expectPoint(*node->newPos(), restX + 0.974849f, node->pos()->y, node->pos()->z, 5e-5f);
    // The first entry belongs to the step at rest. The update then steps once and finds the motion
    // small enough, so it reports the render without a calculation change.
    EXPECT_EQ(log.names,
              (QStringList{KGCubeDataChangedNotification, KGCubeDataChangedNotification, KGCubeRenderFinishedNotification}));
    EXPECT_EQ(cube->threadRunning(), 0);
    EXPECT_FALSE(cube->calculating());
    EXPECT_EQ(clock.pendingCount(), 0);

    auto again = rgbCube(3);
    again->setHighQuality(true);
    again->getCubes()[13]->animPos()->x += 1.0f;
    const float measure = again->animateStep();
    EXPECT_NEAR(measure, 0.00088f, 5e-6);
    float offset = 1, v = 0;
    // 43.5 is the spring 435 over the mass 10. The measure equals one node's share although 26
    // others stand still, so it is not a mean over the lattice.
    EXPECT_NEAR(isolatedNodeStep(43.5f, 4 * 3.0f + 2 * 8.0f, offset, v), measure, 1e-7);
    EXPECT_NEAR(again->getCubes()[13]->animPos()->x - again->getCubes()[13]->pos()->x, offset, 1e-6);
}

TEST_F(KGLatticeRelaxation, AMovingLatticeRunsOneStepPerTurnUntilItSettles)
{
    auto cube = rgbCube(7);
    cube->setHighQuality(true);
    Object3D* locked = cube->getCubes()[0];
    locked->setFixed(true);
    locked->animPos()->x = 0.5f;
    for (Object3D* n : cube->getCubes())
        if (n != locked)
            n->animPos()->x += 1.0f;
    NotificationLog log(cube.get());
    // Takes one step at once, finds 342 nodes still moving and leaves the rest to a timer; that is
    // why a data change comes before the calculation change.
    cube->updateCubePositions();
    EXPECT_TRUE(cube->calculating());
    EXPECT_EQ(cube->threadRunning(), 1);
    EXPECT_EQ(log.names, (QStringList{KGCubeDataChangedNotification, KGCubeCalculationChangedNotification}));

    // An update during the run steps once and starts nothing.
    cube->setAllDataInvalid();
    cube->updateCubePositions();
    EXPECT_EQ(cube->threadRunning(), 1);
    EXPECT_EQ(clock.pendingCount(), 1);

    int steps = 0;
    // The limit of 1000 keeps a lattice that never settles from hanging the test; the check after
    // the loop then fails.
    while (cube->threadRunning() && steps < 1000) {
        const int before = log.count(KGCubeDataChangedNotification);
        clock.advance(0.001);
        ASSERT_EQ(log.count(KGCubeDataChangedNotification), before + 1) << "one step per turn";
        ++steps;
    }
    ASSERT_EQ(cube->threadRunning(), 0);
    EXPECT_GT(steps, 3);
    EXPECT_FALSE(cube->calculating());
    EXPECT_EQ(clock.pendingCount(), 0);
    // The run ends with the calculation change, its last step's data change and the render.
    ASSERT_GE(log.names.size(), 3);
    // Calculating is switched off before the last data change is posted, so a listener to that
    // change already finds the run ended.
    EXPECT_EQ(
        log.names.mid(log.names.size() - 3),
        (QStringList{KGCubeCalculationChangedNotification, KGCubeDataChangedNotification, KGCubeRenderFinishedNotification}));
    EXPECT_EQ(log.count(KGCubeRenderFinishedNotification), 1);
    EXPECT_EQ(log.count(KGCubeCalculationChangedNotification), 2);
    for (bool main : log.onMain)
        EXPECT_TRUE(main);
    EXPECT_EQ(locked->animPos()->x, 0.5f);
    EXPECT_EQ(locked->speed()[0], 0.0f);
    for (Object3D* n : cube->getCubes()) {
        if (n != locked) {
            // The run stops once the motion is small, not once the nodes are home, so a remaining
            // offset is expected.
            ASSERT_LT(std::fabs(n->animPos()->x - n->pos()->x), 0.15f) << "settled well below the displacement of 1";
        }
    }
}

TEST_F(KGLatticeRelaxation, SwitchingHighQualityOffEndsARun)
{
    auto cube = rgbCube(7);
    cube->setHighQuality(true);
    for (Object3D* n : cube->getCubes())
        n->animPos()->x += 1.0f;
    NotificationLog log(cube.get());
    cube->updateCubePositions();
    ASSERT_EQ(cube->threadRunning(), 1);
    cube->setHighQuality(false);
    // The switch is tested through the next timer turn, which has to end the run and report the
    // render without queuing another.
    clock.advance(0.001);
    EXPECT_EQ(cube->threadRunning(), 0);
    EXPECT_FALSE(cube->calculating());
    EXPECT_EQ(log.names.back(), KGCubeRenderFinishedNotification);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(KGLatticeRelaxation, TheFunnyPresetChangesEveryLatticesDamping)
{
    auto reference = rgbCube(3), other = rgbCube(3), funny = rgbCube(3);
    for (auto* cube : {reference.get(), other.get()}) {
        cube->setHighQuality(true);
        cube->getCubes()[13]->animPos()->x += 1.0f;
    }
    reference->animateStep();
    other->animateStep(); // the same before the preset
    EXPECT_EQ(reference->getCubes()[13]->animPos()->x, other->getCubes()[13]->animPos()->x);

    funny->setFunnyFlag();
    EXPECT_EQ(damping, 1.1f);
    EXPECT_EQ(dampingEdge, 10.0f);
    // Mass belongs to each lattice's nodes, so the preset changes it here alone, while the damping
    // globals set just above reach the other lattice too.
    EXPECT_EQ(funny->getCubes()[0]->mass(), 14.0f);
    EXPECT_EQ(other->getCubes()[0]->mass(), 10.0f);
    // Must clear the speed left by the first step as well as the positions, because the hand
    // calculation below starts from v = 0.
    other->revertCube();
    other->getCubes()[13]->animPos()->x += 1.0f;
    other->animateStep();
    float p = 1, v = 0;
    // The spring term stays at 435 / 10, as this lattice kept its mass; the damping is now 40 +
    // 2.2 = 42.2 instead of 28.
    isolatedNodeStep(43.5f, 4 * 10.0f + 2 * 1.1f, p, v);
    EXPECT_NEAR(other->getCubes()[13]->animPos()->x - other->getCubes()[13]->pos()->x, p, 1e-6);
    EXPECT_NEAR(other->getCubes()[13]->speed()[0], v, 1e-6);
    EXPECT_NE(other->getCubes()[13]->animPos()->x, reference->getCubes()[13]->animPos()->x);
}

TEST_F(KGLatticeRelaxation, MeanDisplacement)
{
    auto cube = rgbCube(3);
    cube->recalculateDiffs();
    EXPECT_EQ(cube->diffs(), 0.0);
    _Point3D* p = cube->getCubes()[8]->animPos();
    p->x += 1;
    p->y += 1;
    p->z += 1;
    cube->recalculateDiffs();
    // One node moved by 1 on three axes counts as 3, not as the length √3, and is divided by all
    // 27 nodes.
    EXPECT_NEAR(cube->diffs(), 3.0 / 27.0, 1e-12);
}

TEST_F(KGLatticeRelaxation, UndoPutsTheSavedPositionsBack)
{
    int alerts = 0;
    // The hook is shared by all lattices and refers to a local counter, so it has to be removed
    // before the test returns.
    KGCube::setAlertHook([&] { ++alerts; });
    for (bool highQuality : {false, true}) {
        SCOPED_TRACE(highQuality);
        auto cube = rgbCube(7);
        cube->setHighQuality(highQuality);
        cube->setModificationSensitivity(2);
        cube->setModificationStrength(1);
        // Displaced before saving, so that an undo which merely went back to rest would be caught.
        cube->getCubes()[30]->animPos()->z += 0.75f;
        cube->saveUndoData();
        std::vector<_Point3D> saved;
        for (Object3D* n : cube->getCubes())
            saved.push_back(*n->animPos());
        cube->blackenPickedColor(KUColor(0.5, 0.5, 0.5, 1));
        cube->getCubes()[30]->animPos()->z += 1.0f;
        cube->getCubes()[31]->speed()[1] = 2;
        (void)cube->lutFloatArray();
        (void)cube->keyFloatArray();
        cube->undoCube();
        for (std::size_t k = 0; k < saved.size(); ++k)
            expectPoint(*cube->getCubes()[k]->animPos(), saved[k].x, saved[k].y, saved[k].z, 0);
        // Undo also stops the motion; a speed left over would carry the node away from the
        // restored position at the next step.
        EXPECT_EQ(cube->getCubes()[31]->speed()[1], 0.0f);
        EXPECT_TRUE(cube->lutDataInvalid() && cube->keyDataInvalid());
        EXPECT_EQ(alerts, 0);
        EXPECT_FALSE(cube->hasUndoData());
    }

    // One level: the second of two saves is what comes back, and a second undo only alerts.
    auto cube = rgbCube(3);
    cube->getCubes()[2]->animPos()->x = 0.25f;
    cube->saveUndoData();
    cube->getCubes()[2]->animPos()->x = 0.5f;
    cube->saveUndoData();
    cube->getCubes()[2]->animPos()->x = 0.75f;
    cube->undoCube();
    EXPECT_EQ(cube->getCubes()[2]->animPos()->x, 0.5f);
    cube->getCubes()[2]->animPos()->x = 0.875f;
    cube->undoCube();
    // The undo without saved data leaves the position at 0.875 and raises the one alert.
    EXPECT_EQ(cube->getCubes()[2]->animPos()->x, 0.875f);
    EXPECT_EQ(alerts, 1);
    KGCube::setAlertHook(nullptr);
}

// The lattice connects no springs, but a filled slot takes part: a node whose upper x neighbour
// is pulled away follows it, and that neighbour is held back harder than a node alone.
TEST_F(KGLatticeRelaxation, FilledNeighbourSlotsPullOnBothNodes)
{
    auto linked = rgbCube(2), alone = rgbCube(2);
    for (auto* cube : {linked.get(), alone.get()}) {
        cube->setHighQuality(true);
        cube->objectAtXYZ(0, 0, 1)->animPos()->x += 0.5f; // rest (1, 0, 0)
    }
    Object3D* a = linked->objectAtXYZ(0, 0, 0);
    Object3D* b = linked->objectAtXYZ(0, 0, 1);
    // Both directions are filled by hand, since a link in one slot does not make the other node
    // aware of it.
    a->neighbours()[2] = b; // above on x
    b->neighbours()[4] = a; // below on x
    // Measured between current positions: b rests 1 away and was pulled 0.5 further.
    expectPoint(a->distanceToNeighbours(), 1.5f, 1, 1);
    linked->animateStep();
    alone->animateStep();
    EXPECT_GT(a->animPos()->x, 0.0f);
    EXPECT_GT(a->speed()[0], 0.0f);
    EXPECT_EQ(a->animPos()->y, 0.0f);
    // Without the link this node is at rest and feels no force, so the movement of its linked twin
    // comes from the neighbour slot alone.
    EXPECT_EQ(alone->objectAtXYZ(0, 0, 0)->animPos()->x, 0.0f);
    Object3D* bAlone = alone->objectAtXYZ(0, 0, 1);
    // Both speeds point back towards rest and are negative, so the smaller value is the faster
    // return.
    EXPECT_LT(b->speed()[0], bAlone->speed()[0]);
    EXPECT_LT(b->animPos()->x, bAlone->animPos()->x);
}
