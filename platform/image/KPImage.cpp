/*
 * Describes images as chains of nodes that share their inputs, and computes pixels only when a
 * node is asked to render a rectangle. Each operation on an image wraps its node in a new one and
 * leaves the old image as it was. Rendering pulls from the outermost node inwards: pointwise runs
 * work in place in the output, crops narrow the request, and sampling nodes first render the input
 * they need into a buffer of their own. An affine resampling that follows a whole-pixel one is
 * folded into it, and chainSteps lists a chain as steps from the source outwards.
 */
#include "platform/image/KPImage.h"

#include "platform/image/KPImageNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

namespace {

// Pixels per block of a fused pointwise run: small enough to stay in the first-level cache.
constexpr int kImagePointwiseBlockPixels = 256;
// The largest intermediate a sampling node allocates for one band.
constexpr qint64 kImageMaxIntermediatePixels = qint64(1) << 25;
// Coordinates are checked or clamped against this before they become int, because converting a
// double outside the int range is undefined.
constexpr double kImagePixelCoordinateLimit = double(1 << 30);
constexpr int kImageMaxBitmapSide = 1 << 16;

int imageBytesPerPixel(KPPixelFormat format)
{
    switch (format) {
    case KPPixelFormat::RGBAf:
        return 16;
    case KPPixelFormat::RGBA16:
        return 8;
    case KPPixelFormat::RGBA8:
        break;
    }
    return 4;
}

// Rows are stored top first while py counts upwards, and reads outside the bitmap give transparent
// pixels. The bytes are either in data from the start or fetched from the provider.
class KPBitmapNode final : public KPImageNode
{
public:
    QByteArray data;
    int width = 0, height = 0;
    qsizetype bytesPerRow = 0;
    KPPixelFormat format = KPPixelFormat::RGBAf;
    // A lazy bitmap's pixels come from the provider at the first read, once; pixels too short
    // for the size read as transparent.
    std::function<QByteArray()> provider;
    mutable std::once_flag provided;
    mutable bool complete = true;

    const QByteArray& pixels() const
    {
        // Threads that read together wait for one provider call, and data and complete are set
        // before any of them goes on. A provider that read this same bitmap would wait for itself.
        if (provider)
            std::call_once(provided, [this] {
                auto* self = const_cast<KPBitmapNode*>(this);
                self->data = provider();
                // The last row needs no padding: 2 rows of 3 RGBA8 pixels at 16 bytes per row need
                // 16 + 12 = 28 bytes, not 32.
                complete = data.size() >= bytesPerRow * (height - 1) + width * imageBytesPerPixel(format);
            });
        return data;
    }

    Kind kind() const override { return Kind::Bitmap; }
    bool readsSpans() const override { return true; }
    void readSpan(int px, int py, int count, float* dst) const override
    {
        const QByteArray& bytes = pixels();
        if (py < 0 || py >= height || !complete) {
            kpClearSpan(dst, count);
            return;
        }
        // With width 10, px = -2 and count = 5, first is 0 and last is 3: two pixels are cleared
        // in front, three are written from dst + 8 on, and none are cleared behind.
        const int first = std::clamp(px, 0, width), last = std::clamp(px + count, 0, width);
        if (last <= first) {
            kpClearSpan(dst, count);
            return;
        }
        kpClearSpan(dst, first - px);
        kpClearSpan(dst + std::ptrdiff_t(last - px) * 4, px + count - last);
        // Row py = 0 is the last one in memory: with height 4 it starts at 3 * bytesPerRow.
        const char* row = bytes.constData() + qsizetype(height - 1 - py) * bytesPerRow;
        float* out = dst + std::ptrdiff_t(first - px) * 4;
        const int n = (last - first) * 4;
        switch (format) {
        case KPPixelFormat::RGBAf:
            std::memcpy(out, row + qsizetype(first) * 16, size_t(n) * sizeof(float));
            break;
        case KPPixelFormat::RGBA16: {
            // Integer codes are scaled to the range 0 to 1, while RGBAf values are copied as they
            // are and may lie outside it.
            const auto* in = reinterpret_cast<const quint16*>(row) + qsizetype(first) * 4;
            for (int i = 0; i < n; ++i)
                out[i] = float(in[i]) * (1.0f / 65535.0f);
            break;
        }
        case KPPixelFormat::RGBA8: {
            const auto* in = reinterpret_cast<const quint8*>(row) + qsizetype(first) * 4;
            for (int i = 0; i < n; ++i)
                out[i] = float(in[i]) * (1.0f / 255.0f);
            break;
        }
        }
    }
    bool render(const KPPixelRect& rect, const KPImageRegion& out) const override
    {
        for (int py = rect.y; py < rect.y + rect.height; ++py)
            readSpan(rect.x, py, rect.width, out.pixel(rect.x, py));
        return true;
    }
};

// Reading ignores the extent, which is infinite for images made by imageWithColor; a crop around
// the node gives the colour its edges.
class KPColorNode final : public KPImageNode
{
public:
    float rgba[4] = {0, 0, 0, 0};
    Kind kind() const override { return Kind::Color; }
    bool readsSpans() const override { return true; }
    void readSpan(int, int, int count, float* dst) const override
    {
        for (int i = 0; i < count; ++i)
            std::memcpy(dst + std::ptrdiff_t(i) * 4, rgba, sizeof(rgba));
    }
    bool render(const KPPixelRect& rect, const KPImageRegion& out) const override
    {
        for (int py = rect.y; py < rect.y + rect.height; ++py)
            readSpan(rect.x, py, rect.width, out.pixel(rect.x, py));
        return true;
    }
};

// The kernel must treat each pixel by itself, since render hands it pieces of rows and not whole
// pictures.
class KPPointwiseNode final : public KPImageNode
{
public:
    std::shared_ptr<const KPPointwiseKernel> kernel;
    std::shared_ptr<const KPImageNode> input;
    Kind kind() const override { return Kind::Pointwise; }

