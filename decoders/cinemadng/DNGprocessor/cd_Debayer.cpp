/*
 * Rebuilds full RGB pixels from a mosaic in which each input pixel holds one colour. configure
 * must run first: it copies the geometry and pattern, derives the red row and the margins, and
 * then checks the whole set. After that getRow can be asked for rows in any order and overwrites
 * the same output row on each call. The raw plane and the output row belong to the caller and must
 * stay valid, with room for three floats per output column.
 */
#include "decoders/cinemadng/DNGprocessor/cd_Debayer.h"

#include "decoders/cinemadng/DNGprocessor/cd_timing.h"

#include <algorithm>

// Runs at the end of configure and again in each getRow, because the fields are public and can
// change in between. It reads the margins, so they must be derived before the call.
void cd_Debayer::checkPreconditions() const
{
    if (!pRawImagePixels || !pOutputRowData) {
        throw "cd_Debayer - the raw image and the output row may not be null";
    }
    if (inputRows < 1 || inputCols < 1 || outputRows < 1 || outputCols < 1) {
        throw "cd_Debayer - image sizes must be > 0";
    }
    if (CFARows != 2 || CFACols != 2 || CFAPattern.size() != 4 ||
        std::any_of(CFAPattern.begin(), CFAPattern.end(), [](uint8_t c) { return c > 2; })) {
        throw "cd_Debayer - only a 2 x 2 pattern of red, green and blue is supported";
    }
    // A Bayer cell: one green in each row, red in one row and blue in the other.
    auto nonGreen = [this](int row) {
        // Gives the row's red or blue code (0 or 2), or -1 unless exactly one of the two cells is
        // green. The pattern {0, 1, 1, 2} gives 0 and 2, while a row {0, 2} gives -1.
        const uint8_t a = CFAPattern[size_t(2 * row)], b = CFAPattern[size_t(2 * row + 1)];
        return (a == 1) == (b == 1) ? -1 : int(a == 1 ? b : a);
    };
    const int first = nonGreen(0), second = nonGreen(1);
    if (first < 0 || second < 0 || first == second) {
        throw "cd_Debayer - only a 2 x 2 pattern of red, green and blue is supported";
    }
    // Every interpolated pixel needs its 3 × 3 neighbourhood inside the input.
    if (cropTop < 0 || cropLeft < 0 || cropTop + outputRows > inputRows || cropLeft + outputCols > inputCols ||
        leftMargin >= outputCols - rightMargin || topMargin > outputRows - 1 - bottomMargin) {
        // The margin tests also refuse a window without an interior pixel: two output columns over
        // two input columns have margins 1 and 1, which leaves nothing to interpolate.
        throw "cd_Debayer - the output window must lie inside the input";
    }
}

int cd_Debayer::configure(debayerParams& p)
{
    cd_timing timer;
    status = 0;
    inputRows = p.inputRows;
    inputCols = p.inputCols;
    pRawImagePixels = p.pRawImagePixels;
    cropTop = p.cropTop;
    cropLeft = p.cropLeft;
    pOutputRowData = p.pOutputRowData;
    outputRows = p.outputRows;
    outputCols = p.outputCols;
    CFARows = p.CFARepeatPatternDim.size() >= 2 ? p.CFARepeatPatternDim[0] : 0;
    CFACols = p.CFARepeatPatternDim.size() >= 2 ? p.CFARepeatPatternDim[1] : 0;
    CFAPattern = p.CFAPattern;
    // Points into this object's own copy, so it has to be set again whenever CFAPattern is
    // assigned.
    pCFAPattern = CFAPattern.data();
    // The pattern is not validated yet, so the loops also stop at its end. The pattern {2, 1, 1,
    // 0} gives row 1.
    redRow = 0;
    for (int i = 0; i < CFARows && size_t(i * CFACols) < CFAPattern.size(); ++i) {
        for (int j = 0; j < CFACols && size_t(i * CFACols + j) < CFAPattern.size(); ++j) {
            if (CFAPattern[size_t(i * CFACols + j)] == 0) {
                redRow = i;
            }
        }
    }
    // A margin is 1 where the window touches the input's edge and 0 where a neighbour exists. With
    // 100 input columns and cropLeft 8, 92 output columns give a right margin of 1 + (92 + 8 -
    // 100) = 1, and 90 give 0.
    leftMargin = std::max(0, CFACols - 1 - cropLeft);
    rightMargin = std::max(0, (CFACols - 1) + (outputCols + cropLeft - inputCols));
    topMargin = std::max(0, CFARows - 1 - cropTop);
    bottomMargin = std::max(0, (CFARows - 1) + (outputRows + cropTop - inputRows));
    checkPreconditions();
    ioStats.timeConfigure += timer.time();
    return status;
}

int cd_Debayer::getRow(int index)
{
    cd_timing timer;
    status = 0;
    checkPreconditions();
    // The clamp gives edge rows the data of the nearest row that has both neighbours. With
    // topMargin 1, index 0 yields row 1, so the row above is always inside the plane.
    const int r = std::min(std::max(index, topMargin), outputRows - 1 - bottomMargin);
    const int y = r + cropTop;
    const size_t stride = size_t(inputCols);
    const float* above = pRawImagePixels + size_t(y - 1) * stride;
    const float* here = above + stride;
    const float* below = here + stride;
    // Channel of the row's non-green colour C and of the other one.
    const int c = y % CFARows == redRow ? 0 : 2;
    const int other = 2 - c;
    const int rowOfCell = y % 2;
    const int end = outputCols - rightMargin;
    // Whether the first interpolated pixel is green decides the row's layout.
    const int firstX = cropLeft + leftMargin;
    // The pattern is counted from the corner of the input and not of the crop, so an odd crop
    // offset swaps the colours.
    const bool firstGreen = pCFAPattern[rowOfCell * 2 + firstX % 2] == 1;
    float* out = pOutputRowData;
    for (int k = leftMargin; k < end; ++k) {
        const int x = cropLeft + k;
        float* pixel = out + 3 * size_t(k);
        const bool green = ((k - leftMargin) % 2 == 0) == firstGreen;
        // On a green pixel, the row's own colour lies left and right and the other one above and
        // below. On a red or blue pixel, green lies on the four sides and the other colour on the
        // diagonals.
        if (green) {
            pixel[1] = here[x];
            pixel[c] = (here[x - 1] + here[x + 1]) / 2.0f;
            pixel[other] = (above[x] + below[x]) / 2.0f;
        } else {
            pixel[c] = here[x];
            pixel[1] = (above[x] + here[x - 1] + here[x + 1] + below[x]) / 4.0f;
            pixel[other] = (above[x - 1] + above[x + 1] + below[x - 1] + below[x + 1]) / 4.0f;
        }
    }
    // A margin is never wider than one pixel here, so copying the single inner neighbour fills it.
    if (leftMargin > 0) {
        std::copy(out + 3, out + 6, out);
    }
    if (rightMargin > 0) {
        std::copy(out + 3 * size_t(outputCols - 2), out + 3 * size_t(outputCols - 1), out + 3 * size_t(outputCols - 1));
    }
    ioStats.timeDataProcessing += timer.time();
    ioStats.bytesProcessed += uint64_t(outputCols) * 12;
    return status;
}
