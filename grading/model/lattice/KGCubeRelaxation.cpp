// The lattice's relaxation: a damped spring model integrated in small steps, run one step per
// turn of the main loop while the lattice moves.
#include "grading/model/lattice/KGCube.h"

#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPTimer.h"

#include <algorithm>

namespace {

constexpr int kSubSteps = 4;
// The spring to rest across an axis whose neighbour is missing, as a share of the spring.
constexpr float kEdgeSpringFactor = 0.1f;

struct Slot
{
    int axis;   // 0 x, 1 y, 2 z
    bool above; // the neighbour's side on that axis
};
// In the order the forces are added: 0, 5, 4, 2, 1, 3.
constexpr int kSlotOrder[6] = {0, 5, 4, 2, 1, 3};
constexpr Slot kSlots[6] = {{1, false}, {2, false}, {0, true}, {2, true}, {0, false}, {1, true}};

float component(const _Point3D& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

float& component(_Point3D& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// A node without neighbours (every node the lattice builds): the slot table's terms summed by
// hand. On each axis the two own-axis slots leave −2 v × damping (their spring terms cancel)
// and the four others −4 ((p − rest) × ke + v × dampingEdge). Answers the node's share of the
// motion measure.
float stepAlone(Object3D& node, float ke, float dt)
{
    const _Point3D rest = *node.pos();
    float p[3] = {node.animPos()->x, node.animPos()->y, node.animPos()->z};
    const float r[3] = {rest.x, rest.y, rest.z};
    float* v = node.speed();
    float* previous = node.acceleration();
    float old[3] = {p[0], p[1], p[2]};
    float e = 0;
    for (int sub = 0; sub < kSubSteps; ++sub)
        for (int axis = 0; axis < 3; ++axis) {
            const float offset = p[axis] - r[axis];
            const float a = -offset - 4.0f * (offset * ke + v[axis] * dampingEdge) - 2.0f * v[axis] * damping;
            e += (v[axis] * dt) * (v[axis] * dt);
            old[axis] = p[axis];
            p[axis] += v[axis] * dt;
            v[axis] = std::clamp(v[axis] + (previous[axis] + a) * dt * 0.5f, -KGCube::kSpeedLimit, KGCube::kSpeedLimit);
            previous[axis] = a;
        }
    // As switching positions leaves them: the new one current, the one before it kept.
    *node.animPos() = _Point3D{p[0], p[1], p[2]};
    *node.newPos() = _Point3D{old[0], old[1], old[2]};
    return e;
}

} // namespace

float KGCube::animateStep()
{
    if (!mHighQuality)
        return 0.0f;
    const float dt = kTimeStep;
    float e = 0;
    for (Object3D* node : mObjectArray) {
        if (!node->shallBeAffectedByAnimationClass())
            continue;
        const float k = node->spring() / node->mass();
        const float ke = kEdgeSpringFactor * k;
        Object3D** neighbours = node->neighbours();
        if (std::none_of(neighbours, neighbours + Object3D::kNeighbourCount, [](Object3D* n) { return n; })) {
            e += stepAlone(*node, ke, dt);
            continue;
        }
        const float* lengths = node->springLength();
        float* v = node->speed();
        float* previous = node->acceleration();
        for (int sub = 0; sub < kSubSteps; ++sub) {
            const float* pull = node->externalAcceleration();
            float a[3] = {pull[0], pull[1], pull[2]};
            const _Point3D p = *node->animPos();
            const _Point3D rest = *node->pos();
            for (int slot : kSlotOrder) {
                const int own = kSlots[slot].axis;
                const bool above = kSlots[slot].above;
                if (Object3D* n = neighbours[slot]) {
                    const _Point3D np = *n->animPos();
                    const float* nv = n->speed();
                    for (int axis = 0; axis < 3; ++axis) {
                        const float dv = (v[axis] - nv[axis]) * damping;
                        if (axis != own)
                            a[axis] -= (component(p, axis) - component(np, axis)) * k + dv;
                        else if (above)
                            a[axis] += ((component(np, axis) - component(p, axis)) - n->springLength()[axis]) * k - dv;
                        else
                            a[axis] -= ((component(p, axis) - component(np, axis)) - lengths[axis]) * k + dv;
                    }
                } else {
                    for (int axis = 0; axis < 3; ++axis) {
                        if (axis != own)
                            a[axis] -= (component(p, axis) - component(rest, axis)) * ke + v[axis] * dampingEdge;
                        else if (above)
                            a[axis] += (1.0f - lengths[1]) * k - v[axis] * damping;
                        else
                            a[axis] -= (1.0f - lengths[1]) * k + v[axis] * damping;
                    }
                }
            }
            e += (v[0] * dt) * (v[0] * dt) + (v[1] * dt) * (v[1] * dt) + (v[2] * dt) * (v[2] * dt);
            _Point3D* next = node->newPos();
            for (int axis = 0; axis < 3; ++axis)
                component(*next, axis) = component(p, axis) + v[axis] * dt;
            node->switchPos();
            for (int axis = 0; axis < 3; ++axis) {
                v[axis] = std::clamp(v[axis] + (previous[axis] + a[axis]) * dt * 0.5f, -kSpeedLimit, kSpeedLimit);
                previous[axis] = a[axis];
            }
        }
    }
    if (e <= kRestThreshold)
        setCalculating(false);
    setAllDataInvalid();
    KPNotificationCenter::defaultCenter().post(KGCubeDataChangedNotification, this);
    if (!mCalculating && !mDirectCall && mThreadRunning != 0)
        return -1.0f;
    return e;
}

void KGCube::updateCubePositions()
{
    if (!mLutDataInvalid && !mKeyDataInvalid)
        return;
    mDirectCall = true;
    const float e = animateStep();
    if (e <= kRestThreshold) {
        notifyRenderFinished();
        return;
    }
    if (mCalculating)
        return; // the run under way carries on
    setCalculating(true);
    ++mThreadRunning;
    // One step per turn of the main loop; a test clock moves it a step per thousandth of a second.
    mRunTimer = KPTimer::scheduledTimerOnMainLoop(
        0.0, [this](KPTimer&) { stepRun(); }, QVariant(), true);
    if (!mRunTimer->isValid()) {
        // No main loop to run on: settle here.
        mRunTimer.reset();
        while (mThreadRunning > 0)
            stepRun();
    }
}

void KGCube::stepRun()
{
    if (!mHighQuality) {
        // Switched off while running: end the run and leave the flags idle.
        setCalculating(false);
        endRun();
        return;
    }
    mDirectCall = false;
    if (animateStep() == -1.0f)
        endRun();
}

void KGCube::endRun()
{
    if (mRunTimer) {
        mRunTimer->invalidate();
        mRunTimer.reset();
    }
    --mThreadRunning;
    notifyRenderFinished();
}

void KGCube::notifyRenderFinished()
{
    KPNotificationCenter::defaultCenter().post(KGCubeRenderFinishedNotification, this);
}

void KGCube::setCalculating(bool calculating)
{
    if (mCalculating == calculating)
        return;
    mCalculating = calculating;
    KPNotificationCenter::defaultCenter().post(KGCubeCalculationChangedNotification, this);
}

void KGCube::setFunnyFlag()
{
    for (Object3D* node : mObjectArray) {
        node->setMass(14.0f);
        node->setSpring(kSpring);
    }
    damping = 1.1f;
    dampingEdge = 10.0f;
    setAllDataInvalid();
}
