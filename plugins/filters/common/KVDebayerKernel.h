#pragma once

// The debayers' sampling kernel: the mosaic is the red channel of the input, its first stored
// row the input's top row; the region of interest is the output grown by the method's reach.

#include "platform/image/KPDemosaic.h"
#include "platform/image/KPImage.h"

#include <QVariant>

class KVDebayerKernel final : public KPSamplingKernel
{
public:
    KVDebayerKernel(KPDemosaicMethod method, const KPRect& inputExtent, int redX, int redY);
    KPRect outputExtent(const KPRect& inputExtent) const override;
    KPRect regionOfInterest(const KPRect& outputRect) const override;
    void apply(const KPImageRegion& input, const KPImageRegion& output) const override;

private:
    KPDemosaicMethod mMethod;
    KPRect mExtent;
    int mRedX, mRedY;
};

// The (x, y) offsets of a pattern code in a table of three, or the first (logged) for others.
QVariantList kvDebayerPatternOffsets(const QVariant& pattern, const int (&offsets)[3][2]);
