// The colour edits of the lattice: every edit reaches the nodes within the sensitivity around
// the picked colour with a cosine fall-off of the strength.
#include "grading/model/lattice/KGCube.h"

#include "utilities/colour/KUColorSpaceController.h"

#include <algorithm>
#include <cmath>

namespace {

// A quarter turn: the distance ratio d / s from 0 to 1 becomes an angle whose cosine falls from 1
// to 0.
constexpr float kHalfPi = 1.57079632679489661923f;

// The divisor of an edit's displacement for the sensitivity s.
float radiusDivisor(float s, float exponent)
{
    // A sensitivity of 1 gives 1 whatever the exponent; 3 gives 2 to the exponent, about 3.03 for
    // 1.6. The wider the reach, the less each node moves.
    return std::pow((s - 1.0f) * 0.5f + 1.0f, exponent);
}

} // namespace

void KGCube::resetCurrentImpact()
{
    for (Object3D* node : mObjectArray)
        node->setCurrentImpact(0.0f);
}

// The callbacks run before this returns and are not kept, so callers may capture their locals by
// reference.
void KGCube::colourEdit(const std::function<float(Object3D&)>& distance,
                        const std::function<void(Object3D&, float impact)>& apply)
{
    // Nodes this edit does not reach would otherwise still carry the impact of the one before.
    resetCurrentImpact();
    const float s = mModificationSensitivity;
    for (Object3D* node : mObjectArray) {
        const float d = distance(*node);
        // The strict comparison also guards the division: with a sensitivity of 0 no node passes.
        // At d = 0 the impact is 1, at half the sensitivity about 0.71.
        if (s > d && !node->fixed()) {
            const float impact = std::cos((d / s) * kHalfPi);
            node->setCurrentImpact(impact);
            apply(*node, impact);
        }
        // Applies to locked and unreached nodes too, so a spring changed elsewhere returns to the
        // default with any edit.
        node->setSpring(kSpring);
    }
    // updateCubePositions returns at once while both the LUT and key buffers are valid, so the
    // edit has to mark them before the caller settles the lattice.
    setAllDataInvalid();
}

// With high quality on the displacement goes into the external acceleration (which the next
// read sets back to rest − current); off, a fiftieth of it moves the node.
void KGCube::displace(Object3D& node, const float displacement[3]) const
{
    if (mHighQuality) {
        float* a = node.externalAcceleration();
        for (int axis = 0; axis < 3; ++axis)
            a[axis] += displacement[axis];
        return;
    }
    // The move takes effect here, as animateStep does nothing with high quality off: a
    // displacement of 5 shifts the node by 0.1 of a lattice step.
    _Point3D* p = node.animPos();
    p->x += displacement[0] * 0.02f;
    p->y += displacement[1] * 0.02f;
    p->z += displacement[2] * 0.02f;
}

void KGCube::modifyPickedColor(const KUColor& picked, const QColor& target)
{
    const float span = cubeSizeFloatMinusOne();
    // Blue goes on x, green on y and red on z, in lattice steps; toneEdit takes the components in
    // the opposite order.
    const _Point3D p{float(picked.blue()) * span, float(picked.green()) * span, float(picked.red()) * span};
    // Only the target goes through the power 1.8. With 33 nodes an axis, a component of 0.5 lands
    // at about 0.287 × 32 = 9.2, while 0 and 1 stay on the lattice's ends.
    const _Point3D t{std::pow(float(target.blueF()), 1.8f) * span, std::pow(float(target.greenF()), 1.8f) * span,
                     std::pow(float(target.redF()), 1.8f) * span};
    const float divisor = radiusDivisor(mModificationSensitivity, 1.6f) * 3.8f;
    const float strength = mModificationStrength;
    colourEdit(
        [&](Object3D& node) {
            // Reach is measured from the rest position, so repeated edits of one colour keep
            // hitting the same nodes however far these have moved.
            const _Point3D* rest = node.pos();
            return std::sqrt((rest->x - p.x) * (rest->x - p.x) + (rest->y - p.y) * (rest->y - p.y) +
                             (rest->z - p.z) * (rest->z - p.z));
        },
        [&](Object3D& node, float impact) {
            // The direction, by contrast, starts at the current position. It is normalised, so the
            // step depends on strength and impact but not on how far away the target is, and a
            // node nearer than its step passes beyond it.
            const _Point3D* current = node.animPos();
            float u[3] = {t.x - current->x, t.y - current->y, t.z - current->z};
            const float length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
            float displacement[3] = {0, 0, 0};
            // A node already on the target has no direction; dividing by its zero length would put
            // NaN into the lattice.
            if (length > 0)
                for (int axis = 0; axis < 3; ++axis)
                    displacement[axis] = strength * impact * (u[axis] / length) / divisor;
            displace(node, displacement);
        });
}