    bool render(const KPPixelRect& rect, const KPImageRegion& out) const override
    {
        // The run of pointwise nodes down to the first other node, applied innermost first.
        std::vector<const KPPointwiseKernel*> kernels;
        // For a bitmap followed by A and then B this collects B, A, and the reversal gives A, B.
        // The whole run then takes one walk over the rectangle and no intermediate buffer.
        const KPImageNode* leaf = this;
        while (leaf->kind() == Kind::Pointwise) {
            const auto* pointwise = static_cast<const KPPointwiseNode*>(leaf);
            kernels.push_back(pointwise->kernel.get());
            leaf = pointwise->input.get();
        }
        std::reverse(kernels.begin(), kernels.end());
        // A leaf that reads spans is read block by block, just before the kernels. Any other leaf
        // renders the whole rectangle into out first, and the kernels then work over it in place.
        const bool spans = leaf->readsSpans();
        if (!spans && !leaf->render(rect, out))
            return false;
        // A kernel can turn transparent pixels into visible ones, by adding an offset for
        // instance, so pixels outside the extent are cleared and kept from the kernels. One extent
        // serves the whole run, because a pointwise image takes over the extent of its input.
        const KPPixelRect inside = rect.intersected(kpPixelRectForExtent(extent));
        for (int py = rect.y; py < rect.y + rect.height; ++py) {
            float* row = out.pixel(rect.x, py);
            if (inside.isEmpty() || py < inside.y || py >= inside.y + inside.height) {
                kpClearSpan(row, rect.width);
                continue;
            }
            kpClearSpan(row, inside.x - rect.x);
            const int insideEnd = inside.x + inside.width;
            kpClearSpan(out.pixel(insideEnd, py), rect.x + rect.width - insideEnd);
            // A block is 256 pixels of 16 bytes, or 4 KiB. A row of 600 pixels is done as 256, 256
            // and 88.
            for (int px = inside.x; px < insideEnd; px += kImagePointwiseBlockPixels) {
                const int count = std::min(kImagePointwiseBlockPixels, insideEnd - px);
                float* block = out.pixel(px, py);
                if (spans)
                    leaf->readSpan(px, py, count, block);
                for (const auto* k : kernels)
                    k->apply(block, count);
            }
        }
        return true;
    }
};

class KPCropNode final : public KPImageNode
{
public:
    std::shared_ptr<const KPImageNode> input;
    Kind kind() const override { return Kind::Crop; }
    bool render(const KPPixelRect& rect, const KPImageRegion& out) const override
    {
        // The input is asked for the kept part alone, so everything else in rect must be cleared
        // here, or old contents of the output would show.
        const KPPixelRect inside = rect.intersected(kpPixelRectForExtent(extent));
        for (int py = rect.y; py < rect.y + rect.height; ++py) {
            if (inside.isEmpty() || py < inside.y || py >= inside.y + inside.height) {
                kpClearSpan(out.pixel(rect.x, py), rect.width);
                continue;
            }
            kpClearSpan(out.pixel(rect.x, py), inside.x - rect.x);
            const int insideEnd = inside.x + inside.width;
            kpClearSpan(out.pixel(insideEnd, py), rect.x + rect.width - insideEnd);
        }
        // With nothing inside, the cleared output is the full answer. The input is not rendered,
        // so a lazy bitmap below is not fetched for it.
        return inside.isEmpty() || input->render(inside, out);
    }
};

// The kernel may read other pixels than the one it writes, so its input must be complete in a
// separate buffer before apply starts.
class KPSamplingNode final : public KPImageNode
{
public:
    std::shared_ptr<const KPSamplingKernel> kernel;
    std::shared_ptr<const KPImageNode> input;
    Kind kind() const override { return Kind::Sampling; }
    bool render(const KPPixelRect& rect, const KPImageRegion& out) const override
    {
        const KPRect wanted{double(rect.x), double(rect.y), double(rect.width), double(rect.height)};
        KPRect roi = kernel->regionOfInterest(wanted).integral();
        // Pixels outside the input's extent are transparent: read only what exists.
        if (!input->extent.isInfinite())
            roi = roi.intersected(input->extent.integral());
        KPImageRegion in;
        std::vector<float> buffer;
        // When the request misses the input, in gets no buffer. The kernel still runs, so it must
        // accept that and write the transparent pixels itself.
        if (!roi.isEmpty()) {
            // The product is taken in double, where it cannot overflow as int would. The limit of
            // 2^25 pixels at 16 bytes is 512 MiB; a larger request returns false, which passes up
            // through the nodes above.
            if (roi.width * roi.height > double(kImageMaxIntermediatePixels) ||
                std::fabs(roi.x) > kImagePixelCoordinateLimit || std::fabs(roi.y) > kImagePixelCoordinateLimit)
                return false;
            in.x = int(roi.x);
            in.y = int(roi.y);
            in.width = int(roi.width);
            in.height = int(roi.height);
            buffer.resize(size_t(in.width) * size_t(in.height) * 4);
            in.data = buffer.data();
            // The stride counts floats, not bytes: four per pixel, with no padding.
            in.rowStride = std::ptrdiff_t(in.width) * 4;
            if (!input->render({in.x, in.y, in.width, in.height}, in))
                return false;
        }
        // The kernel fills its whole output region, so it gets a view cut to rect. The row stride
        // stays that of out, which keeps the rows in their places.
        KPImageRegion target = out;
        target.data = out.pixel(rect.x, rect.y);
        target.x = rect.x;
        target.y = rect.y;
        target.width = rect.width;
        target.height = rect.height;
        kernel->apply(in, target);
        return true;
    }
};

// Maps whole pixels onto whole pixels (flips, quarter turns, whole-pixel moves): resampling
// through it copies pixels, so it folds into a resampling after it without changing a value.
bool affineMovesWholePixels(const KPAffineTransform& t)
{
    // The tests are exact: a move by 3 pixels passes, while one by 3.5 fails the floor test and is
    // resampled.
    auto unit = [](double v) { return v == 0.0 || v == 1.0 || v == -1.0; };
    return unit(t.a) && unit(t.b) && unit(t.c) && unit(t.d) && std::fabs(t.determinant()) == 1.0 &&
           t.tx == std::floor(t.tx) && t.ty == std::floor(t.ty) && std::fabs(t.tx) < kImagePixelCoordinateLimit &&
           std::fabs(t.ty) < kImagePixelCoordinateLimit;
}

// Keys' cubic with a = -0.6 (swscale's default bicubic), support 2.
float affineCubic(double t)
{
    // The curve is 1 at 0, 0.575 at 0.5, 0 at 1, -0.075 at 1.5 and 0 from 2 on. Its negative part
    // sharpens, and lets results overshoot the range of the input.
    t = std::fabs(t);
    if (t < 1.0)
        return float((1.4 * t - 2.4) * t * t + 1.0);
    if (t < 2.0)
        return float(((-0.6 * t + 3.0) * t - 4.8) * t + 2.4);
    return 0.0f;
}

// The taps of one output pixel along one axis: source pixels first .. first + count - 1.
struct KPAffineTaps
{
    int first = 0;
    // A count of 0 marks an output pixel that stays transparent.
    int count = 0;
    int offset = 0; // into the weights
};

// Resampling through the inverse of a transform, sampling at pixel centres. Scales, flips and
// translations (no rotation or shear) are resampled separably: bilinear on an axis that is not
// shrunk, and on a shrunk axis the cubic widened by the shrink, as swscale does, so that a
// downscale filters every source pixel it covers; its weights are spread over the picture's own
// pixels only, so the scaled picture keeps full-strength edges (transparent beyond them). Other
// transforms are bilinear. Pixels outside the source, or outside its clip, are transparent.
class KPAffineKernel final : public KPSamplingKernel
{
public:
    // sourceExtent and clip are in the coordinates before the transform. The transform must have
    // an inverse; imageByApplyingTransform checks that first.
    KPAffineKernel(const KPAffineTransform& transform, const KPRect& sourceExtent, const KPRect& clip = KPRect::infinite())
        : mTransform(transform), mInverse(transform.inverted()), mClip(clip),
          mSeparable(transform.b == 0.0 && transform.c == 0.0), mWholePixels(affineMovesWholePixels(transform))
    {
        // A clip keeps the pixels whose centres lie inside it, as a crop does.
        if (!mClip.isInfinite()) {
            const KPPixelRect pixels = kpPixelRectForExtent(mClip);
            mClip = {double(pixels.x), double(pixels.y), double(pixels.width), double(pixels.height)};
        }
        // Source and clip together bound the taps, so a clipped picture gets the same
        // full-strength edges as one cropped beforehand. If the two leave an infinite area, there
        // are no bounds.
        const KPRect bounds = sourceExtent.intersected(mClip);
        mBounded = !bounds.isInfinite();
        if (mBounded)
            mBounds = kpPixelRectForExtent(bounds);
    }
    KPRect outputExtent(const KPRect& inputExtent) const override
    {
        return inputExtent.isInfinite() ? KPRect::infinite() : mTransform.mapRect(inputExtent);
    }
    const KPAffineTransform& transform() const { return mTransform; }
    const KPRect& clip() const { return mClip; }
    KPRect regionOfInterest(const KPRect& outputRect) const override
    {
        const KPRect mapped = mInverse.mapRect(outputRect);
        // Bilinear sampling needs one more pixel on each side. The cubic reaches 2 / |a| source
        // pixels: at a = 0.25 that is 8, and the margin becomes 9. With a smaller margin the outer
        // taps would find no pixels and their share would be lost.
        double marginX = 1.0, marginY = 1.0;
        if (mSeparable) {
            marginX = std::fabs(mTransform.a) < 1.0 ? std::ceil(2.0 / std::fabs(mTransform.a)) + 1.0 : 1.0;
            marginY = std::fabs(mTransform.d) < 1.0 ? std::ceil(2.0 / std::fabs(mTransform.d)) + 1.0 : 1.0;
        }
        const KPRect roi{mapped.x - marginX, mapped.y - marginY, mapped.width + 2.0 * marginX, mapped.height + 2.0 * marginY};
        // Pixels outside the clip are not requested, and apply takes what its input lacks as
        // transparent. The clip must lie on whole pixels for this, because the region is widened
        // to whole pixels before it is rendered.
        return mClip.isInfinite() ? roi : roi.intersected(mClip);
    }
    void apply(const KPImageRegion& input, const KPImageRegion& output) const override
    {
        // Tested first, because a flip is separable too and would otherwise take the slower path.
        if (mWholePixels)
            applyWholePixels(input, output);
        else if (mSeparable)
            applySeparable(input, output);
        else
            applyBilinear(input, output);
    }

private:
    // The taps of count output pixels from first along one axis: output centre p + 0.5 maps to
    // source position (p + 0.5) * inverseScale + inverseOffset; source pixels lie in [low, high).
    static void axisTaps(int first, int count, double inverseScale, double inverseOffset, int low, int high, bool bounded,
                         std::vector<KPAffineTaps>& taps, std::vector<float>& weights)
    {
        // Each tap starts with count 0, so a continue before the count is set leaves its output
        // pixel transparent.
        taps.assign(size_t(count), {});
        weights.clear();
        const double shrink = std::fabs(inverseScale); // source pixels per output pixel
        for (int i = 0; i < count; ++i) {
            const double u = (first + i + 0.5) * inverseScale + inverseOffset;
            KPAffineTaps& tap = taps[size_t(i)];
            tap.offset = int(weights.size());
            if (!std::isfinite(u) || std::fabs(u) > kImagePixelCoordinateLimit)
                continue;
            const double centre = u - 0.5;
            // With inverseScale 1 and inverseOffset 0.25, pixel 0 has u = 0.75 and centre 0.25:
            // taps 0 and 1 with weights 0.75 and 0.25. These taps are not held to the bounds, so
            // an edge blends into the transparency beyond it.
            if (shrink <= 1.0) {
                const double floor = std::floor(centre);
                const float f = float(centre - floor);
                tap.first = int(floor);
                tap.count = 2;
                weights.push_back(1.0f - f);
                weights.push_back(f);
                continue;
            }
            // A shrunk axis: an output centre outside the picture stays transparent.
            if (bounded && (u < low || u >= high))
                continue;
            const double radius = 2.0 * shrink;
            // At inverseScale 2 and offset 0, pixel 1 has u = 3, centre 2.5 and radius 4, so the
            // taps run from -1 to 6. With low = 0 the tap at -1 is dropped and 0 to 6 remain.
            int from = int(std::ceil(centre - radius)), to = int(std::floor(centre + radius));
            if (bounded) {
                from = std::max(from, low);
                to = std::min(to, high - 1);
            }
            // Dividing by the sum of the kept weights makes them add up to 1, so a flat colour
            // stays flat up to the edge, whichever taps were dropped.
            double sum = 0.0;
            for (int k = from; k <= to; ++k)
                sum += affineCubic((k - centre) / shrink);
            // A sum near zero would blow up the division, and the negated test turns away NaN as
            // well.
            if (to < from || !(sum > 1e-6))
                continue;
            tap.first = from;
            tap.count = to - from + 1;
            for (int k = from; k <= to; ++k)
                weights.push_back(float(affineCubic((k - centre) / shrink) / sum));
        }
    }

