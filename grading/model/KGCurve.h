#pragma once

#include "grading/model/KGLookupTable.h"

#include <QByteArray>
#include <QVariantList>
#include <memory>

class KPImage;

// A grade's tone curve, applied to every colour channel, with the curve editor's control
// points. Its samples come as 4,096 unsigned 16-bit codes (0 … 4095 for 0.0 … 1.0; what the
// filter and image forms read) or as 32-bit floats evenly spaced over 0 … 1 (what the
// interpolation and the lattice read); the curve does not record which it holds.
class KGCurve : public KGLookupTable
{
    KP_OBJECT(KGCurve)
public:
    KGCurve() = default;
    KGCurve(const QByteArray& toneMapData, qint32 channelCount);
    ~KGCurve() override;

    qint32 toneMapChannelCount() const;
    void setToneMapChannelCount(qint32 count);
    QByteArray toneMapData() const;
    void setToneMapData(const QByteArray& data);
    QVariantList toneMapEditElements() const;
    void setToneMapEditElements(const QVariantList& elements);

    bool isEdited() const override;
    // Another curve with the same channel count and the same bytes (or both without data).
    bool isEqual(const KGLookupTable* other) const override;

    // 1,024 RGBA float entries (every fourth sample); empty unless one channel of 4,096 codes.
    QByteArray toneMapDataForFilter() const;
    // 4,096 RGBA float entries; empty unless one channel of 4,096 codes.
    QByteArray toneMapDataForImage() const;
    // The image data as a 64 × 64 float bitmap without colour space, sample i at row i / 64.
    std::shared_ptr<KPImage> toneMapLutImage() const;

    // Float samples: linear between neighbours; the position is clamped to 0 … 1, and fewer
    // than 2 samples answer 0.
    float interpolatedValueAtPosition(float position) const;
    // N³ entries applying the float curve to each channel, in the lattice order of KG3DLUT.
    QByteArray dataFor3DLUTofSize(qint64 size) const;

    QString description() const override;
    // The three properties by key; their setters announce on every set.
    QVariant valueForKey(const QString& key) const override;

private:
    mutable std::mutex mMutex;
    qint32 mChannelCount = 0;
    QByteArray mData;
    QVariantList mEditElements;
};
