#pragma once

#include "platform/core/KPObject.h"
#include "platform/image/KPImageTypes.h"

#include <QByteArray>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class KPColorSpace;
class KPImageNode;

// Pixel layouts of bitmaps and render buffers: straight (not premultiplied) RGBA.
enum class KPPixelFormat { RGBAf, RGBA8, RGBA16 };

// A rectangle of float RGBA pixels in image coordinates. Row py starts at
// data + (py - y) * rowStride floats; the stride may be negative (buffers stored top row first).
struct KPImageRegion
{
    float* data = nullptr;
    std::ptrdiff_t rowStride = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    float* row(int py) const { return data + std::ptrdiff_t(py - y) * rowStride; }
    float* pixel(int px, int py) const { return row(py) + std::ptrdiff_t(px - x) * 4; }
    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// One pixel in, one pixel out: applied in place to runs of pixels, fused with its neighbours.
class KPPointwiseKernel
{
public:
    virtual ~KPPointwiseKernel() = default;
    virtual void apply(float* rgba, int count) const = 0;
};

// A kernel that reads a neighbourhood: the region of interest says which input pixels an
// output rectangle needs.
class KPSamplingKernel
{
public:
    virtual ~KPSamplingKernel() = default;
    virtual KPRect outputExtent(const KPRect& inputExtent) const = 0;
    virtual KPRect regionOfInterest(const KPRect& outputRect) const = 0;
    // Fills every pixel of output from input (input covers the region of interest; pixels
    // outside the input image are transparent).
    virtual void apply(const KPImageRegion& input, const KPImageRegion& output) const = 0;
};

// The taps of one pixel of a resampling along a row: pixels first .. first + count - 1, with the
// weights from offset on in the resampling's list of weights.
struct KPImageRowTap
{
    int first = 0;
    int count = 0;
    int offset = 0;
};

// Pixels made on demand, a run of one row at a time (say, a decoded frame converted as it is
// read): an image over it costs no buffer of its own, and a render converts only the rows it
// reads, in the bands it renders on all cores. Called from several threads at once.
class KPImageRowSource
{
public:
    virtual ~KPImageRowSource() = default;
    // Pixels [x, x + count) of the row (0 is the top row) as straight float RGBA; the run lies
    // inside the image.
    virtual void readRow(int row, int x, int count, float* rgba) const = 0;
    // The row resampled horizontally: pixel i of rgba is the sum over k < taps[i].count of
    // weights[taps[i].offset + k] times pixel taps[i].first + k of the row, pixels outside
    // [low, high) left out. A source whose pixels are a linear function of its own samples can
    // resample those first; false, with nothing written, where it does not.
    virtual bool readResampledRow(int row, const KPImageRowTap* taps, int count, const float* weights, int low, int high,
                                  float* rgba) const
    {
        (void)row, (void)taps, (void)count, (void)weights, (void)low, (void)high, (void)rgba;
        return false;
    }
};

// One step of a recipe that is a chain over a single source (see KPImage::chainSteps).
struct KPImageStep
{
    enum class Kind { Pointwise, Crop, Transform };
    Kind kind = Kind::Pointwise;
    std::shared_ptr<const KPPointwiseKernel> kernel; // Pointwise
    KPRect rect;                                     // Crop: the extent kept
    KPAffineTransform transform;                     // Transform
};

// An immutable, lazy recipe of an image: bitmaps, kernels, crops and transforms with a finite
// extent (a constant colour has an infinite one). Nothing is computed until a context renders
// it; images share their inputs, and since an image can only be built from existing ones no
// graph can loop.
class KPImage : public KPObject
{
    KP_OBJECT(KPImage)
public:
    explicit KPImage(std::shared_ptr<const KPImageNode> node);
    ~KPImage() override;

    // Pixels stored top row first; the extent is (0, 0, width, height). Null for data too
    // short for the size given or an absurd size.
    static std::shared_ptr<KPImage> imageWithBitmap(const QByteArray& data, int width, int height, qsizetype bytesPerRow,
                                                    KPPixelFormat format,
                                                    std::shared_ptr<const KPColorSpace> colorSpace = nullptr);
    // The pixels of the source, top row first; the extent is (0, 0, width, height). Null for an
    // absurd size.
    static std::shared_ptr<KPImage> imageWithRowSource(std::shared_ptr<const KPImageRowSource> source, int width, int height,
                                                       std::shared_ptr<const KPColorSpace> colorSpace = nullptr);
    // The same with pixels made at the first render that reads them (say, a decoder of a small
    // file), called once from a rendering thread; pixels too short for the size render
    // transparent. Null for an absurd size.
    static std::shared_ptr<KPImage> imageWithBitmapProvider(std::function<QByteArray()> provider, int width, int height,
                                                            qsizetype bytesPerRow, KPPixelFormat format,
                                                            std::shared_ptr<const KPColorSpace> colorSpace = nullptr);
    // A constant colour of infinite extent.
    static std::shared_ptr<KPImage> imageWithColor(float red, float green, float blue, float alpha);

    KPRect extent() const;
    std::shared_ptr<const KPColorSpace> colorSpace() const;

    std::shared_ptr<KPImage> imageByCroppingToRect(const KPRect& rect) const;
    // Resampled at pixel centres; the extent is the transformed bounds. Scales, flips and moves
    // are bilinear where they enlarge and, where they shrink, cubic over every source pixel covered
    // (as swscale's bicubic); rotations and shears are bilinear. A transform after one that moves
    // whole pixels only (with crops between) is folded into it. A transform that cannot be inverted
    // gives an empty image.
    std::shared_ptr<KPImage> imageByApplyingTransform(const KPAffineTransform& transform) const;
    std::shared_ptr<KPImage> imageByApplyingPointwiseKernel(std::shared_ptr<const KPPointwiseKernel> kernel) const;
    std::shared_ptr<KPImage> imageByApplyingSamplingKernel(std::shared_ptr<const KPSamplingKernel> kernel) const;

    // The recipe as its source (a bitmap or a colour) and the pointwise kernels, crops and affine
    // transforms on it, source first; false (nothing set) when it holds any other step. A
    // renderer may reorder such a chain, say to resample before the colour steps.
    bool chainSteps(std::shared_ptr<KPImage>& source, std::vector<KPImageStep>& steps) const;

    const std::shared_ptr<const KPImageNode>& node() const { return mNode; }

private:
    std::shared_ptr<const KPImageNode> mNode;
};