    // Each output pixel is one source pixel: copied.
    void applyWholePixels(const KPImageRegion& input, const KPImageRegion& output) const
    {
        const int ia = int(mInverse.a), ib = int(mInverse.b), ic = int(mInverse.c), id = int(mInverse.d);
        // The half accounts for pixel centres. A flip of a 4-pixel row has inverse a = -1 and tx =
        // 4, so ox = floor(-0.5 + 4) = 3: output 0 copies source 3, and output 3 copies source 0.
        const int ox = int(std::floor(0.5 * (mInverse.a + mInverse.c) + mInverse.tx));
        const int oy = int(std::floor(0.5 * (mInverse.b + mInverse.d) + mInverse.ty));
        for (int py = output.y; py < output.y + output.height; ++py) {
            float* dst = output.pixel(output.x, py);
            // One step right in the output moves the source by (ia, ib), so the loop adds these
            // instead of mapping each pixel.
            int sx = ia * output.x + ic * py + ox, sy = ib * output.x + id * py + oy;
            for (int i = 0; i < output.width; ++i, dst += 4, sx += ia, sy += ib) {
                if (input.data && input.contains(sx, sy))
                    std::memcpy(dst, input.pixel(sx, sy), 4 * sizeof(float));
                else
                    kpClearSpan(dst, 1);
            }
        }
    }

