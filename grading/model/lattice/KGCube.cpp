/*
 * Holds a cubic lattice of nodes, each with a fixed rest position and a movable current one, and
 * reads the colour transform from the difference between them. initWithSize3D() must succeed
 * first: it sizes the buffers and places the nodes on an RGB grid (type 0) or in an HSV cylinder
 * (type 1). The LUT, key and locked arrays are caches, rebuilt on request when their flag is set,
 * so code that moves nodes has to set the flags. Serialized records follow node order, while the
 * float arrays are indexed by rest position.
 */
#include "grading/model/lattice/KGCube.h"

#include "platform/core/KPTimer.h"
#include "utilities/colour/KUColorSpaceController.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// Hue (0 … 1), saturation and value of a colour; blue beats green beats red on ties, hue 0
// for equal channels.
void hsvFromRGB(float r, float g, float b, float& hue, float& saturation, float& value)
{
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    float h = 0;
    if (max != min) {
        // These tests run in turn without else, so a later channel overwrites an earlier one on a
        // tie. Only the red case can go negative: (1, 0, 0.5) gives −30 degrees, which becomes 330
        // and a hue of about 0.917.
        if (max == r)
            h = 60.0f * ((g - b) / (max - min));
        if (max == g)
            h = 60.0f * (2.0f + (b - r) / (max - min));
        if (max == b)
            h = 60.0f * (4.0f + (r - g) / (max - min));
    }
    if (h < 0)
        h += 360.0f;
    hue = h / 360.0f;
    // Black would divide by zero, so its saturation is set to 0.
    saturation = max == 0 ? 0.0f : (max - min) / max;
    value = max;
}

// Where an HSV colour stands in a lattice of n − 1 = span.
_Point3D hsvPosition(float hue, float saturation, float valueOnAxis, float span)
{
    // Hue is the angle and saturation the radius around the centre of the x/z plane, with value as
    // height. With span 16, hue 0 and saturation 1 give x = 8 and z = 16; saturation 0 gives 8 and
    // 8 for any hue.
    return _Point3D{(std::sin(kTwoPi * hue) * saturation * 0.5f + 0.5f) * span, valueOnAxis,
                    (std::cos(kTwoPi * hue) * saturation * 0.5f + 0.5f) * span};
}

std::function<void()>& alertHook()
{
    // One hook serves all cubes, and being local it exists before its first use, even during
    // static initialisation.
    static std::function<void()> hook;
    return hook;
}

} // namespace

float damping = 8.0f;
float dampingEdge = 3.0f;

KGCube::KGCube() = default;

KGCube::~KGCube()
{
    if (mRunTimer)
        mRunTimer->invalidate();
}

void KGCube::setAlertHook(std::function<void()> hook)
{
    alertHook() = std::move(hook);
}

bool KGCube::initWithSize3D(const _Size3D& size, std::int32_t type)
{
    // A lattice is built once, so a second call fails. The range test is written as a negated
    // "inside", which also refuses a NaN width.
    if (!mNodes.empty() || !(size.width >= float(kMinimumSize) && size.width <= float(kMaximumSize)))
        return false;
    // Only the width counts; height and depth are ignored and the lattice is always a cube. A
    // width of 17.9 gives 17 points a side, 4913 nodes and 19652 floats per array.
    const float width = std::floor(size.width);
    mWorldSize = _Size3D{width, width, width};
    mCubeType = type;
    mHueFactor = 1.0f;
    mThreadRunning = 0;
    mDirectCall = false;
    mElementsCount = qint64(width * width * width);
    mLutFloatData.assign(std::size_t(mElementsCount) * 4, 0.0f);
    mKeyFloatData.assign(std::size_t(mElementsCount) * 4, 0.0f);
    mLockedFloatData.assign(std::size_t(mElementsCount) * 4, 0.0f);
    mLutDataInvalid = mKeyDataInvalid = mLockedDataInvalid = true;
    build();
    mCalculating = false;
    mUndoData.clear();
    return true;
}

