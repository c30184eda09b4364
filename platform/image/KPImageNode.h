#pragma once

// The nodes behind KPImage: private to the image layer.

#include "platform/image/KPImage.h"

#include <vector>

// Whole-pixel rectangle.
struct KPPixelRect
{
    int x = 0, y = 0, width = 0, height = 0;
    bool isEmpty() const { return width <= 0 || height <= 0; }
    KPPixelRect intersected(const KPPixelRect& o) const;
};

// The pixels whose centres lie inside rect, limited to a sane range.
KPPixelRect kpPixelRectForExtent(const KPRect& rect);

class KPImageNode
{
public:
    enum class Kind { Bitmap, Color, Pointwise, Crop, Sampling };
    virtual ~KPImageNode() = default;
    virtual Kind kind() const = 0;
    KPRect extent;
    std::shared_ptr<const KPColorSpace> colorSpace;

    // Writes every pixel of the rectangle (transparent outside the extent). False when an
    // intermediate would be too large.
    virtual bool render(const KPPixelRect& rect, const KPImageRegion& out) const = 0;
    // Nodes that read one row span at a time (bitmaps, colours) fill it directly.
    virtual bool readsSpans() const { return false; }
    virtual void readSpan(int, int, int, float*) const {}
    // Row py resampled horizontally, as KPImageRowSource::readResampledRow; false when the node
    // cannot.
    virtual bool readResampledSpan(int, const KPImageRowTap*, int, const float*, int, int, float*) const { return false; }
};

// Fills a region's rows [x, x + count) of row py with zeros.
void kpClearSpan(float* pixels, int count);
void kpClearRegion(const KPImageRegion& out);