    void applySeparable(const KPImageRegion& input, const KPImageRegion& output) const
    {
        std::vector<KPAffineTaps> columns, rows;
        std::vector<float> columnWeights, rowWeights;
        const int lowX = mBounded ? mBounds.x : 0, highX = mBounded ? mBounds.x + mBounds.width : 0;
        const int lowY = mBounded ? mBounds.y : 0, highY = mBounded ? mBounds.y + mBounds.height : 0;
        // Without rotation or shear a source column depends on the output column alone, and a
        // source row on the output row, so one table per axis serves the whole region.
        axisTaps(output.x, output.width, mInverse.a, mInverse.tx, lowX, highX, mBounded, columns, columnWeights);
        axisTaps(output.y, output.height, mInverse.d, mInverse.ty, lowY, highY, mBounded, rows, rowWeights);
        if (!input.data || input.width <= 0 || input.height <= 0) {
            kpClearRegion(output);
            return;
        }
        // Horizontal pass over every input row, then the vertical pass into the output.
        const int width = output.width;
        // As wide as the output and as high as the input, so that the vertical pass can mix
        // finished rows. The taps of the two axes are thus applied one after the other, not in
        // every combination.
        std::vector<float> horizontal(size_t(width) * size_t(input.height) * 4);
        for (int r = 0; r < input.height; ++r) {
            const float* source = input.row(input.y + r);
            float* dst = horizontal.data() + size_t(r) * size_t(width) * 4;
            for (int i = 0; i < width; ++i, dst += 4) {
                const KPAffineTaps& tap = columns[size_t(i)];
                float sum[4] = {0, 0, 0, 0};
                const float* w = columnWeights.data() + tap.offset;
                for (int k = 0; k < tap.count; ++k) {
                    // Taps are in image coordinates while input holds just the region of interest,
                    // so they are shifted by its origin. A tap outside adds nothing, as a
                    // transparent pixel would.
                    const int px = tap.first + k - input.x;
                    if (px < 0 || px >= input.width)
                        continue;
                    const float* p = source + std::ptrdiff_t(px) * 4;
                    for (int c = 0; c < 4; ++c)
                        sum[c] += w[k] * p[c];
                }
                std::memcpy(dst, sum, sizeof(sum));
            }
        }
        for (int j = 0; j < output.height; ++j) {
            float* dst = output.pixel(output.x, output.y + j);
            const KPAffineTaps& tap = rows[size_t(j)];
            // The rows are added up in dst, so it must start at zero. An output row without taps
            // stays that way.
            kpClearSpan(dst, width);
            const float* w = rowWeights.data() + tap.offset;
            for (int k = 0; k < tap.count; ++k) {
                const int py = tap.first + k - input.y;
                // A weight is zero when a bilinear position falls right on a source row, and
                // skipping it saves the work of a full row.
                if (py < 0 || py >= input.height || w[k] == 0.0f)
                    continue;
                const float weight = w[k];
                const float* src = horizontal.data() + size_t(py) * size_t(width) * 4;
                for (int i = 0; i < width * 4; ++i)
                    dst[i] += weight * src[i];
            }
        }
    }