std::shared_ptr<KGCube> KGCube::cubeWithSize(int width, std::int32_t type)
{
    auto cube = std::make_shared<KGCube>();
    if (!cube->initWithSize3D(_Size3D{float(width), float(width), float(width)}, type))
        return nullptr;
    return cube;
}

void KGCube::build()
{
    const int n = int(cubeSize());
    const float span = cubeSizeFloatMinusOne();
    const float hf = mHueFactor;
    mObjectArray.reserve(std::size_t(mElementsCount));
    std::int32_t number = 0;
    // The last index runs fastest, which is the order objectAtXYZ() computes and the serialized
    // records follow. In the RGB lattice node [a][b][c] rests at x = c, y = a, z = b.
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            for (int c = 0; c < n; ++c) {
                _Point3D rest{0, 0, 0};
                QColor colour;
                const float r = float(a) / span, g = float(b) / span, bl = float(c) / span;
                if (mCubeType == 0) {
                    rest = _Point3D{float(c) * hf, float(a), float(b)};
                    colour = QColor::fromRgbF(r, g, bl, 0.5f);
                } else if (mCubeType == 1) {
                    float hue, saturation, value;
                    hsvFromRGB(r, g, bl, hue, saturation, value);
                    rest = hsvPosition(hue, saturation, value * hf * span, span);
                    colour = QColor::fromHsvF(hue, saturation, value, 0.5f);
                }
                Object3D& node = mNodes.emplace_back(rest, number++);
                node.setMass(kMass);
                node.setSpring(kSpring);
                node.setColor(colour);
                // The array keeps bare addresses into mNodes, so nodes must not be relocated or
                // removed while it is in use.
                mObjectArray.push_back(&node);
            }
}

Object3D* KGCube::objectAtXYZ(std::int32_t a, std::int32_t b, std::int32_t c) const
{
    const qint64 n = cubeSize();
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n)
        return nullptr;
    // With 17 points a side, [1][2][3] is node (1 * 17 + 2) * 17 + 3 = 326.
    return mObjectArray[std::size_t((qint64(a) * n + b) * n + c)];
}

std::vector<Object3D*> KGCube::getSortedCubesFromCamPosition(const _Point3D* cam) const
{
    // Squared distances are taken once before sorting, so the comparison stays consistent and
    // needs no square root. The farthest node comes first; equal distances have no fixed order.
    std::vector<std::pair<float, Object3D*>> keyed;
    keyed.reserve(mObjectArray.size());
    for (Object3D* node : mObjectArray) {
        const _Point3D* p = node->animPos();
        const float dx = p->x - cam->x, dy = p->y - cam->y, dz = p->z - cam->z;
        keyed.emplace_back(dx * dx + dy * dy + dz * dz, node);
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& l, const auto& r) { return l.first > r.first; });
    std::vector<Object3D*> sorted;
    sorted.reserve(keyed.size());
    for (const auto& entry : keyed)
        sorted.push_back(entry.second);
    return sorted;
}

int KGCube::entryIndex(const Object3D& node) const
{
    const float n = float(cubeSize());
    const _Point3D& rest = *node.pos();
    // Rest positions of the HSV lattice are not whole numbers: the entry is the truncated
    // index, kept inside the buffer.
    const int e = int(rest.x * n * n + rest.y * n + rest.z / mHueFactor);
    return std::clamp(e, 0, int(mElementsCount - 1)) * 4;
}

float KGCube::restGrey(const _Point3D& rest) const
{
    const float span = cubeSizeFloatMinusOne();
    // The mean of the three coordinates scaled to 0 … 1: with span 16 and hue factor 1, (16, 8, 0)
    // gives (0 + 0.5 + 1) / 3 = 0.5.
    return (rest.z / (span * mHueFactor) + rest.y / span + rest.x / span) / 3.0f;
}

const float* KGCube::lutFloatArray()
{
    if (mLutDataInvalid) {
        const float span = cubeSizeFloatMinusOne();
        for (Object3D* node : mObjectArray) {
            // The rest position chooses the entry and the current position gives its value, so a
            // moved node changes its colour but not its place. Red comes from z, green from y and
            // blue from x.
            float* entry = mLutFloatData.data() + entryIndex(*node);
            const _Point3D* p = node->animPos();
            entry[0] = p->z / (span * mHueFactor);
            entry[1] = p->y / span;
            entry[2] = p->x / span;
            entry[3] = 1.0f;
        }
        mLutDataInvalid = false;
    }
    return mLutFloatData.data();
}

