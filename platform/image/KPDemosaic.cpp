/*
 * Rebuilds full RGBA pixels from a mosaic that holds one colour per sample. For each pixel
 * kpDemosaicRow() classifies the sample by its parity relative to the red position, then passes a
 * DemosaicReader to the chosen filter, which writes three channels. The filters read neighbours by
 * relative offset and need no edge cases, since the reader folds coordinates back into the mosaic.
 */
#include "platform/image/KPDemosaic.h"

#include <algorithm>

namespace {

// The nearest index of the same parity inside [0, size).
inline int demosaicSameColourIndex(int index, int size)
{
    if (size < 2)
        return 0;
    // Folding must keep parity or a filter would mix colours: -1 becomes 1 and -2 becomes 0.
    if (index < 0)
        return (-index) & 1;
    // The last two indices repeat: with size 10, index 10 becomes 8 and 11 becomes 9.
    if (index >= size)
        return size - 2 + ((index - size) & 1);
    return index;
}

struct DemosaicReader
{
    const KPMosaicWindow& m;
    int row;
    int column;
    float at(int dx, int dy) const
    {
        // Folding uses the size of the whole mosaic; only afterwards is the window's origin
        // subtracted.
        const int c = demosaicSameColourIndex(column + dx, m.width);
        const int r = demosaicSameColourIndex(row + dy, m.height);
        return m.data[std::ptrdiff_t(r - m.firstRow) * m.rowStride + (c - m.firstColumn)];
    }
};

// What the sample at a place is: 0 red, 1 green in a red row, 2 green in a blue row, 3 blue.
inline int demosaicSite(int column, int row, int redX, int redY)
{
    // Comparing the lowest bits means redX and redY matter only by being odd or even.
    const bool redColumn = ((column ^ redX) & 1) == 0;
    const bool redRow = ((row ^ redY) & 1) == 0;
    if (redRow)
        return redColumn ? 0 : 1;
    return redColumn ? 2 : 3;
}

void demosaicBilinear(const DemosaicReader& s, int site, float* out)
{
    const float centre = s.at(0, 0);
    const float cross = 0.25f * (s.at(-1, 0) + s.at(1, 0) + s.at(0, -1) + s.at(0, 1));
    const float diagonal = 0.25f * (s.at(-1, -1) + s.at(1, -1) + s.at(-1, 1) + s.at(1, 1));
    const float horizontal = 0.5f * (s.at(-1, 0) + s.at(1, 0));
    const float vertical = 0.5f * (s.at(0, -1) + s.at(0, 1));
    switch (site) {
    case 0:
        out[0] = centre, out[1] = cross, out[2] = diagonal;
        break;
    case 1:
        // In a red row green has red to its left and right and blue above and below; in a blue row
        // the two swap.
        out[0] = horizontal, out[1] = centre, out[2] = vertical;
        break;
    case 2:
        out[0] = vertical, out[1] = centre, out[2] = horizontal;
        break;
    default:
        out[0] = diagonal, out[1] = cross, out[2] = centre;
        break;
    }
}

void demosaicMalvarHeCutler(const DemosaicReader& s, int site, float* out)
{
    const float c = s.at(0, 0);
    // Green at a red or blue site.
    auto greenAtColour = [&] {
        // The weights add up to 8 (4 + 8 - 4), as in the other three filters, so a flat area keeps
        // its value. The negative ones can push a result below 0 or above the inputs, and nothing
        // clamps it.
        return (4.0f * c + 2.0f * (s.at(-1, 0) + s.at(1, 0) + s.at(0, -1) + s.at(0, 1)) -
                (s.at(-2, 0) + s.at(2, 0) + s.at(0, -2) + s.at(0, 2))) /
               8.0f;
    };
    // At a green site, the colour whose samples are left and right of it.
    auto rowNeighbourAtGreen = [&] {
        return (5.0f * c + 4.0f * (s.at(-1, 0) + s.at(1, 0)) -
                (s.at(-2, 0) + s.at(2, 0) + s.at(-1, -1) + s.at(1, -1) + s.at(-1, 1) + s.at(1, 1)) +
                0.5f * (s.at(0, -2) + s.at(0, 2))) /
               8.0f;
    };
    // At a green site, the colour whose samples are above and below it.
    auto columnNeighbourAtGreen = [&] {
        return (5.0f * c + 4.0f * (s.at(0, -1) + s.at(0, 1)) -
                (s.at(0, -2) + s.at(0, 2) + s.at(-1, -1) + s.at(1, -1) + s.at(-1, 1) + s.at(1, 1)) +
                0.5f * (s.at(-2, 0) + s.at(2, 0))) /
               8.0f;
    };
    // Red at a blue site and blue at a red site.
    auto oppositeAtColour = [&] {
        return (6.0f * c + 2.0f * (s.at(-1, -1) + s.at(1, -1) + s.at(-1, 1) + s.at(1, 1)) -
                1.5f * (s.at(-2, 0) + s.at(2, 0) + s.at(0, -2) + s.at(0, 2))) /
               8.0f;
    };
    switch (site) {
    case 0:
        out[0] = c, out[1] = greenAtColour(), out[2] = oppositeAtColour();
        break;
    case 1:
        out[0] = rowNeighbourAtGreen(), out[1] = c, out[2] = columnNeighbourAtGreen();
        break;
    case 2:
        out[0] = columnNeighbourAtGreen(), out[1] = c, out[2] = rowNeighbourAtGreen();
        break;
    default:
        out[0] = oppositeAtColour(), out[1] = greenAtColour(), out[2] = c;
        break;
    }
}

} // namespace

int kpDemosaicReach(KPDemosaicMethod method)
{
    // Must match the largest offset the filters pass to at(), because callers size the window by
    // it.
    return method == KPDemosaicMethod::MalvarHeCutler ? 2 : 1;
}

void kpDemosaicRow(KPDemosaicMethod method, const KPMosaicWindow& mosaic, int redX, int redY, int row, int column, int count,
                   float* rgba)
{
    for (int i = 0; i < count; ++i) {
        // The column takes part in both the reader and the site, so a row can be produced in
        // separate pieces with the same result.
        const DemosaicReader reader{mosaic, row, column + i};
        const int site = demosaicSite(column + i, row, redX, redY);
        float* out = rgba + 4 * i;
        if (method == KPDemosaicMethod::MalvarHeCutler)
            demosaicMalvarHeCutler(reader, site, out);
        else
            demosaicBilinear(reader, site, out);
        out[3] = 1.0f;
    }
}