    void applyBilinear(const KPImageRegion& input, const KPImageRegion& output) const
    {
        static const float kAffineTransparent[4] = {0, 0, 0, 0};
        // Missing neighbours come from one shared transparent pixel, so the blend below needs no
        // special case at the edges.
        auto fetch = [&input](int px, int py) -> const float* {
            return input.data && input.contains(px, py) ? input.pixel(px, py) : kAffineTransparent;
        };
        for (int py = output.y; py < output.y + output.height; ++py) {
            float* row = output.pixel(output.x, py);
            for (int i = 0; i < output.width; ++i) {
                double u, v;
                mInverse.map(output.x + i + 0.5, py + 0.5, u, v);
                // Pixel values sit at centres, so half a pixel comes off: u = 1.75 gives sx =
                // 1.25, x0 = 1 and fx = 0.25, which is three parts of pixel 1 and one part of
                // pixel 2.
                const double sx = u - 0.5, sy = v - 0.5;
                float* dst = row + std::ptrdiff_t(i) * 4;
                if (!std::isfinite(sx) || !std::isfinite(sy) || std::fabs(sx) > kImagePixelCoordinateLimit
                    || std::fabs(sy) > kImagePixelCoordinateLimit) {
                    kpClearSpan(dst, 1);
                    continue;
                }
                const double fx0 = std::floor(sx), fy0 = std::floor(sy);
                const int x0 = int(fx0), y0 = int(fy0);
                const float fx = float(sx - fx0), fy = float(sy - fy0);
                const float* p00 = fetch(x0, y0);
                const float* p10 = fetch(x0 + 1, y0);
                const float* p01 = fetch(x0, y0 + 1);
                const float* p11 = fetch(x0 + 1, y0 + 1);
                for (int c = 0; c < 4; ++c) {
                    const float bottom = p00[c] + (p10[c] - p00[c]) * fx;
                    const float top = p01[c] + (p11[c] - p01[c]) * fx;
                    dst[c] = bottom + (top - bottom) * fy;
                }
            }
        }
    }