const float* KGCube::keyFloatArray()
{
    // The key view shows either how far nodes have moved or, with the mask on, their impact over a
    // dim image of the lattice. It reads positions, fixed flags, impacts and the mask setting, and
    // is only as fresh as its flag.
    if (mKeyDataInvalid) {
        const float span = cubeSizeFloatMinusOne();
        const float hf = mHueFactor;
        for (Object3D* node : mObjectArray) {
            float* entry = mKeyFloatData.data() + entryIndex(*node);
            const _Point3D rest = *node->pos();
            const _Point3D current = *node->animPos();
            const float dx = std::fabs(current.x - rest.x), dy = std::fabs(current.y - rest.y),
                        dz = std::fabs(current.z - rest.z);
            float r, g, b;
            if (mCubeType == 0) {
                const float grey = restGrey(rest);
                // Impact saturates at about 0.417, where the factor 2.4 reaches 1.
                const float m = std::min(2.4f * node->currentImpact(), 1.0f);
                if (!mShowMask) {
                    // With span 16, grey 0.5 and a total shift of 2, this gives 0.1 + 2.16 * 2 /
                    // 16 = 0.37. Values are not clamped, so large shifts can exceed 1.
                    r = g = b = 0.2f * grey + 0.8f * 2.7f * (dz + dx + dy) / span;
                } else if (!node->fixed()) {
                    // Impact blends from the dim grey to the same grey raised by 0.8: for grey
                    // 0.5, from 0.1 to 0.9.
                    r = g = b = (0.2f * grey + 0.8f) * m + 0.2f * grey * (1.0f - m);
                } else {
                    r = (0.2f * grey + 0.8f) - 0.2f * grey * m;
                    g = b = 0.2f * grey * (1.0f - m);
                }
            } else {
                const float base = rest.x / span;
                const float m = node->currentImpact();
                if (!mShowMask) {
                    r = 0.5f;
                    g = 0.0f;
                    // Shifts are weighted by axis: the same distance counts 20 times as much along
                    // x as along y.
                    b = 0.2f * base + 0.6f * 0.8f * (dx / (0.15f * span) + dy / (3.0f * span) + dz / (2.0f * span * hf));
                } else if (!node->fixed()) {
                    r = g = 0.0f;
                    b = (0.2f * base + 0.8f) * m + 0.2f * base * (1.0f - m);
                } else {
                    r = 0.0f;
                    g = 1.0f;
                    b = 0.2f * base + 0.8f;
                }
            }
            entry[0] = r;
            entry[1] = g;
            entry[2] = b;
            entry[3] = 1.0f;
        }
        mKeyDataInvalid = false;
    }
    return mKeyFloatData.data();
}

const float* KGCube::lockedFloatArray()
{
    // This view depends on the rest positions and fixed flags alone, so moving nodes does not make
    // it stale.
    if (mLockedDataInvalid) {
        const float span = cubeSizeFloatMinusOne();
        for (Object3D* node : mObjectArray) {
            float* entry = mLockedFloatData.data() + entryIndex(*node);
            const _Point3D rest = *node->pos();
            const bool locked = node->fixed();
            if (mCubeType == 0) {
                const float grey = 0.2f * restGrey(rest);
                entry[0] = locked ? grey + 0.8f : grey;
                entry[1] = entry[2] = grey;
            } else {
                entry[0] = 0.0f;
                entry[1] = locked ? 1.0f : 0.0f;
                entry[2] = 0.2f * rest.x / span + (locked ? 0.8f : 0.0f);
            }
            entry[3] = 1.0f;
        }
        mLockedDataInvalid = false;
    }
    return mLockedFloatData.data();
}

QByteArray KGCube::lutFloatData()
{
    // The bytes are not copied: the result points into the cube's buffer, 16 bytes per entry. It
    // must not outlive the cube, and a later rebuild changes what it shows; take a deep copy to
    // keep it.
    return QByteArray::fromRawData(reinterpret_cast<const char*>(lutFloatArray()), qsizetype(mElementsCount * 16));
}

