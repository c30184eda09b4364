/*
 * Demosaics the red channel of a bayer image one output row at a time. Image rows count upwards
 * while mosaic rows count from the top, so apply copies the input region into a plane in mosaic
 * order and describes its place in the whole mosaic to kpDemosaicRow. The region of interest
 * supplies the neighbours that the method needs, and output outside the mosaic is filled with
 * zeros.
 */
#include "plugins/filters/common/KVDebayerKernel.h"

#include "platform/core/KPFormat.h"
#include "platform/core/KPValue.h"
#include "plugins/filters/common/KVFilterSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

KVDebayerKernel::KVDebayerKernel(KPDemosaicMethod method, const KPRect& inputExtent, int redX, int redY)
    : mMethod(method), mExtent(inputExtent.integral()), mRedX(redX), mRedY(redY)
{
}

KPRect KVDebayerKernel::outputExtent(const KPRect& inputExtent) const
{
    return inputExtent.integral();
}

KPRect KVDebayerKernel::regionOfInterest(const KPRect& outputRect) const
{
    // The rectangle grows by the reach on all sides, so a reach of 2 turns 10 × 10 into 14 × 14.
    // The intersection then keeps requests within the mosaic.
    const double reach = kpDemosaicReach(mMethod);
    const KPRect grown{outputRect.x - reach, outputRect.y - reach, outputRect.width + 2 * reach,
                       outputRect.height + 2 * reach};
    return grown.intersected(mExtent);
}

void KVDebayerKernel::apply(const KPImageRegion& input, const KPImageRegion& output) const
{
    const int x0 = int(mExtent.x), y0 = int(mExtent.y), width = int(mExtent.width), height = int(mExtent.height);
    const int top = y0 + height - 1; // image row of mosaic row 0
    // The red channel of the input region, mosaic rows from the top.
    KPMosaicWindow window;
    std::vector<float> plane;
    if (input.width > 0 && input.height > 0) {
        plane.resize(std::size_t(input.width) * std::size_t(input.height));
        for (int r = 0; r < input.height; ++r) {
            // Plane row 0 takes the highest image row of the region, which flips the order.
            const int py = input.y + input.height - 1 - r;
            const float* row = input.row(py);
            float* to = plane.data() + std::size_t(r) * std::size_t(input.width);
            for (int c = 0; c < input.width; ++c)
                to[c] = row[4 * c];
        }
        // The offsets place the plane within the full mosaic. With y0 = 0, height 100 and input
        // rows 20 to 39, top is 99 and the plane starts at mosaic row 99 - 39 = 60.
        window = {plane.data(), input.width, input.x - x0, top - (input.y + input.height - 1), width, height};
    }
    const int left = std::max(output.x, x0), right = std::min(output.x + output.width, x0 + width);
    for (int py = output.y; py < output.y + output.height; ++py) {
        float* row = output.row(py);
        // The test right > left must come before the fills below: if the output lies wholly beside
        // the mosaic, left - output.x could exceed the row's width.
        const bool inside = py >= y0 && py < y0 + height && right > left && !plane.empty();
        if (!inside) {
            std::fill(row, row + 4 * std::size_t(output.width), 0.0f);
            continue;
        }
        std::fill(row, row + 4 * std::size_t(left - output.x), 0.0f);
        // Coordinates are relative to the mosaic's top left corner, so the cell pattern does not
        // shift with the output tile.
        kpDemosaicRow(mMethod, window, mRedX, mRedY, top - py, left - x0, right - left, output.pixel(left, py));
        std::fill(output.pixel(right, py), row + 4 * std::size_t(output.width), 0.0f);
    }
}

QVariantList kvDebayerPatternOffsets(const QVariant& pattern, const int (&offsets)[3][2])
{
    const double code = pattern.toDouble();
    int index = 0;
    // The comparison is exact, so 1.5 is unknown. A missing value would convert to 0 and look
    // valid, hence its own test; unknown patterns are logged and use row 0 of the table.
    if (!kpIsNullOrMissing(pattern) && (code == 0.0 || code == 1.0 || code == 2.0))
        index = int(code);
    else
        kvLog(kpFormat(QStringLiteral("ERROR: unknown bayer pattern: %@"), pattern));
    return {offsets[index][0], offsets[index][1]};
}