    KPAffineTransform mTransform;
    KPAffineTransform mInverse;
    KPRect mClip;
    bool mSeparable;
    bool mWholePixels;
    bool mBounded = false;
    KPPixelRect mBounds;
};

} // namespace

KPPixelRect KPPixelRect::intersected(const KPPixelRect& o) const
{
    // Right and top edges are exclusive, so rectangles that merely touch have nothing in common
    // and give the default rectangle.
    const int left = std::max(x, o.x), bottom = std::max(y, o.y);
    const int right = std::min(x + width, o.x + o.width), top = std::min(y + height, o.y + o.height);
    if (right <= left || top <= bottom)
        return {};
    return {left, bottom, right - left, top - bottom};
}

KPPixelRect kpPixelRectForExtent(const KPRect& rect)
{
    if (rect.isEmpty())
        return {};
    auto limit = [](double v) { return std::clamp(v, -kImagePixelCoordinateLimit, kImagePixelCoordinateLimit); };
    // Pixel p belongs when its centre p + 0.5 lies in [x, maxX). For x = 0.5 and maxX = 2.5 this
    // gives left 0 and right 2, so pixels 0 and 1. Rectangles that share an edge therefore neither
    // share a pixel nor leave a gap.
    const double left = limit(std::ceil(rect.x - 0.5)), right = limit(std::ceil(rect.maxX() - 0.5));
    const double bottom = limit(std::ceil(rect.y - 0.5)), top = limit(std::ceil(rect.maxY() - 0.5));
    // A thin rectangle may cover no centre: from 0.6 to 1.4 both edges round to 1. The negated
    // tests turn away NaN too.
    if (!(right > left) || !(top > bottom))
        return {};
    return {int(left), int(bottom), int(right - left), int(top - bottom)};
}

void kpClearSpan(float* pixels, int count)
{
    // A count of zero or less does nothing, so callers can pass the width of a gap without testing
    // it.
    if (count > 0)
        std::memset(pixels, 0, size_t(count) * 4 * sizeof(float));
}

void kpClearRegion(const KPImageRegion& out)
{
    for (int py = out.y; py < out.y + out.height; ++py)
        kpClearSpan(out.row(py), out.width);
}

KPImage::KPImage(std::shared_ptr<const KPImageNode> node) : mNode(std::move(node)) {}

KPImage::~KPImage() = default;