QByteArray KGCube::keyFloatData()
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(keyFloatArray()), qsizetype(mElementsCount * 16));
}

QByteArray KGCube::lockedFloatData()
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(lockedFloatArray()), qsizetype(mElementsCount * 16));
}

bool KGCube::setLutFloatData(const QByteArray& data)
{
    // The size accepted depends on the quality setting: for 17 points a side, 78608 bytes normally
    // and 117912 in high quality. Nothing is changed when the size is wrong.
    if (!setSerializedData(data))
        return false;
    updateCubePositions();
    return true;
}

KUColor KGCube::transformedColor(const KUColor& color) const
{
    if (mObjectArray.empty())
        return KUColor(0, 0, 0, 1.0);
    // NaN becomes 0 first, because clamp would let it through and converting it to an integer is
    // undefined.
    const auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    const double r = unit(color.red()), g = unit(color.green()), bl = unit(color.blue());
    const double span = cubeSizeFloatMinusOne();
    const auto cell = [&](double v) {
        qint64 index = qint64(v * span);
        // The top value has no cell above it, so it uses the last one: with span 16, an input of 1
        // gives index 16, moved to 15, and the upper corner then takes the full weight.
        return index >= cubeSizeMinusOne() ? cubeSizeMinusOne() - 1 : index;
    };
    const qint64 i = cell(r), j = cell(g), k = cell(bl);
    // Node [a][b][c] rests at (c, a, b) and the weights compare blue with x, green with y and
    // red with z, so the cell's corners are [j…j+1][i…i+1][k…k+1]: for a grey colour these are
    // the nodes [k…][j…][i…], and for any other colour the weights stay within 0 … 1.
    double sx = 0, sy = 0, sz = 0, w = 0;
    for (int da = 0; da < 2; ++da)
        for (int db = 0; db < 2; ++db)
            for (int dc = 0; dc < 2; ++dc) {
                Object3D* node = objectAtXYZ(std::int32_t(j + da), std::int32_t(i + db), std::int32_t(k + dc));
                const _Point3D rest = *node->pos();
                const _Point3D current = *node->animPos();
                // Trilinear weights: a corner counts less the farther its rest position is from
                // the input on each axis. The weighted current positions then give the output, so
                // an unmoved RGB lattice returns the clamped input.
                const double weight = (1.0 - std::fabs(bl * span - rest.x)) * (1.0 - std::fabs(g * span - rest.y)) *
                                      (1.0 - std::fabs(r * span - rest.z));
                sx += weight * current.x / span;
                sy += weight * current.y / span;
                sz += weight * current.z / span;
                w += weight;
            }
    // A zero or non-finite weight sum cannot be divided by, so the result is black.
    if (!(w != 0.0) || !std::isfinite(w))
        return KUColor(0, 0, 0, 1.0);
    return KUColor(sz / w, sy / w, sx / w, 1.0);
}

QByteArray KGCube::serializedData()
{
    // The buffer starts uninitialised and is filled completely: six floats for each node, current
    // position first, then external acceleration.
    QByteArray data(qsizetype(mElementsCount * 24), Qt::Uninitialized);
    auto* out = reinterpret_cast<float*>(data.data());
    for (Object3D* node : mObjectArray) {
        const _Point3D* p = node->animPos();
        const float* a = node->externalAcceleration();
        *out++ = p->x;
        *out++ = p->y;
        *out++ = p->z;
        *out++ = a[0];
        *out++ = a[1];
        *out++ = a[2];
    }
    return data;
}

