#pragma once

#include "grading/model/lattice/Object3D.h"

#include <QByteArray>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class KPTimer;
class KUColor;

// Damping of the relaxation, shared by every lattice: along a node's own spring axis and
// towards a present neighbour, and across the other axes where a neighbour is missing.
extern float damping;
extern float dampingEdge;

inline const QString KGCubeRenderFinishedNotification = QStringLiteral("RenderFinished");
inline const QString KGCubeDataChangedNotification = QStringLiteral("DataChangedNotification");
inline const QString KGCubeCalculationChangedNotification = QStringLiteral("CalculationChangedNotification");

// A 3D LUT held as a cubic lattice of Object3D nodes: one node per lattice point, its rest
// position the input colour it stands for and its current position the output colour. The
// lattice turns the current positions into RGBA float data (a LUT, a key image, a locked
// image), looks colours up through it, writes and restores its state, carries the colour edits
// and, with high quality on, settles its nodes with a damped spring model.
//
// Node order visits a (outer), b, c (inner); node k stands at [a][b][c] of the index. The RGB
// lattice (type 0) rests node [a][b][c] at (c, a, b) with the colour (a, b, c) / (N − 1).
//
// Main thread only: a relaxation run steps from a timer on the main loop, one step per turn,
// so nodes, buffers and flags are never shared between threads. Notifications (object: the
// lattice) "CalculationChangedNotification" when calculating changes, "DataChangedNotification"
// after every step with high quality on, "RenderFinished" when an update finds nothing moving
// and when a run ends.
class KGCube
{
public:
    static constexpr int kMinimumSize = 2;
    static constexpr int kMaximumSize = 65;
    static constexpr float kSpring = 435.0f;
    static constexpr float kMass = 10.0f;
    static constexpr float kTimeStep = 0.0275f;
    static constexpr float kSpeedLimit = 10.4f;
    static constexpr float kRestThreshold = 0.005f;

    KGCube();
    ~KGCube();
    KGCube(const KGCube&) = delete;
    KGCube& operator=(const KGCube&) = delete;

    // The width serves for all three axes; false (the lattice stays empty) for widths below 2
    // or above 65, or on a second call. Types: 0 RGB, 1 HSV, any other builds every node at
    // the origin without colour.
    bool initWithSize3D(const _Size3D& size, std::int32_t type);
    // A built lattice, or null when the size is refused.
    static std::shared_ptr<KGCube> cubeWithSize(int width, std::int32_t type);

    // Sizes.
    qint64 cubeSize() const { return qint64(mWorldSize.width); }
    qint64 cubeSizeMinusOne() const { return qint64(mWorldSize.width - 1.0f); }
    float cubeSizeFloat() const { return mWorldSize.width; }
    float cubeSizeFloatMinusOne() const { return mWorldSize.width - 1.0f; }
    qint64 cubeElementsCount() const { return mElementsCount; }
    _Size3D worldSize() const { return mWorldSize; }
    std::int32_t cubeType() const { return mCubeType; }

    // The nodes in node order.
    const std::vector<Object3D*>& getCubes() const { return mObjectArray; }
    // The node at [a][b][c]; null outside the lattice.
    Object3D* objectAtXYZ(std::int32_t a, std::int32_t b, std::int32_t c) const;
    // The nodes by squared distance of their current position from the camera, farthest first.
    std::vector<Object3D*> getSortedCubesFromCamPosition(const _Point3D* camPosition) const;

    // The float buffers (cubeElementsCount × 4 floats, RGBA), recomputed first when invalid. The
    // byte views wrap the lattice's memory and stay valid until the next recomputation.
    const float* lutFloatArray();
    QByteArray lutFloatData();
    const float* keyFloatArray();
    QByteArray keyFloatData();
    const float* lockedFloatArray();
    QByteArray lockedFloatData();
    // setSerializedData: then updateCubePositions; false (nothing changed) for a wrong length.
    bool setLutFloatData(const QByteArray& data);

    // The colour through the lattice (each component clamped to 0 … 1, NaN as 0), alpha 1.0.
    KUColor transformedColor(const KUColor& color) const;

    // Per node in node order six floats: current position, then external acceleration (which
    // reads as rest − current).
    QByteArray serializedData();
    // With high quality on a record of six floats per node (the external accelerations are set
    // from the last three); off, RGBA LUT data of four floats per node in the lattice's own
    // order. False, and nothing changed, when the length is not cubeElementsCount × 24 (on) or
    // × 16 (off).
    bool setSerializedData(const QByteArray& data);
    // Marks the LUT and key buffers invalid.
    void setAllDataInvalid();

    bool lutDataInvalid() const { return mLutDataInvalid; }
    bool keyDataInvalid() const { return mKeyDataInvalid; }
    bool lockedDataInvalid() const { return mLockedDataInvalid; }