void KGCube::whitenPickedColor(const KUColor& picked)
{
    modifyPickedColor(picked, QColor::fromRgbF(1, 1, 1, 0));
}

void KGCube::blackenPickedColor(const KUColor& picked)
{
    modifyPickedColor(picked, QColor::fromRgbF(0, 0, 0, 0));
}

// The distance of brightness, saturation, contrast (and locking on the HSV lattice): z is a
// hue axis that wraps, and towards the darker and less saturated picks the distance shrinks to
// the plane or the axis distance.
float KGCube::hueWrappedDistance(const Object3D& node, const float picked[3], float exponent, float r, float g) const
{
    const _Point3D* rest = node.pos();
    const float axis = cubeSizeFloatMinusOne() * mHueFactor;
    float dz = std::fabs(rest->z - picked[2]);
    // The short way round the hue axis: on an axis of length 32, z = 30 and a pick at 2 are 28
    // apart directly but 4 across the wrap.
    if (dz > axis * 0.5f)
        dz = axis - dz;
    const float ddx = rest->x - picked[0], ddy = rest->y - picked[1];
    const float d3 = std::sqrt(ddx * ddx + ddy * ddy + dz * dz);
    const float d2 = std::sqrt(ddx * ddx + ddy * ddy);
    // Both differences below are at most zero, so min takes the stronger shortening. With offsets
    // 0, 3, 4 the full distance is 5: g = 0 with r = 1 leaves 3 (hue ignored), r = 0 leaves 0 (x
    // alone counts), and r = g = 1 keeps 5.
    const float dx = std::fabs(ddx);
    // Components above 1 would raise a negative base to a fractional power.
    return d3 + std::min((d2 - d3) * std::pow(std::max(1.0f - g, 0.0f), exponent),
                         (dx - d3) * std::pow(std::max(1.0f - r, 0.0f), exponent));
}

void KGCube::toneEdit(const KUColor& picked, bool negative, ToneEdit tone)
{
    const float span = cubeSizeFloatMinusOne();
    const float hf = mHueFactor;
    const float r = float(picked.red()), g = float(picked.green()), b = float(picked.blue());
    const float p[3] = {r * span, g * span, b * span * hf};
    // A small exponent shortens the distance over nearly the whole range, a large one only near
    // zero: at g = 0.5 the weight is about 0.87 for 0.2 but 0.13 for 2.9.
    const float exponent = tone == ToneEdit::Contrast ? 0.2f : 2.9f;
    const float divisor = radiusDivisor(mModificationSensitivity, tone == ToneEdit::Contrast ? 1.6f : 1.0f) / 3.8f;
    const float strength = mModificationStrength;
    const float sign = negative ? -1.0f : 1.0f;
    colourEdit([&](Object3D& node) { return hueWrappedDistance(node, p, exponent, r, g); },
               [&](Object3D& node, float impact) {
                   // For sensitivity 3, strength 10 and full impact, brightness and saturation
                   // divide by 2 / 3.8, which makes this about 0.95.
                   const float a0 = strength * impact / divisor * 0.05f;
                   float displacement[3] = {0, 0, 0};
                   switch (tone) {
                   case ToneEdit::Brightness:
                       // The two factors scale the step from 0.1 at r = g = 0 up to 6 at r = g =
                       // 1, so a pick without saturation still moves a little.
                       displacement[0] = sign * a0 * (0.9f * g + 0.1f) * (5.0f * r + 1.0f);
                       break;
                   case ToneEdit::Saturation:
                       displacement[1] = sign * a0 * hf * (0.9f * g + 0.1f);
                       break;
                   case ToneEdit::Contrast: {
                       const float a = a0 * (0.9f * g + 0.1f) * (5.0f * r + 1.0f);
                       // Taken from the current x, so earlier edits can change the side a node is
                       // on. With the pick at 16 and a node at 12, delta is 4: increasing lowers
                       // x, decreasing raises it. At delta 0 both raise it.
                       const float delta = p[0] - node.animPos()->x;
                       // Increasing moves the nodes away from the picked x, decreasing towards it.
                       const bool subtract = negative ? delta < 0 : delta > 0;
                       displacement[0] = subtract ? -a : a;
                       break;
                   }
                   }
                   displace(node, displacement);
               });
}

void KGCube::modifyBrightness(const KUColor& picked, bool negative)
{
    toneEdit(picked, negative, ToneEdit::Brightness);
}

void KGCube::modifySaturation(const KUColor& picked, bool negative)
{
    toneEdit(picked, negative, ToneEdit::Saturation);
}

