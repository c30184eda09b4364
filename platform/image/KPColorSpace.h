#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class KPColorTransform;
class KPDisplayCurves;

// Rendering intents, as ICC numbers them.
enum class KPRenderingIntent { Perceptual = 0, RelativeColorimetric = 1, Saturation = 2, AbsoluteColorimetric = 3 };

// Flags of a colour transform, LittleCMS's own values: the alpha channel copied to the output
// (else a separate output's alpha is left unwritten), no cache of the last colour, no
// optimisation of the pipeline.
inline constexpr unsigned kKPColorTransformCopyAlpha = 0x04000000u;
inline constexpr unsigned kKPColorTransformNoCache = 0x0040u;
inline constexpr unsigned kKPColorTransformNoOptimize = 0x0100u;
inline constexpr unsigned kKPColorTransformDefaultFlags = kKPColorTransformCopyAlpha;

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
    // The profile in the file at path (opened by its UTF-8 form); null for a missing file or one
    // that is no valid RGB ICC profile.
    static std::shared_ptr<const KPColorSpace> withICCFile(const QString& path);

    QString name() const { return mName; }
    // The ICC form of the space.
    QByteArray iccData() const;
    // The red, green and blue primaries as CIE xy (x, y for each), from the profile's colorants.
    bool primaries(double out[6]) const;
    bool isEqual(const KPColorSpace& other) const;
    // A float RGBA transform (alpha kept with the default flags); null when LittleCMS cannot
    // make one.
    std::shared_ptr<const KPColorTransform> transformTo(const KPColorSpace& target,
                                                        KPRenderingIntent intent = KPRenderingIntent::RelativeColorimetric,
                                                        unsigned flags = kKPColorTransformDefaultFlags) const;
    // The display curves of the profile's 'vcgt' tag, or null when it has none.
    std::shared_ptr<const KPDisplayCurves> displayCurves() const;

    void* profileHandle() const { return mProfile; }

private:
    KPColorSpace(void* profile, const QString& name);
    // Takes over an opened profile (null for none): the space when it is RGB, else closed.
    static std::shared_ptr<const KPColorSpace> withRGBProfile(void* opened);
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
    // Null when LittleCMS cannot convert between the two profiles. Only the relative
    // colorimetric intent with the default flags runs as curves and matrix; everything else
    // is LittleCMS's own transform with that intent and those flags.
    static std::shared_ptr<const KPColorTransform> between(void* sourceProfile, void* targetProfile,
                                                           KPRenderingIntent intent = KPRenderingIntent::RelativeColorimetric,
                                                           unsigned flags = kKPColorTransformDefaultFlags);
    // In place over count RGBA float pixels.
    void apply(float* rgba, int count) const;
    // From one buffer of count RGBA float pixels into another; without the copy-alpha flag the
    // output's alpha is left as it was.
    void apply(const float* in, float* out, int count) const;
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

// A profile's display curves (the video card gamma of its 'vcgt' tag): one tone curve each for
// red, green and blue, evaluated by LittleCMS.
class KPDisplayCurves
{
public:
    ~KPDisplayCurves();
    KPDisplayCurves(const KPDisplayCurves&) = delete;
    KPDisplayCurves& operator=(const KPDisplayCurves&) = delete;
    // channel 0, 1 or 2.
    float value(int channel, float x) const;
    // Red, green and blue of count RGBA float pixels through their curves, from in to out (which
    // may be the same); the output's alpha is left as it was.
    void apply(const float* in, float* out, int count) const;

private:
    friend class KPColorSpace;
    KPDisplayCurves() = default;
    void* mCurves[3] = {};
};