    // Settings.
    float modificationStrength() const { return mModificationStrength; }
    void setModificationStrength(float strength);
    float modificationSensitivity() const { return mModificationSensitivity; }
    void setModificationSensitivity(float sensitivity);
    std::int32_t keyerMode() const { return mKeyerMode; }
    void setKeyerMode(std::int32_t mode);
    float keyerAdjustment() const { return mKeyerAdjustment; }
    void setKeyerAdjustment(float adjustment);
    bool highQuality() const { return mHighQuality; }
    void setHighQuality(bool highQuality);
    bool showMask() const { return mShowMask; }
    // A change marks the key buffer invalid.
    void setShowMask(bool showMask);
    float hueFactor() const { return mHueFactor; }

    // Edits. Each reaches the nodes within the sensitivity around the picked colour, with a
    // cosine fall-off and the strength; they do not settle the lattice (updateCubePositions).
    void modifyPickedColor(const KUColor& picked, const QColor& target);
    void whitenPickedColor(const KUColor& picked);
    void blackenPickedColor(const KUColor& picked);
    void modifyBrightness(const KUColor& picked, bool negative);
    void brightenPickedColor(const KUColor& picked) { modifyBrightness(picked, false); }
    void darkenPickedColor(const KUColor& picked) { modifyBrightness(picked, true); }
    void modifySaturation(const KUColor& picked, bool negative);
    void saturatePickedColor(const KUColor& picked) { modifySaturation(picked, false); }
    void desaturatePickedColor(const KUColor& picked) { modifySaturation(picked, true); }
    void modifyContrast(const KUColor& picked, bool negative);
    void increaseContrastForPickedColor(const KUColor& picked) { modifyContrast(picked, false); }
    void decreaseContrastForPickedColor(const KUColor& picked) { modifyContrast(picked, true); }
    void modifyLocking(bool lock, const KUColor& picked);
    void lockColor(const KUColor& picked) { modifyLocking(true, picked); }
    void unlockColor(const KUColor& picked) { modifyLocking(false, picked); }
    void unlockColors();
    void resetCurrentImpact();
    void revertCube();
    // Blends the receiver's displacement (scaled by t) into C, on B's positions unless hide;
    // nothing when B or C has fewer nodes.
    void addCube(KGCube* b, double t, KGCube* c, bool immediateUpdate, bool hideUrCube);
    // Copies every current position into C's node of the same number; nothing when C has
    // fewer nodes.
    void copyAnimPosToCube(KGCube* c) const;

    // Relaxation. updateCubePositions runs one step and, while the lattice moves, a run of
    // steps on the main loop (one at a time); animateStep answers the motion measure, 0 with
    // high quality off, −1 when a run is to end.
    void updateCubePositions();
    float animateStep();
    void notifyRenderFinished();
    bool calculating() const { return mCalculating; }
    void setCalculating(bool calculating);
    std::int32_t threadRunning() const { return mThreadRunning; }
    bool directCall() const { return mDirectCall; }
    // Mass 14 and spring 435 for every node; damping 1.1 and dampingEdge 10 for every lattice.
    void setFunnyFlag();

    // Single-level undo: saveUndoData keeps serializedData; undoCube puts every node back to
    // the record's current positions (motion cleared) and drops the record, or calls the alert
    // hook when there is none.
    void saveUndoData();
    void undoCube();
    bool hasUndoData() const { return !mUndoData.isEmpty(); }

    void recalculateDiffs();
    double diffs() const { return mDiffs; }

    // What undoCube calls without a record (the user interface sets it to a beep).
    static void setAlertHook(std::function<void()> hook);

private:
    void build();
    // The common frame of the colour edits: distance(node) gives d, apply(node, impact) moves it.
    void colourEdit(const std::function<float(Object3D&)>& distance,
                    const std::function<void(Object3D&, float impact)>& apply);
    void displace(Object3D& node, const float displacement[3]) const;
    enum class ToneEdit { Brightness, Saturation, Contrast };
    void toneEdit(const KUColor& picked, bool negative, ToneEdit tone);
    float hueWrappedDistance(const Object3D& node, const float picked[3], float exponent, float r, float g) const;
    void stepRun();
    void endRun();
    int entryIndex(const Object3D& node) const;
    // The mean of the rest colour, for the key and locked images.
    float restGrey(const _Point3D& rest) const;

    std::int32_t mCubeType = 0;
    _Size3D mWorldSize{0, 0, 0};
    qint64 mElementsCount = 0;
    // The nodes themselves, in blocks, so that the per-node loops stay close in memory.
    std::deque<Object3D> mNodes;
    std::vector<Object3D*> mObjectArray;
    std::vector<float> mLutFloatData, mKeyFloatData, mLockedFloatData;
    float mModificationStrength = 0;
    float mModificationSensitivity = 0;
    std::int32_t mKeyerMode = 0;
    float mKeyerAdjustment = 0;
    bool mLutDataInvalid = true;
    bool mKeyDataInvalid = true;
    bool mLockedDataInvalid = true;
    bool mCalculating = false;
    bool mHighQuality = false;
    QByteArray mUndoData;
    bool mDirectCall = false;
    std::int32_t mThreadRunning = 0;
    float mHueFactor = 1.0f;
    bool mShowMask = false;
    double mDiffs = 0;
    std::shared_ptr<KPTimer> mRunTimer;
};