void KGCube::modifyContrast(const KUColor& picked, bool negative)
{
    toneEdit(picked, negative, ToneEdit::Contrast);
}

void KGCube::modifyLocking(bool lock, const KUColor& picked)
{
    const float span = cubeSizeFloatMinusOne();
    const float r = float(picked.red()), g = float(picked.green()), b = float(picked.blue());
    const float rgbPick[3] = {b * span, g * span, r * span};
    const float hsvPick[3] = {r * span, g * span, b * span * mHueFactor};
    const float s = mModificationSensitivity;
    for (Object3D* node : mObjectArray) {
        float d;
        if (mCubeType == 1) {
            d = hueWrappedDistance(*node, hsvPick, 0.2f, r, g);
        } else {
            const _Point3D* rest = node->pos();
            d = std::sqrt((rest->x - rgbPick[0]) * (rest->x - rgbPick[0]) + (rest->y - rgbPick[1]) * (rest->y - rgbPick[1]) +
                          (rest->z - rgbPick[2]) * (rest->z - rgbPick[2]));
        }
        // Inclusive, unlike the colour edits: with sensitivity 0 a node exactly at the pick is
        // still locked or unlocked.
        if (s >= d)
            node->setFixed(lock);
    }
    // Locking moves no node, so the LUT and key buffers stay as they are.
    mLockedDataInvalid = true;
}

void KGCube::unlockColors()
{
    for (Object3D* node : mObjectArray)
        node->setFixed(false);
    mLockedDataInvalid = true;
}

void KGCube::revertCube()
{
    // The fixed flag is not consulted, so locked nodes return to rest as well. Both position slots
    // are set because the relaxation switches between them.
    for (Object3D* node : mObjectArray) {
        node->clearMotion();
        *node->animPos() = *node->pos();
        *node->newPos() = *node->pos();
    }
    setAllDataInvalid();
}

void KGCube::addCube(KGCube* b, double t, KGCube* c, bool immediateUpdate, bool hideUrCube)
{
    // Nodes are paired by number alone. A larger lattice passes this check, but its numbers stand
    // for other lattice points: node 2 is [0][1][0] at width 2 and [0][0][2] at width 3.
    if (!b || !c || b->cubeElementsCount() < cubeElementsCount() || c->cubeElementsCount() < cubeElementsCount())
        return;
    for (std::size_t k = 0; k < mObjectArray.size(); ++k) {
        Object3D* a = mObjectArray[k];
        Object3D* bn = b->mObjectArray[k];
        Object3D* cn = c->mObjectArray[k];
        if (mHighQuality) {
            const float* aa = a->externalAcceleration();
            // Copied before C is written, so that C may be the receiver or B itself.
            const double pull[3] = {aa[0], aa[1], aa[2]};
            double base[3] = {0, 0, 0};
            if (!hideUrCube) {
                const float* ba = bn->externalAcceleration();
                base[0] = ba[0];
                base[1] = ba[1];
                base[2] = ba[2];
            }
            float* ca = cn->externalAcceleration();
            for (int axis = 0; axis < 3; ++axis)
                ca[axis] = float(t * pull[axis] + base[axis]);
        } else {
            const _Point3D current = *a->animPos(), rest = *a->pos();
            _Point3D* target = cn->animPos();
            // Rest 10, current 14 and t = 0.5 give 12 here; in the other branch, with B's node at
            // 11, they give 13.
            if (hideUrCube) {
                target->x = float(t * current.x + (1.0 - t) * rest.x);
                target->y = float(t * current.y + (1.0 - t) * rest.y);
                target->z = float(t * current.z + (1.0 - t) * rest.z);
            } else {
                const _Point3D onto = *bn->animPos();
                target->x = float(t * (double(current.x) - rest.x) + onto.x);
                target->y = float(t * (double(current.y) - rest.y) + onto.y);
                target->z = float(t * (double(current.z) - rest.z) + onto.z);
            }
        }
        cn->setSpring(kSpring);
    }
    // Without an immediate update C's buffers keep their flags, so the caller has to invalidate
    // them before reading or settling C.
    if (immediateUpdate) {
        c->setAllDataInvalid();
        c->updateCubePositions();
    }
}

void KGCube::copyAnimPosToCube(KGCube* c) const
{
    if (!c || c->cubeElementsCount() < cubeElementsCount())
        return;
    // Only current positions are copied: C's rest positions, motion and buffer flags stay, so its
    // caller must call setAllDataInvalid for the buffers to follow.
    for (std::size_t k = 0; k < mObjectArray.size(); ++k)
        *c->mObjectArray[k]->animPos() = *mObjectArray[k]->animPos();
}
