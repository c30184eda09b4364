#pragma once

#include <QColor>
#include <cstdint>

// Plain value types shared by the lattice code.
struct _Point3D
{
    float x, y, z;
};

struct _Size3D
{
    float width, height, depth;
};

// One polygon of a shape: count vertex indices.
struct _Face3D
{
    std::int32_t count;
    std::int32_t* indices;
};

// A drawable shape. A node's box fills points (8), quads (6 of four corners) and normals (one
// per face); the counts and the placement fields are not read.
struct _Object3D
{
    std::int32_t verts, faces, norms;
    float pos_x, pos_y, pos_z;
    float rot_x, rot_y, rot_z;
    _Point3D* points;
    _Face3D** quads;
    _Point3D* normals;
};

_Point3D makePoint3D(float x, float y, float z);
// The unit box: corners 0 … 7, faces 0 … 5 with their normals.
_Object3D* newUnitBoxShape();
_Face3D* newFace3D(std::int32_t count);
void freeFace3D(_Face3D* face);
// Frees the six faces, the points, the face list, the normals and the shape.
void freeObjectShape(_Object3D* shape);

// What the lattice draws into: faces (a normal, then their corners) and lines, in the
// coordinates of the node's box. The view projects them; tests record them.
class KGLatticeSink
{
public:
    virtual ~KGLatticeSink();
    virtual void beginFace(const _Point3D& normal) = 0;
    virtual void vertex(const _Point3D& point) = 0;
    virtual void endFace() = 0;
    virtual void line(const _Point3D& from, const _Point3D& to) = 0;
};

// One node of the colour lattice (KGCube): a point mass with a rest position (the colour it
// stands for), a current position, velocity and accelerations for the relaxation, spring
// settings, six neighbour slots, a lock flag, the weight of the last edit, a display colour and
// a unit box to draw. The accessors hand out pointers into the node so that the lattice's loops
// work in place.
class Object3D
{
public:
    // Neighbour slots: 0 below on y, 5 above on y, 4 below on x, 2 above on x, 1 below on z,
    // 3 above on z.
    static constexpr int kNeighbourCount = 6;

    Object3D(_Point3D pos, std::int32_t num);
    Object3D(_Point3D pos, std::int32_t num, float mass);
    ~Object3D();
    Object3D(const Object3D&) = delete;
    Object3D& operator=(const Object3D&) = delete;

    _Point3D* pos() { return &mPos; }
    const _Point3D* pos() const { return &mPos; }
    _Point3D* animPos() { return &mAnimPos; }
    const _Point3D* animPos() const { return &mAnimPos; }
    _Point3D* newPos() { return &mNewPos; }
    float* speed() { return fSpeed; }
    float* acceleration() { return fAcceleration; }
    float* springLength() { return fspringLength; }
    Object3D** neighbours() { return aNeighbours; }
    // Every call first sets each component to rest − current, the pull back to rest; what a
    // caller writes through the pointer lasts until the next call.
    float* externalAcceleration();

    float mass() const { return fMass; }
    void setMass(float mass) { fMass = mass; }
    float spring() const { return mSpring; }
    void setSpring(float spring);
    void setSpringLength(float length);
    std::int32_t num() const { return iNum; }
    _Object3D* object() const { return oObject; }
    // Takes the shape and frees the previous one.
    void setObject(_Object3D* shape);
    // Takes the shape pointer and frees nothing.
    void setOObject(_Object3D* shape) { oObject = shape; }
    bool fixed() const { return mFixed; }
    // Locking clears the node's motion.
    void setFixed(bool fixed);
    float currentImpact() const { return mCurrentImpact; }
    void setCurrentImpact(float impact);
    QColor color() const { return oColor; }
    void setColor(const QColor& color) { oColor = color; }

    // Not locked.
    bool shallBeAffectedByAnimationClass() const { return !mFixed; }
    // Exchanges current and new position.
    void switchPos();
    // Per axis the mean distance to the present neighbours on it, at least 0.2; 1.0 without one.
    _Point3D distanceToNeighbours() const;
    // On some axis the current coordinate is exactly 0 (or 1) while the rest coordinate is not.
    bool isClipping() const;
    // Clears acceleration, external acceleration and all six speed components.
    void clearMotion();

    // The six faces back to front as seen from the eye (in the coordinates of the current
    // position).
    void drawFromDirection(const _Point3D* eye, KGLatticeSink& sink) const;
    // The six faces in the order 4, 3, 0, 5, 1, 2 whatever the eye.
    void drawWrongFromDirection(const _Point3D* eye, KGLatticeSink& sink) const;
    void draw(KGLatticeSink& sink) const;
    // A line from the box centre towards the rest position.
    void drawAcceleration(KGLatticeSink& sink);

    // The order in which drawFromDirection: emits the faces for an eye offset (eye − current).
    static const int* faceOrderForDirection(const _Point3D& d);

private:
    void init(_Point3D pos, std::int32_t num);
    void drawFaces(const int* order, KGLatticeSink& sink) const;

    _Point3D mPos;
    _Point3D mAnimPos;
    _Point3D mNewPos;
    Object3D* aNeighbours[kNeighbourCount];
    float fMass;
    float fspringLength[3];
    float mSpring = 0;
    float fSpeed[6];
    float fAcceleration[3];
    float fExternalAcceleration[3];
    std::int32_t iNum;
    _Object3D* oObject = nullptr;
    QColor oColor;
    bool mFixed = false;
    float mCurrentImpact = 0;
};