std::shared_ptr<KPImage> KPImage::imageWithBitmap(const QByteArray& data, int width, int height, qsizetype bytesPerRow,
                                                  KPPixelFormat format, std::shared_ptr<const KPColorSpace> colorSpace)
{
    const qsizetype pixelBytes = imageBytesPerPixel(format);
    if (width <= 0 || height <= 0 || width > kImageMaxBitmapSide || height > kImageMaxBitmapSide)
        return nullptr;
    // In the 16-bit and float formats a row length must be a multiple of 4 bytes, so that each row
    // is aligned as well as the first for typed reads.
    if (bytesPerRow < width * pixelBytes || bytesPerRow % (format == KPPixelFormat::RGBA8 ? 1 : 4) != 0)
        return nullptr;
    // With the bytes at hand their size is checked here, once; complete keeps its initial true and
    // readSpan stays within the data.
    if (data.size() < bytesPerRow * (height - 1) + width * pixelBytes)
        return nullptr;
    auto node = std::make_shared<KPBitmapNode>();
    node->data = data;
    node->width = width;
    node->height = height;
    node->bytesPerRow = bytesPerRow;
    node->format = format;
    node->extent = {0.0, 0.0, double(width), double(height)};
    node->colorSpace = std::move(colorSpace);
    return std::make_shared<KPImage>(node);
}

// The provider's bytes cannot be measured without calling it, so the size test waits for the first
// read. A non-null image from here therefore does not promise that there are pixels.
std::shared_ptr<KPImage> KPImage::imageWithBitmapProvider(std::function<QByteArray()> provider, int width, int height,
                                                          qsizetype bytesPerRow, KPPixelFormat format,
                                                          std::shared_ptr<const KPColorSpace> colorSpace)
{
    const qsizetype pixelBytes = imageBytesPerPixel(format);
    if (!provider || width <= 0 || height <= 0 || width > kImageMaxBitmapSide || height > kImageMaxBitmapSide)
        return nullptr;
    if (bytesPerRow < width * pixelBytes || bytesPerRow % (format == KPPixelFormat::RGBA8 ? 1 : 4) != 0)
        return nullptr;
    auto node = std::make_shared<KPBitmapNode>();
    node->provider = std::move(provider);
    node->width = width;
    node->height = height;
    node->bytesPerRow = bytesPerRow;
    node->format = format;
    node->extent = {0.0, 0.0, double(width), double(height)};
    node->colorSpace = std::move(colorSpace);
    return std::make_shared<KPImage>(node);
}

// The components are stored as given, without clamping, and no colour space is set.
std::shared_ptr<KPImage> KPImage::imageWithColor(float red, float green, float blue, float alpha)
{
    auto node = std::make_shared<KPColorNode>();
    node->rgba[0] = red;
    node->rgba[1] = green;
    node->rgba[2] = blue;
    node->rgba[3] = alpha;
    node->extent = KPRect::infinite();
    return std::make_shared<KPImage>(node);
}

KPRect KPImage::extent() const
{
    return mNode->extent;
}

std::shared_ptr<const KPColorSpace> KPImage::colorSpace() const
{
    return mNode->colorSpace;
}

std::shared_ptr<KPImage> KPImage::imageByCroppingToRect(const KPRect& rect) const
{
    auto node = std::make_shared<KPCropNode>();
    node->input = mNode;
    // A crop moves nothing: a part cut out at (10, 10) stays at (10, 10). It can shrink the extent
    // but not widen it.
    node->extent = mNode->extent.intersected(rect);
    node->colorSpace = mNode->colorSpace;
    return std::make_shared<KPImage>(node);
}

std::shared_ptr<KPImage> KPImage::imageByApplyingTransform(const KPAffineTransform& transform) const
{
    // Resampling goes backwards through the inverse, so without one there is nothing to sample,
    // and the image becomes a crop to a default rectangle.
    if (!transform.isInvertible())
        return imageByCroppingToRect(KPRect());
    // After a resampling that only moves whole pixels (a render flip), with crops between, the
    // two resamplings become one: the same pixels, without a full-size intermediate.
    const KPImageNode* node = mNode.get();
    // Crops above the resampling are in its output coordinates. They are gathered here and mapped
    // back once a foldable kernel is found.
    KPRect kept = KPRect::infinite();
    while (node->kind() == KPImageNode::Kind::Crop) {
        kept = kept.intersected(node->extent);
        node = static_cast<const KPCropNode*>(node)->input.get();
    }
    if (node->kind() == KPImageNode::Kind::Sampling) {
        const auto* sampling = static_cast<const KPSamplingNode*>(node);
        // Another kind of sampling kernel gives null here and stays a step of its own.
        const auto* inner = dynamic_cast<const KPAffineKernel*>(sampling->kernel.get());
        if (inner && affineMovesWholePixels(inner->transform())) {
            // The clip lives in the coordinates before the inner transform, so the crops are
            // mapped there. After a flip with d = -1 and ty = 4, a crop to y from 0 to 1 becomes a
            // clip to y from 3 to 4.
            KPRect clip = inner->clip();
            if (!kept.isInfinite())
                clip = clip.intersected(inner->transform().inverted().mapRect(kept));
            auto folded = std::make_shared<KPSamplingNode>();
            folded->kernel =
                std::make_shared<KPAffineKernel>(inner->transform().concatenated(transform), sampling->input->extent, clip);
            folded->input = sampling->input;
            // The folded node reads the uncropped input, so the kernel's own output extent could
            // be too large. The extent is taken from this image, which has the crops in it.
            folded->extent = mNode->extent.isInfinite() ? KPRect::infinite() : transform.mapRect(mNode->extent);
            folded->colorSpace = mNode->colorSpace;
            return std::make_shared<KPImage>(folded);
        }
    }
    // An inner resampling that does not pass the whole-pixel test is kept apart, since merging it
    // would change the pixel values.
    return imageByApplyingSamplingKernel(std::make_shared<KPAffineKernel>(transform, mNode->extent));
}

