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

class KPColorTransform
{
public:
    explicit KPColorTransform(void* handle) : mHandle(handle) {}
    ~KPColorTransform();
    KPColorTransform(const KPColorTransform&) = delete;
    KPColorTransform& operator=(const KPColorTransform&) = delete;
    // In place over count RGBA float pixels.
    void apply(float* rgba, int count) const;

private:
    void* mHandle;
};
