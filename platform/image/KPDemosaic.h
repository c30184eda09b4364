#pragma once

#include <cstddef>

// Demosaicking of a one-plane float colour-filter-array mosaic (the red sample at (redX, redY)
// of each 2 × 2 cell, blue diagonally opposite, green on the other two), columns from the left
// and rows from the first stored row. Samples outside the mosaic repeat the nearest sample of the
// same colour.
enum class KPDemosaicMethod {
    Bilinear,       // neighbours of the same colour averaged (reads 1 sample around)
    MalvarHeCutler, // gradient-corrected 5 × 5 filters of Malvar, He and Cutler (reads 2 around)
};

// A window of a mosaic of width × height samples: sample (column, row) is at
// data[(row - firstRow) * rowStride + (column - firstColumn)]; a call reads only samples of the
// mosaic within the method's reach of the pixels it makes, which the window must hold.
struct KPMosaicWindow
{
    const float* data = nullptr;
    std::ptrdiff_t rowStride = 0;
    int firstColumn = 0;
    int firstRow = 0;
    int width = 0;
    int height = 0;
};

// How many samples around a pixel the method reads.
int kpDemosaicReach(KPDemosaicMethod method);

// Straight RGBA (alpha 1) of pixels [column, column + count) of one mosaic row.
void kpDemosaicRow(KPDemosaicMethod method, const KPMosaicWindow& mosaic, int redX, int redY, int row, int column, int count,
                   float* rgba);