// The extent stays the same, which lets render clip a whole run of these nodes once. The kernel
// must not be null, as render calls it without a check.
std::shared_ptr<KPImage> KPImage::imageByApplyingPointwiseKernel(std::shared_ptr<const KPPointwiseKernel> kernel) const
{
    auto node = std::make_shared<KPPointwiseNode>();
    node->kernel = std::move(kernel);
    node->input = mNode;
    node->extent = mNode->extent;
    node->colorSpace = mNode->colorSpace;
    return std::make_shared<KPImage>(node);
}

std::shared_ptr<KPImage> KPImage::imageByApplyingSamplingKernel(std::shared_ptr<const KPSamplingKernel> kernel) const
{
    auto node = std::make_shared<KPSamplingNode>();
    // The extent must be asked for before the kernel pointer is moved away on the next line.
    node->extent = kernel->outputExtent(mNode->extent);
    node->kernel = std::move(kernel);
    node->input = mNode;
    node->colorSpace = mNode->colorSpace;
    return std::make_shared<KPImage>(node);
}

// Walks from this image down to its bitmap or colour and notes each node on the way. On false,
// source and steps are left as they were.
bool KPImage::chainSteps(std::shared_ptr<KPImage>& source, std::vector<KPImageStep>& steps) const
{
    std::vector<KPImageStep> found;
    const KPImageNode* node = mNode.get();
    std::shared_ptr<const KPImageNode> leaf;
    // Inside the switch, continue goes one node further down, while break reaches the end of the
    // loop body and stops at the source.
    for (;;) {
        KPImageStep step;
        switch (node->kind()) {
        case KPImageNode::Kind::Bitmap:
        case KPImageNode::Kind::Color:
            break;
        case KPImageNode::Kind::Pointwise: {
            const auto* pointwise = static_cast<const KPPointwiseNode*>(node);
            step.kind = KPImageStep::Kind::Pointwise;
            step.kernel = pointwise->kernel;
            found.push_back(step);
            leaf = pointwise->input;
            node = leaf.get();
            continue;
        }
        case KPImageNode::Kind::Crop: {
            const auto* crop = static_cast<const KPCropNode*>(node);
            step.kind = KPImageStep::Kind::Crop;
            step.rect = crop->extent;
            found.push_back(step);
            leaf = crop->input;
            node = leaf.get();
            continue;
        }
        case KPImageNode::Kind::Sampling: {
            const auto* sampling = static_cast<const KPSamplingNode*>(node);
            const auto* affine = dynamic_cast<const KPAffineKernel*>(sampling->kernel.get());
            if (!affine)
                return false;
            step.kind = KPImageStep::Kind::Transform;
            step.transform = affine->transform();
            found.push_back(step);
            // The clip applies to the source, before the transform. It is pushed after the
            // transform because the list is reversed at the end.
            if (!affine->clip().isInfinite()) {
                KPImageStep clip;
                clip.kind = KPImageStep::Kind::Crop;
                clip.rect = affine->clip();
                found.push_back(clip);
            }
            leaf = sampling->input;
            node = leaf.get();
            continue;
        }
        }
        break;
    }
    // leaf stays null when this image is itself a bitmap or colour; source then wraps the same
    // node.
    source = leaf ? std::make_shared<KPImage>(leaf) : std::make_shared<KPImage>(mNode);
    // For a bitmap that is cropped, then coloured by a kernel, then transformed, the walk finds
    // transform, pointwise, crop. Reversed, the steps stand in the order in which they apply to
    // source.
    std::reverse(found.begin(), found.end());
    steps = std::move(found);
    return true;
}
