/*
 * Builds, moves and draws one box-shaped node of a lattice and manages the heap memory of its
 * shape. Both constructors go through init, which gives the node its own unit box; setObject and
 * the destructor free that box again. A node holds a rest, a current and a next position:
 * switchPos trades the last two, while the pull, distance and clipping methods compare current
 * values with rest or neighbours. Drawing runs from draw to drawFromDirection, which turns the
 * signs of the eye offset into a face order, and drawFaces sends the faces to the sink in that
 * order.
 */
#include "grading/model/lattice/Object3D.h"

#include <algorithm>
#include <cmath>

KGLatticeSink::~KGLatticeSink() = default;

_Point3D makePoint3D(float x, float y, float z)
{
    return _Point3D{x, y, z};
}

_Face3D* newFace3D(std::int32_t count)
{
    auto* face = new _Face3D;
    face->count = count;
    // std::max keeps a negative count from becoming a huge size_t, and the trailing () zeroes the
    // indices until the caller fills them in.
    face->indices = new std::int32_t[std::size_t(std::max(count, 0))]();
    return face;
}

void freeFace3D(_Face3D* face)
{
    if (!face)
        return;
    delete[] face->indices;
    delete face;
}

_Object3D* newUnitBoxShape()
{
    static const _Point3D corners[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                        {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // By their corners, faces 4 and 2 lie at x = 0 and 1, faces 1 and 3 at y = 0 and 1, faces 0
    // and 5 at z = 0 and 1. The rows in faceOrderForDirection depend on this numbering.
    static const std::int32_t faces[6][4] = {{0, 1, 2, 3}, {0, 4, 5, 1}, {1, 5, 6, 2},
                                             {2, 3, 7, 6}, {4, 0, 3, 7}, {7, 6, 5, 4}};
    static const _Point3D normals[6] = {{0, -1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}};
    auto* shape = new _Object3D{};
    shape->points = new _Point3D[8];
    std::copy(corners, corners + 8, shape->points);
    shape->quads = new _Face3D*[6];
    shape->normals = new _Point3D[6];
    for (int f = 0; f < 6; ++f) {
        shape->quads[f] = newFace3D(4);
        std::copy(faces[f], faces[f] + 4, shape->quads[f]->indices);
        shape->normals[f] = normals[f];
    }
    return shape;
}

void freeObjectShape(_Object3D* shape)
{
    if (!shape)
        return;
    // The six is fixed here, so quads must have six entries; a null entry is fine because
    // freeFace3D accepts it.
    if (shape->quads)
        for (int f = 0; f < 6; ++f)
            freeFace3D(shape->quads[f]);
    delete[] shape->points;
    delete[] shape->quads;
    delete[] shape->normals;
    delete shape;
}

Object3D::Object3D(_Point3D pos, std::int32_t num)
{
    init(pos, num);
}

Object3D::Object3D(_Point3D pos, std::int32_t num, float mass)
{
    init(pos, num);
    fMass = mass;
}

// Fills the fields that have no default in the class. It overwrites oObject without freeing it, so
// it may run just once per node.
void Object3D::init(_Point3D pos, std::int32_t num)
{
    mPos = mAnimPos = mNewPos = pos;
    iNum = num;
    oObject = newUnitBoxShape();
    std::fill(aNeighbours, aNeighbours + kNeighbourCount, nullptr);
    std::fill(fspringLength, fspringLength + 3, 1.0f);
    fMass = 10.5f;
    clearMotion();
}

Object3D::~Object3D()
{
    freeObjectShape(oObject);
}

float* Object3D::externalAcceleration()
{
    fExternalAcceleration[0] = mPos.x - mAnimPos.x;
    fExternalAcceleration[1] = mPos.y - mAnimPos.y;
    fExternalAcceleration[2] = mPos.z - mAnimPos.z;
    return fExternalAcceleration;
}

void Object3D::setSpring(float spring)
{
    if (mSpring != spring)
        mSpring = spring;
}

void Object3D::setSpringLength(float length)
{
    std::fill(fspringLength, fspringLength + 3, length);
}

void Object3D::setObject(_Object3D* shape)
{
    // Without this test, setting the shape the node already has would free it and keep the
    // dangling pointer.
    if (shape == oObject)
        return;
    freeObjectShape(oObject);
    oObject = shape;
}

void Object3D::setFixed(bool fixed)
{
    if (mFixed == fixed)
        return;
    mFixed = fixed;
    if (fixed)
        clearMotion();
}

void Object3D::setCurrentImpact(float impact)
{
    if (mCurrentImpact != impact)
        mCurrentImpact = impact;
}

void Object3D::clearMotion()
{
    std::fill(fSpeed, fSpeed + 6, 0.0f);
    std::fill(fAcceleration, fAcceleration + 3, 0.0f);
    std::fill(fExternalAcceleration, fExternalAcceleration + 3, 0.0f);
}

void Object3D::switchPos()
{
    std::swap(mAnimPos, mNewPos);
}

_Point3D Object3D::distanceToNeighbours() const
{
    // Per axis: the slot below, the slot above, and the coordinate compared.
    struct Axis
    {
        int below, above;
        float _Point3D::*coordinate;
    };
    static const Axis axes[3] = {{4, 2, &_Point3D::x}, {0, 5, &_Point3D::y}, {1, 3, &_Point3D::z}};
    float result[3];
    for (int a = 0; a < 3; ++a) {
        float sum = 0;
        int present = 0;
        for (int slot : {axes[a].below, axes[a].above})
            if (const Object3D* n = aNeighbours[slot]) {
                sum += std::fabs(mAnimPos.*axes[a].coordinate - n->mAnimPos.*axes[a].coordinate);
                ++present;
            }
        // Neighbours 0.1 and 0.5 away give (0.1 + 0.5) / 2 = 0.3; a single one at 0.1 is raised to
        // 0.2. With none present the division by zero is skipped.
        result[a] = present ? std::max(sum / float(present), 0.2f) : 1.0f;
    }
    return _Point3D{result[0], result[1], result[2]};
}

bool Object3D::isClipping() const
{
    const float current[3] = {mAnimPos.x, mAnimPos.y, mAnimPos.z};
    const float rest[3] = {mPos.x, mPos.y, mPos.z};
    for (int a = 0; a < 3; ++a)
        if ((current[a] == 0.0f && rest[a] != 0.0f) || (current[a] == 1.0f && rest[a] != 1.0f))
            return true;
    return false;
}

const int* Object3D::faceOrderForDirection(const _Point3D& d)
{
    // Rows by the signs of d.x, d.z, d.y (positive first): the faces facing away come first.
    static const int orders[8][6] = {
        {4, 1, 0, 5, 3, 2}, // x > 0, z > 0, y > 0
        {4, 3, 0, 5, 1, 2}, // x > 0, z > 0, y < 0
        {4, 1, 5, 0, 3, 2}, // x > 0, z < 0, y > 0
        {4, 3, 5, 0, 1, 2}, // x > 0, z < 0, y < 0
        {2, 1, 0, 5, 3, 4}, // x < 0, z > 0, y > 0
        {2, 3, 0, 5, 1, 4}, // x < 0, z > 0, y < 0
        {2, 1, 5, 0, 3, 4}, // x < 0, z < 0, y > 0
        {2, 3, 5, 0, 1, 4}, // x < 0, z < 0, y < 0
    };
    static const int fallback[6] = {4, 3, 0, 5, 1, 2};
    // A zero or a NaN component compares neither above nor below zero.
    const auto sign = [](float v) { return v > 0 ? 0 : v < 0 ? 1 : -1; };
    const int sx = sign(d.x), sz = sign(d.z), sy = sign(d.y);
    // A −1 must not reach the index below: x > 0, z = 0, y > 0 would give 0 − 2 + 0 = −2, before
    // the table.
    if (sx < 0 || sz < 0 || sy < 0)
        return fallback;
    return orders[sx * 4 + sz * 2 + sy];
}

void Object3D::drawFaces(const int* order, KGLatticeSink& sink) const
{
    for (int i = 0; i < 6; ++i) {
        const int f = order[i];
        const _Face3D* face = oObject->quads[f];
        sink.beginFace(oObject->normals[f]);
        for (int c = 0; c < 4; ++c)
            sink.vertex(oObject->points[face->indices[c]]);
        sink.endFace();
    }
}

void Object3D::drawFromDirection(const _Point3D* eye, KGLatticeSink& sink) const
{
    const _Point3D d{eye->x - mAnimPos.x, eye->y - mAnimPos.y, eye->z - mAnimPos.z};
    drawFaces(faceOrderForDirection(d), sink);
}

void Object3D::drawWrongFromDirection(const _Point3D*, KGLatticeSink& sink) const
{
    static const int order[6] = {4, 3, 0, 5, 1, 2};
    drawFaces(order, sink);
}

void Object3D::draw(KGLatticeSink& sink) const
{
    // With the eye at the origin the offset is the negated position, so a node at (0.5, 0.5, 0.5)
    // takes the last row, and one with a coordinate of 0 takes the fallback.
    const _Point3D origin{0, 0, 0};
    drawFromDirection(&origin, sink);
}

void Object3D::drawAcceleration(KGLatticeSink& sink)
{
    // This call overwrites the stored external acceleration, which is why the method is not const.
    // Rest x 0.25 and current x 0.5 give −0.25, so the line ends at x = 0.25.
    const float* a = externalAcceleration();
    sink.line(_Point3D{0.5f, 0.5f, 0.5f}, _Point3D{0.5f + a[0], 0.5f + a[1], 0.5f + a[2]});
}