bool KGCube::setSerializedData(const QByteArray& data)
{
    const int floatsPerNode = mHighQuality ? 6 : 4;
    if (mObjectArray.empty() || data.size() != qsizetype(mElementsCount * floatsPerNode * 4))
        return false;
    // The copy gives properly aligned floats, which the bytes of a QByteArray need not be.
    std::vector<float> values(std::size_t(mElementsCount) * floatsPerNode);
    std::memcpy(values.data(), data.constData(), std::size_t(data.size()));
    const float span = cubeSizeFloatMinusOne();
    const float* in = values.data();
    for (Object3D* node : mObjectArray) {
        // High-quality records supply only the external acceleration here, from their last three
        // floats. The other layout takes a colour from its first three floats and ignores the
        // fourth.
        if (mHighQuality) {
            float* a = node->externalAcceleration();
            std::copy(in + 3, in + 6, a);
        } else if (mCubeType == 1) {
            float hue, saturation, value;
            hsvFromRGB(in[0], in[1], in[2], hue, saturation, value);
            *node->animPos() = hsvPosition(hue, saturation, value * span, span);
        } else {
            *node->animPos() = _Point3D{in[2] * span, in[0] * span, in[1] * span};
        }
        // Leftover motion from before the load is cleared.
        std::fill(node->acceleration(), node->acceleration() + 3, 0.0f);
        std::fill(node->speed(), node->speed() + 3, 0.0f);
        *node->newPos() = *node->pos();
        in += floatsPerNode;
    }
    setAllDataInvalid();
    return true;
}

void KGCube::setAllDataInvalid()
{
    // The locked array keeps its flag, since current positions play no part in it.
    mLutDataInvalid = true;
    mKeyDataInvalid = true;
}

void KGCube::setModificationStrength(float strength)
{
    if (mModificationStrength != strength)
        mModificationStrength = strength;
}

void KGCube::setModificationSensitivity(float sensitivity)
{
    if (mModificationSensitivity != sensitivity)
        mModificationSensitivity = sensitivity;
}

void KGCube::setKeyerMode(std::int32_t mode)
{
    if (mKeyerMode != mode)
        mKeyerMode = mode;
}

void KGCube::setKeyerAdjustment(float adjustment)
{
    if (mKeyerAdjustment != adjustment)
        mKeyerAdjustment = adjustment;
}

void KGCube::setHighQuality(bool highQuality)
{
    // This also switches the record size setSerializedData() accepts, from four floats per node to
    // six.
    if (mHighQuality != highQuality)
        mHighQuality = highQuality;
}

void KGCube::setShowMask(bool showMask)
{
    if (mShowMask == showMask)
        return;
    mShowMask = showMask;
    // Only the key array reads the mask setting, so the others stay valid.
    mKeyDataInvalid = true;
}

void KGCube::saveUndoData()
{
    // There is one level of undo: each save replaces the record before it.
    mUndoData = serializedData();
}

void KGCube::undoCube()
{
    // Without a saved record the lattice is left alone and the hook, if set, is called.
    if (mUndoData.isEmpty()) {
        if (alertHook())
            alertHook()();
        return;
    }
    // The record holds six floats per node; its first three are the saved current position.
    // They go back whatever the quality setting, and the motion they had is not restored.
    const QByteArray record = std::exchange(mUndoData, QByteArray());
    // The record has already been taken out, so an undo works once per save, and one of the wrong
    // size is dropped.
    if (record.size() != qsizetype(mElementsCount * 24))
        return;
    std::vector<float> values(std::size_t(mElementsCount) * 6);
    std::memcpy(values.data(), record.constData(), std::size_t(record.size()));
    const float* in = values.data();
    for (Object3D* node : mObjectArray) {
        *node->animPos() = _Point3D{in[0], in[1], in[2]};
        *node->newPos() = *node->pos();
        node->clearMotion();
        in += 6;
    }
    setAllDataInvalid();
}

void KGCube::recalculateDiffs()
{
    // The result is the mean shift per node, adding the distances along the three axes: one node
    // moved by (1, 2, 0) among 4913 gives 3 / 4913. Summing in double limits rounding over many
    // nodes.
    double sum = 0;
    for (Object3D* node : mObjectArray) {
        const _Point3D rest = *node->pos();
        const _Point3D current = *node->animPos();
        sum += std::fabs(double(current.x) - rest.x) + std::fabs(double(current.y) - rest.y) +
               std::fabs(double(current.z) - rest.z);
    }
    mDiffs = mElementsCount ? sum / double(mElementsCount) : 0.0;
}
