#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class KPColorTransform;

// An RGB colour space over LittleCMS: sRGB, parametric spaces (primaries, white point and a
// gamma or linear transfer) or ICC data. Immutable and shareable across threads.
class KPColorSpace
{
public:
    ~KPColorSpace();
    KPColorSpace(const KPColorSpace&) = delete;
    KPColorSpace& operator=(const KPColorSpace&) = delete;

    static std::shared_ptr<const KPColorSpace> sRGB();
    // Primaries and white point as CIE xy; gamma 1 is linear.
    static std::shared_ptr<const KPColorSpace> parametric(const QString& name, const double primaries[6],
                                                          const double white[2], double gamma);
    // Null for data that is no valid RGB ICC profile.
    static std::shared_ptr<const KPColorSpace> withICCData(const QByteArray& data);

    QString name() const { return mName; }
    // The ICC form of the space.
    QByteArray iccData() const;
    // The red, green and blue primaries as CIE xy (x, y for each), from the profile's colorants.
    bool primaries(double out[6]) const;
    bool isEqual(const KPColorSpace& other) const;
    // A float RGBA transform (alpha kept); null when LittleCMS cannot make one.
    std::shared_ptr<const KPColorTransform> transformTo(const KPColorSpace& target) const;

    void* profileHandle() const { return mProfile; }

private:
    KPColorSpace(void* profile, const QString& name);
    void* mProfile;
    QString mName;
    QByteArray mICC;
};

// A conversion between two colour spaces over RGBA float pixels (alpha kept). Between two
// matrix-shaper profiles (every parametric and built-in space, and most RGB ICC data) it runs as
// curves, one 3 × 3 matrix and inverse curves, with each curve sampled once into tables over
// 2^-20 <= |x| < 16 that are indexed by the float's exponent and leading mantissa bits, so the
// error is relative to the value (below 2e-6 for gamma curves up to 2.6); other components take
// LittleCMS's curve itself. Any other pair runs through LittleCMS.
class KPColorTransform
{
public:
    ~KPColorTransform();
    KPColorTransform(const KPColorTransform&) = delete;
    KPColorTransform& operator=(const KPColorTransform&) = delete;
    // Null when LittleCMS cannot convert between the two profiles.
    static std::shared_ptr<const KPColorTransform> between(void* sourceProfile, void* targetProfile);
    // In place over count RGBA float pixels.
    void apply(float* rgba, int count) const;
    // True when the conversion runs as curves and matrix.
    bool isMatrixShaper() const { return !mHandle; }

private:
    struct Curve;
    KPColorTransform() = default;
    void* mHandle = nullptr;
    float mMatrix[9] = {};
    // Input curves, then output curves (the inverses of the target's), one per channel.
    std::unique_ptr<Curve> mCurves[6];
};
