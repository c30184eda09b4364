#pragma once

#include "platform/image/KPFilter.h"

// The built-in filters; the registry registers them by name.
class KPColorControlsFilter : public KPFilter
{
public:
    KPColorControlsFilter();
protected:
    std::shared_ptr<KPImage> makeOutputImage() const override;
};

class KPColorMatrixFilter : public KPFilter
{
public:
    KPColorMatrixFilter();
protected:
    std::shared_ptr<KPImage> makeOutputImage() const override;
};

class KPAffineTransformFilter : public KPFilter
{
public:
    KPAffineTransformFilter();
protected:
    std::shared_ptr<KPImage> makeOutputImage() const override;
};

class KPCropFilter : public KPFilter
{
public:
    KPCropFilter();
protected:
    std::shared_ptr<KPImage> makeOutputImage() const override;
};

// ASC CDL v1.2: slope, offset, clamp, power, saturation (Rec. 709 weights), clamp.
class KPCDLFilter : public KPFilter
{
public:
    KPCDLFilter();
protected:
    std::shared_ptr<KPImage> makeOutputImage() const override;
};

// A trilinear 3D look-up table: N³ entries of four floats, blue varying fastest.
class KPLUT3DFilter : public KPFilter
{
public:
    KPLUT3DFilter();
protected:
    std::shared_ptr<KPImage> makeOutputImage() const override;
private:
    mutable bool mReportedBadData = false;
};

// The video curve V(L) of the video maths per colour channel (alpha untouched): scene-linear
// pictures shown at video levels.
class KPVideoCurveFilter : public KPFilter
{
public:
    KPVideoCurveFilter();

protected:
    std::shared_ptr<KPImage> makeOutputImage() const override;
};
